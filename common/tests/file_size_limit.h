#pragma once

#include <csignal>

#include <sys/resource.h>

namespace zu_test {

// Plays a full disk for this process: writes past `bytes` fail with EFBIG
// instead of raising SIGXFSZ. Root is bound by it too, unlike folder modes.
class file_size_limit_t {
public:
  explicit file_size_limit_t(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~file_size_limit_t() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  file_size_limit_t(const file_size_limit_t&) = delete;
  file_size_limit_t& operator=(const file_size_limit_t&) = delete;

private:
  struct rlimit old_;
  void (*old_handler_)(int);
};

}  // namespace zu_test
