#pragma once

#include "ravlo_config.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"

#include <fstream>
#include <string>

#include <sys/stat.h>

namespace zu_test {

inline std::string data_file(const std::string& name) {
  return read_file(RAVLO_SOURCE_DIR "/common/tests/data/" + name);
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path.c_str(), std::ios::binary) << text;
}

// Every "@NAME@" in text replaced by value.
inline std::string filled(std::string text, const std::string& name, const std::string& value) {
  const std::string mark = "@" + name + "@";
  for (std::string::size_type at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
  return text;
}

inline unsigned mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A home of its own for each test: the settings expand $HOME and put the user
// directory under it.
class home_t {
public:
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

private:
  temp_dir_t dir_;
  env_guard_t env_{"HOME", dir_.path().c_str()};
};

}  // namespace zu_test
