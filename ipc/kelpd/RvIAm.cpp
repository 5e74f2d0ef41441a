/*
 * Sends the caller's request head and two strings to the daemon and reads back a typed response
 * code. The server reads the head, first and second in the order the client wrote them. It lets
 * its callback accept or refuse, then writes that verdict. No peer address is read or passed to
 * the callback.
 */
#include "ipc/kelpd/RvIAm.h"

#include "base/RvException.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/detail/log_text.h"

namespace ravlo {
namespace kelpd {

using base::RvException;

RvIAmClient::RvIAmClient(std::uint32_t appId, std::string const& appName, std::string const& first,
                         std::string const& second, std::uint32_t pid)
    : m_response_code(0), m_head(RvRequestHead::ForCaller(appId, appName, pid)), m_first(first), m_second(second) {}

RvIAmClient::~RvIAmClient() {}

ipc::RvPDU* RvIAmClient::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvIAmClient::IsComplete() const { return true; }
std::uint32_t RvIAmClient::GetID() const { return kIAmId; }

bool RvIAmClient::BuildRequest(ipc::RvPDU* request) {
  // The && chain stops at the first write that fails, so a partly built request is reported as
  // false.
  return m_head.Write(*request) && request->AddString(m_first) && request->AddString(m_second);
}

bool RvIAmClient::ParseResponse(ipc::RvPDU* response) {
  return LoggedParse([&] {
    ReadTypedResponse(*response, "IAmClient", m_response_code);
    return true;
  });
}

RvIAmServer::RvIAmServer(Callback const& callback) : m_callback(callback) {}
RvIAmServer::~RvIAmServer() {}

ipc::RvPDU* RvIAmServer::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvIAmServer::IsComplete() const { return true; }
std::uint32_t RvIAmServer::GetID() const { return kIAmId; }

bool RvIAmServer::BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) {
  return LoggedBuild([&] {
    int const fd = RequestDescriptor(*request);
    RvRequestHead head = RvRequestHead::Read(*request);
    std::string const first = request->GetString();
    std::string const second = request->GetString();
    // The two strings and app_name reach the callback by reference and last only until it returns;
    // a callback that keeps them must copy them.
    bool const accepted = m_callback(Request(fd, head.app_id, head.app_name, head.pid, first, second));
    WriteTypedResponse(*response, accepted, "IAmServer");
    return true;
  });
}

}  // namespace kelpd
}  // namespace ravlo
