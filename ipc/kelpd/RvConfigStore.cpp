/*
 * Carries one map of string settings from a client to the daemon and a yes-or-no answer back. The
 * client writes its request head, the entry count, then each key followed by its value. The server
 * reads these in the same order and hands them to its callback, along with the connection's
 * descriptor and peer address. It then writes the callback's verdict as a typed response, which
 * the client reads into its response code.
 */
#include "ipc/kelpd/RvConfigStore.h"

#include "base/RvException.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/detail/log_text.h"

#include <utility>

namespace ravlo {
namespace kelpd {

using base::RvException;

RvConfigStoreClient::RvConfigStoreClient(unsigned int appId, std::string appName, unsigned int pid,
                                         Params const& params)
    : m_response_code(0), m_head(RvRequestHead::ForCaller(appId, std::move(appName), pid)), m_params(params) {}

RvConfigStoreClient::RvConfigStoreClient(unsigned int appId, std::string appName, unsigned int pid)
    : RvConfigStoreClient(appId, std::move(appName), pid, Params()) {}

RvConfigStoreClient::~RvConfigStoreClient() {}

ipc::RvPDU* RvConfigStoreClient::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvConfigStoreClient::IsComplete() const { return true; }
std::uint32_t RvConfigStoreClient::GetID() const { return kConfigStoreId; }

// The wire layout is head, count, then key and value strings in map order, so keys arrive sorted
// and unique; for {"a":"1","b":"2"} the count 2 is followed by a, 1, b, 2. The first write that
// fails ends the build with false.
bool RvConfigStoreClient::BuildRequest(ipc::RvPDU* request) {
  if (!m_head.Write(*request) || !request->AddInt32(static_cast<std::uint32_t>(m_params.size()))) {
    return false;
  }
  for (auto const& entry : m_params) {
    if (!request->AddString(entry.first) || !request->AddString(entry.second)) return false;
  }
  return true;
}

bool RvConfigStoreClient::ParseResponse(ipc::RvPDU* response) {
  return LoggedParse([&] {
    ReadTypedResponse(*response, "ConfigStoreClient", m_response_code);
    return true;
  });
}

RvConfigStoreServer::RvConfigStoreServer(Callback callback) : m_callback(std::move(callback)) {}
RvConfigStoreServer::~RvConfigStoreServer() {}

ipc::RvPDU* RvConfigStoreServer::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvConfigStoreServer::IsComplete() const { return true; }
std::uint32_t RvConfigStoreServer::GetID() const { return kConfigStoreId; }

bool RvConfigStoreServer::BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) {
  return LoggedBuild([&] {
    int const fd = RequestDescriptor(*request);
    RvRequestHead head = RvRequestHead::Read(*request);
    std::uint32_t const count = ReadCount(*request, "ConfigStoreServer::BuildResponse");
    std::string const peer = request->GetRemoteAddressAsString();
    std::map<std::string, std::string> params;
    // If a peer sends one key twice, the later value replaces the earlier one, so the callback may
    // see fewer entries than count.
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string key = request->GetString();
      params[key] = request->GetString();
    }
    // The request tuple holds references to head, peer and params, which live only until this call
    // returns; a callback that keeps them must copy them.
    bool const accepted = m_callback(Request(fd, head.app_id, head.app_name, head.pid, peer, params));
    // Both configuration servers report a failed header with one text.
    WriteTypedResponse(*response, accepted, "ConfigServer");
    return true;
  });
}

}  // namespace kelpd
}  // namespace ravlo
