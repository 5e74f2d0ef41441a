#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace zu_fuzz {

// Readers that take a path get each input through one scratch file of the fuzzer's
// own, removed when the fuzzer ends. Several fuzzers may run at once: the name holds
// the process id. Writers sync what they write, so memory-backed /dev/shm is preferred
// when TMPDIR does not say otherwise.
class scratch_file_t {
public:
  explicit scratch_file_t(const char* stem) {
    const char* base = std::getenv("TMPDIR");
    std::string folder = base != nullptr && *base != '\0' ? base : "";
    if (folder.empty()) folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path_ = folder + "/" + stem + "." + std::to_string(::getpid());
  }
  ~scratch_file_t() { ::unlink(path_.c_str()); }
  scratch_file_t(const scratch_file_t&) = delete;
  scratch_file_t& operator=(const scratch_file_t&) = delete;

  const std::string& fill(const std::uint8_t* data, std::size_t size) {
    std::ofstream(path_.c_str(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path_;
  }

  const std::string& path() const { return path_; }

private:
  std::string path_;
};

}  // namespace zu_fuzz
