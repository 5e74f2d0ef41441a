/*
 * Encodes and decodes the agent-status exchange. The client sends a request with no field and
 * reads the typed response header followed by two 32-bit fields, status then status code. The
 * server asks its callback for that pair and writes it in the same order after the header. Both
 * sides use a DdpUnit as their PDU and report themselves complete after one exchange.
 */
#include "ipc/kelpd/RvAgentStatus.h"

#include "base/RvException.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/detail/log_text.h"

#include <utility>

namespace ravlo {
namespace kelpd {

using base::RvException;

RvAgentStatusClient::RvAgentStatusClient() : m_response_code(0), m_status(0), m_status_code(0) {}
RvAgentStatusClient::~RvAgentStatusClient() {}

ipc::RvPDU* RvAgentStatusClient::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvAgentStatusClient::IsComplete() const { return true; }
std::uint32_t RvAgentStatusClient::GetID() const { return kAgentStatusId; }

bool RvAgentStatusClient::BuildRequest(ipc::RvPDU*) { return true; }

// The reads must follow the server's write order: header, status, status code.
bool RvAgentStatusClient::ParseResponse(ipc::RvPDU* response) {
  return LoggedParse([&] {
    ReadTypedResponse(*response, "AgentStatusClient", m_response_code);
    m_status = response->GetInt32();
    m_status_code = response->GetInt32();
    return true;
  });
}

RvAgentStatusServer::RvAgentStatusServer(Callback callback) : m_callback(std::move(callback)) {}
RvAgentStatusServer::~RvAgentStatusServer() {}

ipc::RvPDU* RvAgentStatusServer::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvAgentStatusServer::IsComplete() const { return true; }
std::uint32_t RvAgentStatusServer::GetID() const { return kAgentStatusId; }

bool RvAgentStatusServer::BuildResponse(ipc::RvPDU*, ipc::RvPDU* response) {
  return LoggedBuild([&] {
    Answer const answer = m_callback();
    WriteTypedResponse(*response, true, "AgentStatusServer");
    // The || stops at the first failed add, so a failure on the status skips the status code;
    // either failure throws inside LoggedBuild.
    if (!response->AddInt32(answer.get<0>()) || !response->AddInt32(answer.get<1>())) {
      throw RvException("AgentStatusServer::BuildResponse - error on header");
    }
    return true;
  });
}

}  // namespace kelpd
}  // namespace ravlo
