/*
 * Carries one origin's blocked objects and blocked addresses to the daemon. The client always
 * writes version 4, the origin, the object list and the address list through RequestBuilder. The
 * server accepts version 3 or 4 and reads the address list only for 4. It passes everything to its
 * callback and answers 1.
 */
#include "ipc/kelpd/RvVirstat.h"

#include "base/RvException.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/detail/log_text.h"

#include <utility>

namespace ravlo {
namespace kelpd {

using base::RvException;
using log4cxx::Level;

RvVirstatClient::RvVirstatClient(std::string const& origin, std::vector<ObjectInfo> const& objects,
                                 std::vector<UrlInfo> const& urls)
    : m_objects(objects), m_urls(urls), m_origin(origin) {}

RvVirstatClient::~RvVirstatClient() {}

ipc::RvPDU* RvVirstatClient::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvVirstatClient::IsComplete() const { return true; }
std::uint32_t RvVirstatClient::GetID() const { return kVirstatId; }

bool RvVirstatClient::BuildRequest(ipc::RvPDU* request) {
  RequestBuilder builder(request);
  // The version must come first, because the server reads it before anything else to decide
  // whether an address list follows.
  if (!request->AddInt32(kVirstatProtoCurrent) || !request->AddString(m_origin)) return false;
  if (!builder.AddVector(m_objects)) return false;
  RVIPC_LOG(Level::DEBUG, "StatClient: sending an update for ", m_objects.size(), " blocked objects");
  if (!builder.AddVector(m_urls)) return false;
  RVIPC_LOG(Level::DEBUG, "StatClient: sending an update for ", m_urls.size(), " blocked url");
  return true;
}

bool RvVirstatClient::ParseResponse(ipc::RvPDU* response) {
  std::uint32_t const result = response->GetInt32();
  RVIPC_LOG(Level::DEBUG, "RvVirstatClient: got result code -> ", result);
  // The daemon's answer becomes the exchange result: 0 makes it false and any other value true.
  return result != 0;
}

RvVirstatServer::RvVirstatServer(Callback callback) : m_callback(std::move(callback)) {}
RvVirstatServer::~RvVirstatServer() {}

ipc::RvPDU* RvVirstatServer::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvVirstatServer::IsComplete() const { return true; }
std::uint32_t RvVirstatServer::GetID() const { return kVirstatId; }

bool RvVirstatServer::BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) {
  std::uint32_t const version = request->GetInt32();
  // Any other value, such as 5, is refused before the descriptor or any list is read; the signed
  // cast shows 0xFFFFFFFF as -1.
  if (version != kVirstatProtoCurrent && version != kVirstatProtoWithoutUrls) {
    std::string const text = "StatServer: got unsupported version(" +
                             std::to_string(static_cast<std::int32_t>(version)) +
                             ") of stat-proto, supported version -> 4";
    RVIPC_LOG(Level::WARN, text);
    throw RvException(text);
  }
  int const fd = RequestDescriptor(*request);
  ResponseParser parser(request);
  std::string origin;
  parser.Get(origin);
  std::vector<ObjectInfo> objects;
  parser.ParseVector(objects);
  RVIPC_LOG(Level::DEBUG, "StatServer: got info about ", objects.size(), " blocked objects");
  std::vector<UrlInfo> urls;
  // A version 3 sender stops after the objects, so reading on would consume bytes that are not
  // there; for such a sender urls stays empty.
  if (version == kVirstatProtoCurrent) {
    parser.ParseVector(urls);
    RVIPC_LOG(Level::DEBUG, "StatServer: got info about ", urls.size(), " blocked url");
  }
  m_callback(Request(fd, origin, objects, urls));
  // The callback returns nothing, so the answer is 1 whatever it did.
  return response->AddInt32(1);
}

}  // namespace kelpd
}  // namespace ravlo
