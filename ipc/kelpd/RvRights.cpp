/*
 * Asks the daemon about a list of numeric right ids and gets back a map from id to granted flag.
 * The client writes its head, the id count and each id. The server reads them and hands them, with
 * the peer address, to its callback. It then writes the callback's success flag as a typed
 * response, followed by its map as a count and id and flag pairs. The client reads that map into
 * m_rights, which HaveRight then looks up.
 */
#include "ipc/kelpd/RvRights.h"

#include "base/RvException.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/detail/log_text.h"

#include <utility>

namespace ravlo {
namespace kelpd {

using base::RvException;
using log4cxx::Level;

RvRightsClient::RvRightsClient(std::uint32_t appId, std::string appName, std::vector<std::uint32_t> ids,
                               std::uint32_t pid)
    : m_response_code(0), m_head(RvRequestHead::ForCaller(appId, std::move(appName), pid)), m_ids(std::move(ids)) {}

RvRightsClient::~RvRightsClient() {}

ipc::RvPDU* RvRightsClient::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvRightsClient::IsComplete() const { return true; }
std::uint32_t RvRightsClient::GetID() const { return kRightsId; }

bool RvRightsClient::BuildRequest(ipc::RvPDU* request) {
  if (!m_head.Write(*request) || !request->AddInt32(static_cast<std::uint32_t>(m_ids.size()))) {
    return false;
  }
  // Ids go out in the caller's order with duplicates kept, so {7, 9} becomes 2, 7, 9 after the
  // head.
  for (std::uint32_t const id : m_ids) {
    if (!request->AddInt32(id)) return false;
  }
  return true;
}

bool RvRightsClient::ParseResponse(ipc::RvPDU* response) {
  return LoggedParse([&] {
    ReadTypedResponse(*response, "RightsClient", m_response_code);
    std::uint32_t const count = ReadCount(*response, "RightsClient::ParseResponse");
    // Entries merge into m_rights, so a later response adds to or overwrites what an earlier one
    // stored rather than replacing the map.
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t const id = response->GetInt32();
      m_rights[id] = response->GetBool();
    }
    return true;
  });
}

bool RvRightsClient::HaveRight(std::uint32_t id) {
  Rights::const_iterator const found = m_rights.find(id);
  // A requested id that the server left out of its map is unknown here as well and throws.
  if (found != m_rights.end()) return found->second;
  std::string const text = "RightsClient::HaveRight(" + std::to_string(id) + ") - unknown right id";
  RVIPC_LOG(Level::ERROR, text);
  throw RvException(text);
}

RvRightsServer::RvRightsServer(Callback callback) : m_callback(std::move(callback)) {}
RvRightsServer::~RvRightsServer() {}

ipc::RvPDU* RvRightsServer::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvRightsServer::IsComplete() const { return true; }
std::uint32_t RvRightsServer::GetID() const { return kRightsId; }

bool RvRightsServer::BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) {
  return LoggedBuild([&] {
    int const fd = RequestDescriptor(*request);
    RvRequestHead head = RvRequestHead::Read(*request);
    std::uint32_t const count = ReadCount(*request, "RightsServer::BuildResponse");
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < count; ++i) ids.push_back(request->GetInt32());
    std::string const peer = request->GetRemoteAddressAsString();
    Answer const answer = m_callback(Request(fd, head.app_id, head.app_name, head.pid, peer, ids));
    // The callback's map is sent as it stands: it may report ids that were never requested or
    // leave some out, and the client stores whatever arrives.
    std::map<std::uint32_t, bool> const& rights = answer.get<1>();
    WriteTypedResponse(*response, answer.get<0>(), "RightsServer");
    if (!response->AddInt32(static_cast<std::uint32_t>(rights.size()))) {
      throw RvException("RightsServer::BuildResponse - error on header");
    }
    for (auto const& entry : rights) {
      if (!response->AddInt32(entry.first) || !response->AddBool(entry.second)) {
        throw RvException("RightsServer::BuildResponse - error on option '" + std::to_string(entry.first) + "'");
      }
    }
    return true;
  });
}

}  // namespace kelpd
}  // namespace ravlo
