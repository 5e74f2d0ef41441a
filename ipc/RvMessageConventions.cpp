/*
 * Helpers for the daemon message formats over RvPDU. They cover the request head (application id,
 * name, pid), the typed response header (type then code), a bounded count reader, and wrappers
 * that log what parse and build steps throw. Each Get consumes the next field, so reads must
 * follow the order in which the peer wrote them.
 */
#include "ipc/RvMessageConventions.h"

#include "base/RvException.h"
#include "ipc/RvIPC.h"
#include "ipc/RvPDU.h"
#include "ipc/detail/log_text.h"

#include <unistd.h>

#include <exception>
#include <utility>

namespace ravlo {
namespace kelpd {

using base::RvException;
using log4cxx::Level;

RvRequestHead RvRequestHead::ForCaller(std::uint32_t app_id, std::string app_name, std::uint32_t pid) {
  // A pid of 0 is replaced by the calling process's own id.
  return RvRequestHead{app_id, std::move(app_name), pid != 0 ? pid : static_cast<std::uint32_t>(::getpid())};
}

bool RvRequestHead::Write(ipc::RvPDU& request) const {
  // && stops at the first failed Add, but the fields already added stay in the PDU.
  return request.AddInt32(app_id) && request.AddString(app_name) && request.AddInt32(pid);
}

RvRequestHead RvRequestHead::Read(ipc::RvPDU& request) {
  RvRequestHead head;
  // Separate statements fix the read order to the wire order: id, name, pid.
  head.app_id = request.GetInt32();
  head.app_name = request.GetString();
  head.pid = request.GetInt32();
  return head;
}

void ReadTypedResponse(ipc::RvPDU& response, std::string const& client, std::int32_t& code) {
  // Read unsigned and cast, so a wire value of 0xFFFFFFFF shows as -1 in the message.
  std::int32_t const type = static_cast<std::int32_t>(response.GetInt32());
  if (type != static_cast<std::int32_t>(kResponseType)) {
    throw RvException(client + "::invalid response type ->" + std::to_string(type));
  }
  code = static_cast<std::int32_t>(response.GetInt32());
  if (code != kResponseAccepted) throw RvException(client + "::ParseResponse - invalid response code");
}

std::uint32_t ReadCount(ipc::RvPDU& unit, std::string const& where) {
  std::uint32_t const count = unit.GetInt32();
  // The limit itself passes: 65536 is returned, 65537 throws.
  if (count <= kMaxAnnouncedEntries) return count;
  // Closed because the bytes left would otherwise be read as entries; a PDU without a transport
  // just throws.
  if (boost::shared_ptr<ipc::RvIPC> const transport = unit.GetTransport()) transport->Close();
  throw RvException(where + ": announced count " + std::to_string(count) + " is over the limit of " +
                    std::to_string(kMaxAnnouncedEntries));
}

void WriteTypedResponse(ipc::RvPDU& response, bool accepted, std::string const& server) {
  if (!response.AddInt32(kResponseType) ||
      !response.AddInt32(static_cast<std::uint32_t>(accepted ? kResponseAccepted : kResponseRefused))) {
    throw RvException(server + "::BuildResponse - error on header");
  }
}

namespace {
bool Logged(char const* prefix, std::function<bool()> const& step) {
  try {
    // Only std::exception is logged; the bare throw passes on the same object, and other
    // exceptions pass unlogged.
    return step();
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::ERROR, prefix, e.what());
    throw;
  }
}
}  // namespace

bool LoggedParse(std::function<bool()> const& parse) { return Logged("in parse client response: ", parse); }

bool LoggedBuild(std::function<bool()> const& build) { return Logged("in build response to client: ", build); }

int RequestDescriptor(ipc::RvPDU& request) {
  boost::shared_ptr<ipc::RvIPC> const transport = request.GetTransport();
  // A PDU that has no connection gives no descriptor and throws instead.
  if (!transport) throw base::RvParameterError("RequestDescriptor", "connection", "null");
  return transport->GetFileHandle();
}

}  // namespace kelpd
}  // namespace ravlo
