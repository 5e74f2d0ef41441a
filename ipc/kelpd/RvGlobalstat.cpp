/*
 * Sends a list of id and count pairs to the daemon and gets one integer back. The client writes
 * the counted list through RequestBuilder. The server reads it back with ResponseParser, passes it
 * to its callback by non-const reference, and answers 1 or 0 from the callback's result.
 */
#include "ipc/kelpd/RvGlobalstat.h"

#include "ipc/RvDdpUnit.h"
#include "ipc/detail/log_text.h"

#include <utility>

namespace ravlo {
namespace kelpd {
using log4cxx::Level;

RvGlobalstatClient::RvGlobalstatClient(std::vector<StatInfo> const& counters) : m_counters(counters), m_result(false) {}

RvGlobalstatClient::~RvGlobalstatClient() {}

ipc::RvPDU* RvGlobalstatClient::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvGlobalstatClient::IsComplete() const { return true; }
std::uint32_t RvGlobalstatClient::GetID() const { return kGlobalstatId; }

bool RvGlobalstatClient::BuildRequest(ipc::RvPDU* request) {
  RVIPC_LOG(Level::DEBUG, "RvGlobalstatClient: sending an update for ", m_counters.size(), " stat objects ... ");
  // For a single counter with id 3 and count 10, the request is 1, 3, 10.
  return RequestBuilder(request).AddVector(m_counters);
}

bool RvGlobalstatClient::ParseResponse(ipc::RvPDU* response) {
  // Any non-zero answer counts as taken, not only the 1 that the server here writes.
  m_result = response->GetInt32() != 0;
  RVIPC_LOG(Level::DEBUG, "RvGlobalstatClient: got result code -> ", m_result ? 1 : 0);
  return true;
}

bool RvGlobalstatClient::GetResult() const { return m_result; }

RvGlobalstatServer::RvGlobalstatServer(Callback callback) : m_callback(std::move(callback)) {}
RvGlobalstatServer::~RvGlobalstatServer() {}

ipc::RvPDU* RvGlobalstatServer::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvGlobalstatServer::IsComplete() const { return true; }
std::uint32_t RvGlobalstatServer::GetID() const { return kGlobalstatId; }

bool RvGlobalstatServer::BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) {
  int const fd = RequestDescriptor(*request);
  std::vector<StatInfo> counters;
  // Throws before the callback runs if the peer announces more than kStatMaxListElements counters.
  ResponseParser(request).ParseVector(counters);
  bool const result = m_callback(Request(fd, counters));
  RVIPC_LOG(Level::DEBUG, "RvGlobalstatServer: sending response -> ", result ? 1 : 0);
  return response->AddInt32(result ? 1 : 0);
}

}  // namespace kelpd
}  // namespace ravlo
