/*
 * Registers one subscription string for an application with the daemon. The client writes its
 * request head and the string. The server reads both, plus the peer address, and passes them to
 * its callback. It then writes the callback's verdict as a typed response, which the client reads
 * into its response code.
 */
#include "ipc/kelpd/RvSubscribe.h"

#include "base/RvException.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/detail/log_text.h"

#include <utility>

namespace ravlo {
namespace kelpd {

using base::RvException;

RvSubscribeClient::RvSubscribeClient(std::uint32_t appId, std::string appName, std::string subscription,
                                     std::uint32_t pid)
    : m_response_code(0),
      m_head(RvRequestHead::ForCaller(appId, std::move(appName), pid)),
      m_subscription(std::move(subscription)) {}

RvSubscribeClient::~RvSubscribeClient() {}

ipc::RvPDU* RvSubscribeClient::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvSubscribeClient::IsComplete() const { return true; }
std::uint32_t RvSubscribeClient::GetID() const { return kSubscribeId; }

bool RvSubscribeClient::BuildRequest(ipc::RvPDU* request) {
  // Nothing follows the string, so the server reads exactly the head and then one string.
  return m_head.Write(*request) && request->AddString(m_subscription);
}

bool RvSubscribeClient::ParseResponse(ipc::RvPDU* response) {
  return LoggedParse([&] {
    ReadTypedResponse(*response, "SubscribeClient", m_response_code);
    return true;
  });
}

RvSubscribeServer::RvSubscribeServer(Callback callback) : m_callback(std::move(callback)) {}
RvSubscribeServer::~RvSubscribeServer() {}

ipc::RvPDU* RvSubscribeServer::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvSubscribeServer::IsComplete() const { return true; }
std::uint32_t RvSubscribeServer::GetID() const { return kSubscribeId; }

bool RvSubscribeServer::BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) {
  return LoggedBuild([&] {
    int const fd = RequestDescriptor(*request);
    RvRequestHead head = RvRequestHead::Read(*request);
    std::string subscription = request->GetString();
    std::string const peer = request->GetRemoteAddressAsString();
    // The subscription element is held by value, so the string is moved into the tuple and the
    // callback gets its own copy. The head's name and the peer are only referenced and end when
    // this call returns.
    bool const accepted = m_callback(Request(fd, head.app_id, head.app_name, head.pid, peer, std::move(subscription)));
    WriteTypedResponse(*response, accepted, "SubscribeServer");
    return true;
  });
}

}  // namespace kelpd
}  // namespace ravlo
