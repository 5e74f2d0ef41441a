/*
 * Keeps the per-connection state shared by all connection kinds: flags set by the owning code, the
 * two addresses, and the end-of-use time that UsingEnd moves forward. AsString joins the
 * descriptor and addresses into one log line.
 */
#include "ipc/RvIPC.h"

#include "base/RvTimeout.h"
#include "ipc/RvIpcAddress.h"

#include <string>

namespace ravlo {
namespace ipc {

using base::RvTime;
using base::RvTimeout;

std::string const& GetAnyStr() {
  // A function-local static, so the reference that GetAddressAsString returns for a missing
  // address stays valid.
  static std::string const any("*");
  return any;
}

RvIPC::RvIPC() : listening_(false), server_(false), connected_(false), nontouch_(false), end_using_(RvTimeout()) {}

RvIPC::~RvIPC() = default;

bool RvIPC::IsConnected() const { return connected_; }
bool RvIPC::IsServer() const { return server_; }
// Simply the opposite of the server flag, so a fresh object counts as a client.
bool RvIPC::IsClient() const { return !server_; }
bool RvIPC::IsListening() const { return listening_; }
bool RvIPC::IsNontouch() const { return nontouch_; }
void RvIPC::SetServerRole(bool server) { server_ = server; }
void RvIPC::SetConnected(bool connected) { connected_ = connected; }
void RvIPC::SetListening(bool listening) { listening_ = listening; }
void RvIPC::MarkNontouch() { nontouch_ = true; }

boost::shared_ptr<RvIpcAddress> RvIPC::GetLocalAddress() const { return local_; }
boost::shared_ptr<RvIpcAddress> RvIPC::GetRemoteAddress() const { return remote_; }
void RvIPC::SetLocalAddress(boost::shared_ptr<RvIpcAddress> address) { local_ = address; }
void RvIPC::SetRemoteAddress(boost::shared_ptr<RvIpcAddress> address) { remote_ = address; }

std::string const& RvIPC::GetAddressAsString(boost::shared_ptr<RvIpcAddress> address) const {
  if (!address || address->GetSpec().empty()) return GetAnyStr();
  return address->GetSpec();
}

std::string const& RvIPC::GetLocalAddressAsString() const { return GetAddressAsString(local_); }

std::string const& RvIPC::GetRemoteAddressAsString() const { return GetAddressAsString(remote_); }

std::string RvIPC::AsString() const {
  std::string text;
  if (listening_) text += "a listening ";
  text += "connection (fd->";
  int const fd = GetFileHandle();
  // A listening object with descriptor 5 and local spec x gives "a listening connection (fd->5,
  // local->x)". A non-listening one with descriptor -1 and no addresses gives "connection
  // (fd->invalid)".
  text += fd == -1 ? std::string("invalid") : std::to_string(fd);
  if (local_) text += ", local->" + GetLocalAddressAsString();
  // The peer is labelled by its role: the remote end of a server-side connection is a client.
  if (remote_) text += (server_ ? ", client->" : ", server->") + GetRemoteAddressAsString();
  text += ")";
  return text;
}

RvTime const& RvIPC::GetEndUsing() const { return end_using_; }

void RvIPC::UsingEnd(unsigned seconds) {
  // A nontouch connection keeps its end-of-use time whatever seconds are passed.
  if (nontouch_) return;
  end_using_.Current();
  end_using_ += RvTimeout(static_cast<int>(seconds), RvTimeout::SECONDS);
}

}  // namespace ipc
}  // namespace ravlo
