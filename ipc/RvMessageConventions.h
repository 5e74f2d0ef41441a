#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace ravlo {
namespace ipc {
class RvPDU;
}

namespace kelpd {

// Protocol identifiers of the daemon messages; a message's client and server share one.
std::uint32_t const kConfigId = 0x2003;
std::uint32_t const kVirstatId = 0x2004;
std::uint32_t const kGlobalstatId = 0x2005;
std::uint32_t const kConfigStoreId = 0x200E;
std::uint32_t const kRightsId = 0x200F;
std::uint32_t const kSubscribeId = 0x2010;
std::uint32_t const kAgentStatusId = 0x2011;
std::uint32_t const kIAmId = 0x2012;
std::uint32_t const kVirstatExId = 0x2013;

// A typed response starts with this type, then the code.
std::uint32_t const kResponseType = 2;
std::int32_t const kResponseAccepted = 1;
std::int32_t const kResponseRefused = 2;

// The three fields with which a request names the calling application.
struct RvRequestHead {
  std::uint32_t app_id;
  std::string app_name;
  std::uint32_t pid;

  // The head a client sends: a process id of 0 stands for the calling process.
  static RvRequestHead ForCaller(std::uint32_t app_id, std::string app_name, std::uint32_t pid);
  // Adds the three fields in order; false at the first Add that fails.
  bool Write(ipc::RvPDU& request) const;
  // Reads the three fields as they stand on the wire.
  static RvRequestHead Read(ipc::RvPDU& request);
};

// The most settings pairs or right ids a peer may announce: real settings hold a few hundred
// keys and the rights a few dozen ids, while a count taken as it stands would let a broken or
// hostile peer grow the map for as long as it keeps sending.
std::uint32_t const kMaxAnnouncedEntries = 65536u;

// Reads the count of the entries that follow. One above kMaxAnnouncedEntries is refused as an
// oversized list is: the connection, whose remaining bytes can no longer be trusted, is closed
// and RvException "<where>: announced count <n> is over the limit of <max>" is thrown before
// anything is read or kept for the entries.
std::uint32_t ReadCount(ipc::RvPDU& unit, std::string const& where);

// Reads the type and the code of a typed response into `code` (stored before it is checked).
// A type other than 2 throws RvException "<client>::invalid response type -><type>" (signed);
// a code other than 1 throws "<client>::ParseResponse - invalid response code". `client` is the
// client class's name without its prefix, e.g. "ConfigClient".
void ReadTypedResponse(ipc::RvPDU& response, std::string const& client, std::int32_t& code);

// Writes type 2 and code 1 (accepted) or 2; a failed Add throws RvException
// "<server>::BuildResponse - error on header".
void WriteTypedResponse(ipc::RvPDU& response, bool accepted, std::string const& server);

// Run a client's whole ParseResponse or a server's whole BuildResponse: what it throws is
// logged at ERROR as "in parse client response: <what>" or "in build response to client:
// <what>" and thrown on unchanged.
bool LoggedParse(std::function<bool()> const& parse);
bool LoggedBuild(std::function<bool()> const& build);

// The descriptor of the connection a request came over, for the server's callback.
int RequestDescriptor(ipc::RvPDU& request);

}  // namespace kelpd
}  // namespace ravlo
