/*
 * Creates, probes, closes and clones Unix-domain stream sockets. Create opens the descriptor. For
 * a server with a Unix-domain local address it also binds, applies the file mode and marks the
 * socket as bound. When that bind fails, it calls IsStalled, which connects a separate probe
 * socket to the same path. Only a refused connection lets Create unlink the old file and bind
 * again. Close removes the socket file only when this object bound it. The address getters first
 * install an empty Unix address, so the base class has an endpoint to fill.
 */
#include "ipc/RvUnixSocket.h"

#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvUnixSocketAddress.h"
#include "ipc/detail/log_text.h"

#include <boost/make_shared.hpp>

#include <cerrno>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo {
namespace ipc {

using base::RvException;
using base::RvSystemError;
using base::RvTimedOut;
using base::RvTimeout;
using detail::ErrorText;
using log4cxx::Level;

namespace {

unsigned const kDefaultMode = 0770;
// The probe waits at most 250 ms. A probe that times out counts as a live socket, so the file is
// kept.
int const kStaleProbeMilliseconds = 250;

boost::shared_ptr<RvIpcAddress> EmptyAddress() { return boost::make_shared<RvUnixSocketAddress>(std::string()); }

bool IsSocketFile(char const* path) {
  struct stat status;
  return ::lstat(path, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

RvUnixSocket::RvUnixSocket() : bound_(false), mode_(kDefaultMode) {}

RvUnixSocket::~RvUnixSocket() = default;

void RvUnixSocket::SetMode(unsigned mode) { mode_ = mode; }

bool RvUnixSocket::ChMod(unsigned mode) {
  // A missing local address, or one that is not a Unix-domain address, throws EINVAL instead of
  // touching any file.
  boost::shared_ptr<RvUnixSocketAddress> local = boost::dynamic_pointer_cast<RvUnixSocketAddress>(GetLocalAddress());
  if (!local) throw RvSystemError("UnixSocket::ChMod ", EINVAL);
  if (::chmod(local->GetFilename(), mode) != 0) throw RvSystemError("UnixSocket::ChMod ", errno);
  return true;
}

bool RvUnixSocket::Create() {
  int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // errno is read before SetFileHandle, which can make its own system calls. A failed socket call
  // still hands -1 to SetFileHandle, and the previous descriptor is given up.
  int const socketError = errno;
  SetFileHandle(fd);
  if (fd == -1) throw RvSystemError("UnixSocket::Create", socketError);
  try {
    ApplyOptions();
    boost::shared_ptr<RvUnixSocketAddress> local = boost::dynamic_pointer_cast<RvUnixSocketAddress>(GetLocalAddress());
    // Clients, and servers without a Unix-domain local address, stop after the options: nothing is
    // bound and the call returns true.
    if (!IsServer() || !local || local->GetDomain() != kIpcDomainUnix) return true;
    if (::bind(fd, local->GetSocketAddress(), local->Size()) == 0) {
      ChMod(mode_);
      bound_ = true;
      return true;
    }
    // The bind's errno is saved before IsStalled runs its own connect, so the thrown error reports
    // the bind failure and not the probe.
    int const bindError = errno;
    bool const stalled = IsStalled();
    // Only a socket file that refuses connections is taken over; anything else at the path
    // (a live server, a regular file, a file we may not probe) is left exactly as it is.
    if (stalled && IsSocketFile(local->GetFilename()) && ::unlink(local->GetFilename()) == 0 &&
        ::bind(fd, local->GetSocketAddress(), local->Size()) == 0) {
      RVIPC_LOG(Level::WARN, "UnixSocket::Create a listening ", AsString(),
                " stalled socket has been removed and binded");
      // bound_ is set before ChMod here, so if ChMod throws, the Close in the handler below also
      // unlinks the file just bound.
      bound_ = true;
      ChMod(mode_);
      return true;
    }
    // A stalled socket that still could not be replaced is already logged by IsStalled. Either way
    // the original bind error is thrown.
    if (!stalled) RVIPC_LOG(Level::ERROR, "unix-socket create ", AsString(), " - somebody uses this socket");
    throw RvSystemError("UnixSocket::Create", bindError);
  } catch (RvSystemError const& e) {
    RVIPC_LOG(Level::ERROR, "unix-socket create ", AsString(), " failed: ", e.what());
    // Close releases the descriptor, and unlinks the file if bound_ is set, before the error is
    // rethrown. A failed Create therefore leaves no open descriptor.
    Close();
    throw;
  }
}

bool RvUnixSocket::IsStalled() {
  // The probe is a separate object. Its remote address is a copy of this socket's local address,
  // so its Connect aims at the very path this socket tried to bind.
  RvUnixSocket probe;
  probe.SetLocalAddress(EmptyAddress());
  boost::shared_ptr<RvIpcAddress> local = GetLocalAddress();
  probe.SetRemoteAddress(
      boost::shared_ptr<RvIpcAddress>(local ? new RvUnixSocketAddress(static_cast<RvIpcAddress const&>(*local))
                                            : new RvUnixSocketAddress(std::string())));
  // The qualified call skips any override and copies only this socket's non-blocking option onto
  // the probe, then applies its options.
  probe.RvSocket::SetOptions(*this);
  try {
    probe.Connect(true, RvTimeout(kStaleProbeMilliseconds, RvTimeout::MILLISECONDS));
    RVIPC_LOG(Level::DEBUG, "UnixSocket::IsStalled ", AsString(),
              " successfully connected so somebody uses this socket");
    return false;
  } catch (RvTimedOut const& e) {
    RVIPC_LOG(Level::WARN, "UnixSocket::IsStalled ", AsString(), " cannot connect to this socket (", e.what(),
              ") - probably the socket is used");
    return false;
  } catch (RvSystemError const& e) {
    // A refused connection is what a socket file without a listening process gives. A busy
    // server (try-again), a permission error or a vanished path says nothing of the kind.
    if (e.ErrorCode() == ECONNREFUSED) {
      RVIPC_LOG(Level::INFO, "UnixSocket::IsStalled ", AsString(), " stalled socket has been detected (", e.what(),
                ")");
      return true;
    }
    RVIPC_LOG(Level::WARN, "UnixSocket::IsStalled ", AsString(), " cannot connect to this socket (", e.what(),
              ") - the socket is left alone");
    return false;
  } catch (RvException const& e) {
    RVIPC_LOG(Level::WARN, "UnixSocket::IsStalled ", AsString(), " cannot connect to this socket (", e.what(),
              ") - the socket is left alone");
    return false;
  }
}

bool RvUnixSocket::Close() {
  boost::shared_ptr<RvUnixSocketAddress> kept;
  // The address is taken before the descriptor closes. bound_ alone decides whether a file is
  // removed, so sockets that never bound never unlink anything.
  if (bound_) kept = boost::dynamic_pointer_cast<RvUnixSocketAddress>(GetLocalAddress());
  bool result = RvSocket::Close();
  if (kept) {
    // bound_ is cleared only when the unlink succeeds, so a later Close tries again. A failed
    // unlink makes the result false even though the descriptor was closed.
    if (::unlink(kept->GetFilename()) == 0) {
      bound_ = false;
    } else {
      int const error = errno;
      RVIPC_LOG(Level::ERROR, "unxi-socket unlink(", kept->GetFilename(), "): ", ErrorText(error));
      result = false;
    }
  }
  return result;
}

boost::shared_ptr<RvIPC> RvUnixSocket::Clone() const {
  // The copy carries only the role and state flags. It has fresh empty addresses, no descriptor
  // and bound_ false, so closing it never removes this object's socket file.
  boost::shared_ptr<RvUnixSocket> copy = boost::make_shared<RvUnixSocket>();
  copy->SetLocalAddress(EmptyAddress());
  copy->SetRemoteAddress(EmptyAddress());
  copy->SetServerRole(IsServer());
  copy->SetListening(IsListening());
  copy->SetConnected(IsConnected());
  return copy;
}

bool RvUnixSocket::GetLocalSocketAddress() {
  // Ensures an address object exists for the base class to fill from the descriptor.
  if (!GetLocalAddress()) SetLocalAddress(EmptyAddress());
  return RvSocket::GetLocalSocketAddress();
}

bool RvUnixSocket::GetRemoteSocketAddress() {
  if (!GetRemoteAddress()) SetRemoteAddress(EmptyAddress());
  return RvSocket::GetRemoteSocketAddress();
}

}  // namespace ipc
}  // namespace ravlo
