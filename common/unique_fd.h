#pragma once

#include <unistd.h>

namespace zu {

// The sole owner of an open file descriptor: closes it when it goes; -1 when empty.
// Moving hands the descriptor on and leaves the source empty, so it is closed once.
class unique_fd {
public:
  unique_fd() noexcept = default;
  explicit unique_fd(int fd) noexcept : fd_(fd) {}
  ~unique_fd() { reset(); }
  unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
  unique_fd& operator=(unique_fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Closes the descriptor held and takes `fd`; gives close's own result (0 when none
  // was held), where a late write error of a file shows up. Taking the descriptor
  // already held changes nothing: closing it would leave a dead number behind.
  int reset(int fd = -1) noexcept {
    if (fd == fd_) return 0;
    int const result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = fd;
    return result;
  }
  // Gives the descriptor up without closing it; the holder is empty afterwards.
  int release() noexcept {
    int const fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_ = -1;
};

}  // namespace zu
