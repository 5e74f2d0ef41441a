/*
 * Both ends of one message exchange under kVirstatExId. The client sends its own copy of the
 * ObjectInfoEx list as one request and reads back a single 32-bit result. The server parses that
 * list, passes it with the requester's descriptor to the stored callback, and then answers 1. Each
 * side makes its own RvDdpUnit and reports itself complete after one exchange.
 */
#include "ipc/kelpd/RvVirstatEx.h"

#include "ipc/RvDdpUnit.h"
#include "ipc/detail/log_text.h"

#include <utility>

namespace ravlo {
namespace kelpd {
using log4cxx::Level;

RvVirstatExClient::RvVirstatExClient(std::vector<ObjectInfoEx> const& objects) : m_objects(objects) {}
RvVirstatExClient::~RvVirstatExClient() {}

ipc::RvPDU* RvVirstatExClient::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvVirstatExClient::IsComplete() const { return true; }
std::uint32_t RvVirstatExClient::GetID() const { return kVirstatExId; }

bool RvVirstatExClient::BuildRequest(ipc::RvPDU* request) {
  if (!RequestBuilder(request).AddVector(m_objects)) return false;
  RVIPC_LOG(Level::DEBUG, "VirstatExClient: sending an update for ", m_objects.size(), " infected objects");
  return true;
}

bool RvVirstatExClient::ParseResponse(ipc::RvPDU* response) {
  // Any nonzero answer counts as success; the server shown here answers 1 once its callback
  // returns.
  std::uint32_t const result = response->GetInt32();
  RVIPC_LOG(Level::DEBUG, "RvVirstatExClient: got result code -> ", result);
  return result != 0;
}

RvVirstatExServer::RvVirstatExServer(Callback callback) : m_callback(std::move(callback)) {}
RvVirstatExServer::~RvVirstatExServer() {}

ipc::RvPDU* RvVirstatExServer::CreatePDU() { return new ipc::RvDdpUnit; }
bool RvVirstatExServer::IsComplete() const { return true; }
std::uint32_t RvVirstatExServer::GetID() const { return kVirstatExId; }

bool RvVirstatExServer::BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) {
  int const fd = RequestDescriptor(*request);
  std::vector<ObjectInfoEx> objects;
  ResponseParser(request).ParseVector(objects);
  RVIPC_LOG(Level::DEBUG, "StatServer: got info about ", objects.size(), " blocked objects");
  // The tuple holds a reference to the local vector, so the callback must copy whatever it keeps
  // past its return.
  m_callback(Request(fd, objects));
  return response->AddInt32(1);
}

}  // namespace kelpd
}  // namespace ravlo
