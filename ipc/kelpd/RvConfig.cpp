/*
 * Encodes and decodes the configuration request. The client sends the request kind (1, or 3 when
 * flagged) followed by the caller head; the server refuses any other kind, reads the head, hands
 * it with the descriptor, the flag and the peer address to its callback, and writes the typed
 * response header, a count and then key/value string pairs. The client reads those pairs into its
 * map, which GetValue and GetParams serve afterwards.
 */
#include "ipc/kelpd/RvConfig.h"

#include "base/RvException.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/detail/log_text.h"

#include <utility>

namespace ravlo {
namespace kelpd {

using base::RvException;
using log4cxx::Level;

namespace {

std::uint32_t const kKindPlain = 1;
std::uint32_t const kKindFlagged = 3;

std::string const& EmptyText() {
  static std::string const empty;
  return empty;
}

}  // namespace

// Binds to an empty string, so GetValue treats a value sent empty as not defined.
std::string const& kStrNone = EmptyText();

RvConfigClient::RvConfigClient(unsigned int appId, std::string appName, unsigned int pid, bool kind)
    : m_response_code(0), m_head(RvRequestHead::ForCaller(appId, std::move(appName), pid)), m_kind(kind) {}

RvConfigClient::~RvConfigClient() {}

ipc::RvPDU* RvConfigClient::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvConfigClient::IsComplete() const { return true; }
std::uint32_t RvConfigClient::GetID() const { return kConfigId; }

bool RvConfigClient::BuildRequest(ipc::RvPDU* request) {
  // The kind comes first because the server reads it first; the && skips the head once adding the
  // kind fails.
  return request->AddInt32(m_kind ? kKindFlagged : kKindPlain) && m_head.Write(*request);
}

bool RvConfigClient::ParseResponse(ipc::RvPDU* response) {
  return LoggedParse([&] {
    ReadTypedResponse(*response, "ConfigClient", m_response_code);
    // Each of the count entries is a key followed by its value; a key sent twice keeps the last
    // value.
    std::uint32_t const count = ReadCount(*response, "ConfigClient::ParseResponse");
    for (std::uint32_t i = 0; i < count; ++i) {
      // The key is read into its own variable first: in one assignment, C++17 evaluates the right
      // side before the subscript, so the value would be read as the key.
      std::string key = response->GetString();
      m_params[key] = response->GetString();
    }
    return true;
  });
}

std::string RvConfigClient::GetValue(std::string const& key) {
  Params::const_iterator const found = m_params.find(key);
  if (found == m_params.end()) {
    RVIPC_LOG(Level::ERROR, "ConfigClient::GetValue(", key, ") - unknown parameter");
    throw RvException("ConfigClient::GetValue(" + key + ") error - unknown parameter");
  }
  // A key present with an empty value cannot be read through GetValue, though GetParams still
  // shows it.
  if (found->second == kStrNone) {
    RVIPC_LOG(Level::ERROR, "ConfigClient::GetValue(", key, ") - undefined value");
    throw RvException("ConfigClient::GetValue(" + key + ") error - value doesn't defined");
  }
  return found->second;
}

RvConfigServer::RvConfigServer(Callback callback) : m_callback(std::move(callback)) {}
RvConfigServer::~RvConfigServer() {}

ipc::RvPDU* RvConfigServer::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvConfigServer::IsComplete() const { return true; }
std::uint32_t RvConfigServer::GetID() const { return kConfigId; }

bool RvConfigServer::BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) {
  return LoggedBuild([&] {
    std::uint32_t const kind = request->GetInt32();
    // Any kind other than 1 or 3 is refused before the head is read.
    if (kind != kKindPlain && kind != kKindFlagged) {
      throw RvException("ConfigServer::invalid request type ->" + std::to_string(static_cast<std::int32_t>(kind)));
    }
    int const fd = RequestDescriptor(*request);
    RvRequestHead head = RvRequestHead::Read(*request);
    // The flag in the callback's request is true only for kind 3.
    Answer const answer = m_callback(Request(fd, head.app_id, std::move(head.app_name), head.pid, kind == kKindFlagged,
                                             request->GetRemoteAddressAsString()));
    std::map<std::string, std::string> const& params = answer.get<1>();
    // The parameters are written whether or not the callback accepted, in the map's key order.
    WriteTypedResponse(*response, answer.get<0>(), "ConfigServer");
    // The count goes before the pairs so the client knows how many to read.
    if (!response->AddInt32(static_cast<std::uint32_t>(params.size()))) {
      throw RvException("ConfigServer::BuildResponse - error on header");
    }
    for (auto const& entry : params) {
      if (!response->AddString(entry.first) || !response->AddString(entry.second)) {
        throw RvException("ConfigServer::BuildResponse - error on option '" + entry.first + "'");
      }
    }
    return true;
  });
}

}  // namespace kelpd
}  // namespace ravlo
