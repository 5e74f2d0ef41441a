/*
 * Test helpers for the file system. temp_dir_t creates a unique directory under TMPDIR, or /tmp
 * when TMPDIR is unset or empty, and builds paths in it with operator/. It removes the directory
 * and all its contents on destruction, and it cannot be copied, so no two objects remove the same
 * directory. read_file returns the whole content of a file as bytes.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace zu_test {

// A fresh directory under TMPDIR (or /tmp), removed with its contents at the end.
class temp_dir_t {
public:
  temp_dir_t() {
    char const* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zu_test_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so after success the pattern is itself the new
    // directory's path.
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~temp_dir_t() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when the removal fails.
    std::filesystem::remove_all(path_, ignored);
  }
  temp_dir_t(const temp_dir_t&) = delete;
  temp_dir_t& operator=(const temp_dir_t&) = delete;

  std::string const& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// A file that cannot be opened yields an empty string, with no exception.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zu_test
