#include "ipc/RvSocket.h"

#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvIpcError.h"
#include "ipc/RvSocketAddress.h"
#include "ipc/detail/call_budget.h"
#include "ipc/detail/log_text.h"
#include "ipc/detail/resource_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ravlo {
namespace ipc {

using base::RvException;
using base::RvParameterError;
using base::RvSystemError;
using base::RvTimedOut;
using base::RvTimeout;
using detail::ErrorText;
using detail::Hex;
using log4cxx::Level;

namespace {

int const kInvalidHandle = -1;
short const kFailureEvents = POLLERR | POLLHUP | POLLNVAL;

// Errors that one incoming client causes (it gave up, or the network dropped it): the listener
// itself is sound and goes on accepting the others.
bool IsClientAcceptError(int error) {
  switch (error) {
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH: return true;
    default: return false;
  }
}

// Closes a descriptor that this scope still owns.
class FileCloser {
public:
  explicit FileCloser(int fd) : fd_(fd) {}
  FileCloser(FileCloser const&) = delete;
  FileCloser& operator=(FileCloser const&) = delete;
  ~FileCloser() {
    if (fd_ != kInvalidHandle) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = kInvalidHandle;
    return fd;
  }

private:
  int fd_;
};

// Unmaps on every path out of a file send.
class Mapping {
public:
  Mapping(void* address, std::size_t length) : address_(address), length_(length) {}
  Mapping(Mapping const&) = delete;
  Mapping& operator=(Mapping const&) = delete;
  ~Mapping() { ::munmap(address_, length_); }

private:
  void* address_;
  std::size_t length_;
};

}  // namespace

RvSocket::RvSocket() : fd_(kInvalidHandle), nonblocking_(true) {}

RvSocket::~RvSocket() { RvSocket::Close(); }

int RvSocket::GetFileHandle() const { return fd_; }

void RvSocket::SetFileHandle(int fd) {
  if (fd_ != kInvalidHandle) Close();
  fd_ = fd;
}

bool RvSocket::Dup(int fd) {
  if (fd == kInvalidHandle) {
    fd_ = kInvalidHandle;
    return true;
  }
  int const copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    int const error = errno;
    RVIPC_LOG(Level::DEBUG, "Socket::Dup failed because ", ErrorText(error));
    throw RvSystemError("Socket::Dup", error);
  }
  fd_ = copy;
  return true;
}

boost::shared_ptr<RvSocketAddress> RvSocket::GetSLocalAddress() const {
  return boost::dynamic_pointer_cast<RvSocketAddress>(GetLocalAddress());
}

boost::shared_ptr<RvSocketAddress> RvSocket::GetSRemoteAddress() const {
  return boost::dynamic_pointer_cast<RvSocketAddress>(GetRemoteAddress());
}

bool RvSocket::SetOptions(RvSocket const& other) {
  nonblocking_ = other.nonblocking_;
  return ApplyOptions();
}

bool RvSocket::ApplyOptions() {
  if (fd_ == kInvalidHandle) {
    RVIPC_LOG(Level::DEBUG, "Socket::ApplyOptions - handle is invalid");
    return false;
  }
  SetOption(SO_REUSEADDR, 1);
  if (nonblocking_) SetFlags(O_NONBLOCK);
  return true;
}

void RvSocket::SetOption(int option, int value) {
  if (::setsockopt(fd_, SOL_SOCKET, option, &value, sizeof value) != 0) {
    throw RvSystemError(
        "Socket::SetOption(" + std::to_string(option) + "," + std::to_string(value) + ") setsockopt failed", errno);
  }
}

void RvSocket::SetFlags(int flags) {
  std::string const where = "Socket::SetFlag(" + std::to_string(flags) + ")";
  int const current = ::fcntl(fd_, F_GETFL);
  if (current < 0) throw RvSystemError(where + " get flags", errno);
  if (::fcntl(fd_, F_SETFL, current | flags) != 0) throw RvSystemError(where + " set flags", errno);
}

void RvSocket::ClrFlags(int flags) {
  std::string const where = "Socket::ClearFlag(" + std::to_string(flags) + ")";
  int const current = ::fcntl(fd_, F_GETFL);
  if (current < 0) throw RvSystemError(where + " get flags", errno);
  if (::fcntl(fd_, F_SETFL, current & ~flags) != 0) throw RvSystemError(where + " set flags", errno);
}

bool RvSocket::GetLocalSocketAddress() {
  if (fd_ == kInvalidHandle) {
    RVIPC_LOG(Level::ERROR, "GetLocalSocketAddress: handle is invalid");
    return false;
  }
  boost::shared_ptr<RvSocketAddress> local = GetSLocalAddress();
  return local && local->SetSockName(fd_);
}

bool RvSocket::GetRemoteSocketAddress() {
  if (fd_ == kInvalidHandle) {
    RVIPC_LOG(Level::ERROR, "GetRemoteSocketAddress: handle is invalid");
    return false;
  }
  boost::shared_ptr<RvSocketAddress> remote = GetSRemoteAddress();
  if (!remote || !remote->SetPeerName(fd_)) return false;
  if (!IsConnected()) SetConnected(true);
  return true;
}

bool RvSocket::IsReady(int events, RvTimeout const& timeout) {
  detail::CallBudget budget(timeout);
  return WaitReady(events, budget);
}

bool RvSocket::WaitReady(int events, detail::CallBudget& budget) {
  if (events == 0) return true;
  // A blocking descriptor without a limit: the system call that follows does the waiting.
  if (budget.Whole().IsInfinite() && !nonblocking_) return true;
  if (fd_ == kInvalidHandle) throw RvIpcErrorClosed(this, "Socket::IsReady for ", "");
  pollfd record;
  for (;;) {
    record.fd = fd_;
    record.events = static_cast<short>(events);
    record.revents = 0;
    // An interrupted wait goes on with what is left, not with the whole limit again.
    int const result = ::poll(&record, 1, budget.LeftMilliseconds());
    if (result > 0) break;
    if (result == 0) {
      throw RvTimedOut("Socket::IsReady(0x" + Hex(events) + ") for " + AsString(), budget.Whole());
    }
    int const error = errno;
    if (error == EINTR) {
      RVIPC_LOG(Level::DEBUG, "IsReady(0x", Hex(events), ") for ", AsString(), " is interrupted, restarted");
      continue;
    }
    RVIPC_LOG(Level::ERROR, "IsReady(0x", Hex(events), ") for ", AsString(), ")): ", ErrorText(error));
    throw RvSystemError("Socket::IsReady", error);
  }
  unsigned short const returned = static_cast<unsigned short>(record.revents);
  if (events & POLLIN) {
    RVIPC_LOG(Level::DEBUG, "poll return 0x", Hex(returned), " for ", AsString());
    // Bytes still queued come first even when the peer has hung up: a reply followed by a
    // close must reach the reader. The next receive then finds the end of the stream.
    if (returned & POLLIN) return true;
    if (returned & kFailureEvents) throw RvIpcErrorClosedByPeer(this, "Socket::IsReady for ");
  }
  if (events & POLLOUT) {
    RVIPC_LOG(Level::DEBUG, "poll return 0x", Hex(returned), " for ", AsString());
    if (returned & kFailureEvents) throw RvIpcErrorClosed(this, "Socket::IsReady for ", "");
    if (returned & POLLOUT) return true;
  }
  throw RvException("IsReady - abnormal polling method termination");
}

bool RvSocket::Receive(std::string& data, RvTimeout const& timeout) {
  int count = static_cast<int>(data.size());
  return Receive(&data[0], &count, timeout);
}

bool RvSocket::Send(std::string const& data, RvTimeout const& timeout) {
  int count = static_cast<int>(data.size());
  return Send(data.data(), &count, timeout);
}

bool RvSocket::Receive(char* buffer, int* count, RvTimeout const& timeout) {
  int const total = *count;
  int received = 0;
  // One limit for all the waits: a peer that drips its bytes cannot stretch the call.
  detail::CallBudget budget(timeout);
  try {
    while (received < total) {
      int const missing = total - received;
      ssize_t result = -1;
      // The fields of one message arrive together: once one was read, the next is most likely
      // there already; and a server's connection is handed to a reader once a request has
      // arrived on it. Reading before waiting then saves the wait's system call. Anything but
      // bytes takes the ordinary path, which reports as usual.
      if ((maybe_queued_ || IsServer()) && fd_ != kInvalidHandle) {
        result = ::recv(fd_, buffer + received, static_cast<std::size_t>(missing), MSG_DONTWAIT);
      }
      if (result <= 0) {
        WaitReady(POLLIN, budget);
        result = ::recv(fd_, buffer + received, static_cast<std::size_t>(missing), 0);
      }
      maybe_queued_ = result == missing;
      if (result < 0) {
        int const error = errno;
        if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) {
          RVIPC_LOG(Level::DEBUG, "Socket::Receive from ", AsString(), " interrupted, restarted");
          continue;
        }
        if (error == ECONNRESET) {
          // A reset is the peer going away without the orderly shutdown.
          RVIPC_LOG(Level::DEBUG, "Socket::Receive(", missing, ") from ", AsString(),
                    " - connection has been reset by peer");
          throw RvIpcErrorClosedByPeer(this, "Socket::Receive ");
        }
        RVIPC_LOG(Level::ERROR, "rcv ", missing, " bytes from ", AsString(), " failed: ", ErrorText(error));
        throw RvSystemError("Socket::Receive ", error);
      }
      if (result == 0) {
        RVIPC_LOG(Level::DEBUG, "Socket::Receive(", missing, ") from ", AsString(),
                  " - connection has been closed by peer");
        throw RvIpcErrorClosedByPeer(this, "Socket::Receive ");
      }
      received += static_cast<int>(result);
      if (received < total) {
        RVIPC_LOG(Level::DEBUG, "Socket::Receive(", total - received, "/", total, ") from ", AsString(),
                  " currenlty received only ", result, "/", received, " bytes");
      }
    }
  } catch (...) {
    SetConnected(false);
    throw;
  }
  *count = received;
  return true;
}

bool RvSocket::Send(char const* data, int* count, RvTimeout const& timeout) {
  int const total = *count;
  int sent = 0;
  maybe_queued_ = false;
  // One limit for all the waits: a peer that takes the bytes slowly cannot stretch the call.
  detail::CallBudget budget(timeout);
  try {
    // A socket's send buffer nearly always has room: the bytes go out first and the wait for
    // room follows only when they could not. A failure takes the ordinary path below, which
    // reports it as usual.
    if (total > 0 && fd_ != kInvalidHandle) {
      ssize_t const result = ::send(fd_, data, static_cast<std::size_t>(total), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (result > 0) {
        sent = static_cast<int>(result);
        *count = total - sent;
      }
    }
    while (sent < total) {
      WaitReady(POLLOUT, budget);
      // MSG_NOSIGNAL: a peer that went away must give an error here, not kill the process.
      ssize_t const result = ::send(fd_, data + sent, static_cast<std::size_t>(*count), MSG_NOSIGNAL);
      if (result < 0) {
        int const error = errno;
        if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) {
          RVIPC_LOG(Level::DEBUG, "Socket::Send to ", AsString(), " interrupted, restarted");
          continue;
        }
        RVIPC_LOG(Level::ERROR, "send ", total, " bytes to ", AsString(), " failed: ", ErrorText(error));
        throw RvSystemError("Socket::Send", error);
      }
      sent += static_cast<int>(result);
      *count = total - sent;
      if (sent < total) {
        RVIPC_LOG(Level::DEBUG, "Socket::Send(", total, ") to ", AsString(), " currenlty sent only ", result, "/", sent,
                  " bytes");
      }
    }
  } catch (...) {
    SetConnected(false);
    throw;
  }
  return true;
}

bool RvSocket::SendFromFileHandle(int fd, long length, RvTimeout const& timeout) {
  if (fd < 0) {
    RVIPC_LOG(Level::ERROR, "SendFromFileHandle over ", AsString(), " failed: an invalid file handle has been passed");
    throw RvParameterError("Socket::SendFromFileHandle over " + AsString(), "file handle", "invalid");
  }
  long const asked = length;
  try {
    off_t const position = ::lseek(fd, 0, SEEK_CUR);
    off_t const end = position < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
    if (position < 0 || end < 0 || ::lseek(fd, position, SEEK_SET) < 0) {
      throw RvSystemError("get file length", errno);
    }
    long const available = static_cast<long>(end - position);
    if (length == 0) length = available;
    // Mapped pages beyond the end of the file cannot be read: refuse such a range up front.
    if (length > available || length < 0) {
      RVIPC_LOG(Level::ERROR, "SendFromFileHandle(", fd, "/", asked, ") over ", AsString(),
                " failed: a length points beyond file");
      throw RvParameterError("Socket::SendFromFileHandle", "a length", "points beyond file size");
    }
    if (length > 0) {
      long const page = ::sysconf(_SC_PAGESIZE);
      off_t const start = position - position % page;
      std::size_t const span = static_cast<std::size_t>(position - start + length);
      void* address = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, start);
      if (address == MAP_FAILED) throw RvSystemError("mmap syscall", errno);
      Mapping mapping(address, span);
      char const* data = static_cast<char const*>(address) + (position - start);
      long left = length;
      detail::CallBudget budget(timeout);
      while (left > 0) {
        int count = static_cast<int>(std::min<long>(left, INT_MAX));
        Send(data, &count, budget.Left());
        data += std::min<long>(left, INT_MAX);
        left -= std::min<long>(left, INT_MAX);
      }
    }
  } catch (RvSystemError const& e) {
    std::string const text = "Socket::SendFromFileHandle(" + std::to_string(fd) + "/" + std::to_string(asked) +
                             ") to " + AsString() + " failed because cannot ";
    RVIPC_LOG(Level::DEBUG, text, e.what());
    throw RvIpcError(nullptr, text, e.what());
  }
  return true;
}

bool RvSocket::SendFile(char const* path, long offset, long length, RvTimeout const& timeout) {
  long size = 0;
  try {
    // Closed exactly once on every path: by release below, or by the holder when unwinding.
    FileCloser file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw RvSystemError("open file", errno);
    off_t const end = ::lseek(file.get(), 0, SEEK_END);
    if (end < 0) throw RvSystemError("lseek to end", errno);
    size = static_cast<long>(end);
    if (::lseek(file.get(), offset, SEEK_SET) < 0) throw RvSystemError("lseek to start", errno);
    if (size < offset + length) {
      RVIPC_LOG(Level::ERROR, "SendFile(", path, "/", offset, "/", length, "/", size, ") over ", AsString(),
                " failed: a length points beyond file");
      throw RvParameterError("Socket::SendFile", "a length", "points beyond file size");
    }
    SendFromFileHandle(file.get(), length, timeout);
    if (::close(file.release()) != 0) throw RvSystemError("close file", errno);
  } catch (RvSystemError const& e) {
    std::string const text = "Socket::SendFile(" + std::string(path) + " " + std::to_string(offset) + "/" +
                             std::to_string(size) + ") to " + AsString() + " failed because: " + e.what();
    RVIPC_LOG(Level::WARN, text);
    throw RvIpcError(nullptr, text, e.what());
  } catch (RvIpcError const& e) {
    RVIPC_LOG(Level::ERROR, "SendFile(", path, "): ", e.what());
    throw;
  }
  return true;
}

bool RvSocket::Connect(bool wait, RvTimeout const& timeout) {
  boost::shared_ptr<RvSocketAddress> remote = GetSRemoteAddress();
  if (!remote) {
    RVIPC_LOG(Level::DEBUG, "Socket::Connect failed because cannot get remote address");
    throw RvIpcError(this, "Socket::Connect", "cannot get remote address");
  }
  SetServerRole(false);
  if (!Create()) {
    Close();
    return false;
  }
  for (int attempt = 0;; ++attempt) {
    if (::connect(fd_, remote->GetSocketAddress(), remote->Size()) == 0) {
      GetLocalSocketAddress();
      SetConnected(true);
      RVIPC_LOG(Level::DEBUG, "Socket::Connect done for ", AsString());
      return true;
    }
    int const error = errno;
    // An interrupted connect goes on in the background like one in progress.
    if (error == EINPROGRESS || error == EINTR) break;
    if (error == EAGAIN && attempt <= 4) {
      RVIPC_LOG(Level::DEBUG, "Socket::Connect for ", AsString(), " failed because ", ErrorText(error));
      continue;
    }
    throw RvSystemError("Socket::Connect", error);
  }
  GetLocalSocketAddress();
  if (!wait) return true;
  IsReady(POLLOUT, timeout);
  SetConnected(true);
  return true;
}

bool RvSocket::Listen(int backlog) {
  if (::listen(fd_, backlog) != 0) {
    int const error = errno;
    RVIPC_LOG(Level::ERROR, "listen error for ", AsString(), "/", backlog, ": ", ErrorText(error));
    throw RvSystemError("Socket::Listen", error);
  }
  SetListening(true);
  return true;
}

boost::shared_ptr<RvIPC> RvSocket::Accept(int backlog, RvTimeout const& timeout) {
  if (!IsServer()) {
    if (!GetLocalAddress()) {
      RVIPC_LOG(Level::DEBUG, "Socket::Accept failed because cannot get local address");
      throw RvIpcError(this, "Socket::Accept", "cannot get local address");
    }
    SetServerRole(true);
    if (!Create() || !Listen(backlog)) {
      Close();
      return boost::shared_ptr<RvIPC>();
    }
  }
  detail::CallBudget budget(timeout);
  for (;;) {
    WaitReady(POLLIN, budget);
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    FileCloser accepted(::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
    if (accepted.get() >= 0) {
      boost::shared_ptr<RvIPC> connection = Clone();
      RvSocket& socket = dynamic_cast<RvSocket&>(*connection);
      socket.SetFileHandle(accepted.release());
      socket.SetConnected(true);
      socket.SetListening(false);
      socket.SetOptions(*this);
      // The accepted end is named by a copy of the listener's address: re-assembling a shared
      // object would rewrite the listener's own spec.
      if (boost::shared_ptr<RvIpcAddress> local = GetLocalAddress()) {
        socket.SetLocalAddress(boost::shared_ptr<RvIpcAddress>(local->Clone()));
      }
      socket.GetLocalAddress()->Assemble();
      socket.GetRemoteAddress()->SetAfterAccept(reinterpret_cast<sockaddr*>(&peer), length);
      return connection;
    }
    int const error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
      RVIPC_LOG(Level::DEBUG, "Socket::Accept for ", AsString(), " interrupted, restarted");
      continue;
    }
    if (IsClientAcceptError(error)) {
      RVIPC_LOG(Level::WARN, "accept at ", AsString(), " dropped a client: ", ErrorText(error));
      continue;
    }
    if (detail::IsResourceError(error)) {
      // The listener stays open for a later call; the caller, which decides about that call,
      // reports the shortage, once rather than at every attempt.
      RVIPC_LOG(Level::DEBUG, "accept at ", AsString(), " failed: ", ErrorText(error));
      throw RvSystemError("Socket::Accept", error);
    }
    RVIPC_LOG(Level::ERROR, "accept at ", AsString(), " failed: ", ErrorText(error));
    Close();
    throw RvSystemError("Socket::Accept", error);
  }
}

bool RvSocket::Close() {
  if (fd_ == kInvalidHandle) return true;
  RVIPC_LOG(Level::DEBUG, "Socket::Close for ", AsString());
  int const result = ::close(fd_);
  int const error = errno;
  fd_ = kInvalidHandle;
  SetConnected(false);
  if (result != 0) {
    if (error == EBADF) {
      RVIPC_LOG(Level::DEBUG, "close for ", AsString(), ": bad file descriptor ");
      return true;
    }
    RVIPC_LOG(Level::ERROR, "close for ", AsString(), " failed: ", ErrorText(error));
    return false;
  }
  return true;
}

}  // namespace ipc
}  // namespace ravlo
