#include "base/RvControl.h"

#include "base/RvException.h"
#include "base/detail/ipc_log.h"
#include "base/detail/system_text.h"

#include <boost/thread/locks.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ravlo {
namespace base {

using detail::ipc_log;
using detail::system_text;

RvControl::RvControl(std::string const& name) : read_fd_(-1), write_fd_(-1), name_(name), pipe_bytes_(0) {
  int ends[2];
  if (pipe(ends) != 0) {
    int const error = errno;
    ipc_log(log4cxx::Level::FATAL, "RvControl(%s)::ctor - cannot create control pipe - %s", name_.c_str(),
            system_text(error).c_str());
    throw RvSystemError("RvControl(" + name_ + ")::ctor - cannot create pipe", error);
  }
  read_fd_ = ends[0];
  write_fd_ = ends[1];
  // A sender must never block on a full pipe: it writes while holding the mutex the worker
  // needs to drain the pipe. The read end stays blocking; a byte is read only when one is there.
  int const flags = fcntl(write_fd_, F_GETFL);
  if (flags == -1 || fcntl(write_fd_, F_SETFL, flags | O_NONBLOCK) == -1) {
    int const error = errno;
    close(read_fd_);
    close(write_fd_);
    ipc_log(log4cxx::Level::FATAL, "RvControl(%s)::ctor - cannot create control pipe - %s", name_.c_str(),
            system_text(error).c_str());
    throw RvSystemError("RvControl(" + name_ + ")::ctor - cannot create pipe", error);
  }
}

RvControl::~RvControl() {
  for (int fd : {read_fd_, write_fd_}) {
    if (fd != -1 && close(fd) != 0) {
      ipc_log(log4cxx::Level::ERROR, "RvControl(%s)::dtor - cannot delete control pipe - %s", name_.c_str(),
              system_text(errno).c_str());
    }
  }
}

int RvControl::ReadHandle() const { return read_fd_; }

bool RvControl::SetCtl(unsigned int const& command) {
  ipc_log(log4cxx::Level::DEBUG, "RvControl(%s): set cmd to 0x%x...", name_.c_str(), command);
  boost::lock_guard<boost::mutex> lock(mutex_);
  if (!queue_.empty() && queue_.back() == command) {
    ipc_log(log4cxx::Level::DEBUG, "RvControl(%s): skip sending 0x%x: already in queue", name_.c_str(), command);
    return true;
  }
  queue_.push_back(command);
  char const byte = '7';
  for (;;) {
    if (write(write_fd_, &byte, 1) == 1) {
      ++pipe_bytes_;
      break;
    }
    if (errno == EINTR) continue;
    // Full: it holds bytes, so the worker sees pending commands; this one waits byteless.
    if (errno == EAGAIN) break;
    int const error = errno;
    ipc_log(log4cxx::Level::FATAL, "RvControl(%s): - can`t write command to control pipe - %s", name_.c_str(),
            system_text(error).c_str());
    queue_.pop_back();
    throw RvSystemError("RvControl(" + name_ + "): - can`t write command to control pipe", error);
  }
  return true;
}

unsigned int RvControl::GetCtl() {
  ipc_log(log4cxx::Level::DEBUG, "RvControl: read command...");
  unsigned int command;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    command = GetCtl_();
  }
  ipc_log(log4cxx::Level::DEBUG, "RvControl(%s): got cmd = 0x%x", name_.c_str(), command);
  return command;
}

void RvControl::Clear() {
  ipc_log(log4cxx::Level::DEBUG, "RvControl(%s): clear...", name_.c_str());
  boost::lock_guard<boost::mutex> lock(mutex_);
  while (!queue_.empty()) GetCtl_();
}

unsigned int RvControl::GetCtl_() {
  if (queue_.empty()) throw RvThreadCanceled("RvPersistentPoolManager::Maintain terminate by emty queue");
  unsigned int const command = queue_.front();
  queue_.pop_front();
  // While byteless commands remain, the pipe stays full and readable; a byte is taken only
  // once the pipe holds more bytes than commands are left.
  if (pipe_bytes_ <= queue_.size()) return command;
  char byte;
  for (;;) {
    ssize_t const got = read(read_fd_, &byte, 1);
    if (got == 1) {
      --pipe_bytes_;
      return command;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // The write end is ours, so end of file cannot happen; report it as an I/O error if it does.
    int const error = got == 0 ? EIO : errno;
    ipc_log(log4cxx::Level::FATAL, "RvControl(%s): - can`t read command to control pipe - %s", name_.c_str(),
            system_text(error).c_str());
    queue_.push_front(command);
    throw RvSystemError("RvControl(" + name_ + "): - can`t read command to control pipe", error);
  }
}

}  // namespace base
}  // namespace ravlo
