#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <string>

// A fresh folder under $TMPDIR (or /tmp), removed with its files when the object goes.
class temp_dir_t {
 public:
  temp_dir_t() {
    char const* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/rvutil-test-XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~temp_dir_t() {
    if (!path_.empty()) system(("rm -rf '" + path_ + "'").c_str());
  }
  temp_dir_t(temp_dir_t const&) = delete;
  temp_dir_t& operator=(temp_dir_t const&) = delete;

  bool ok() const { return !path_.empty(); }
  std::string file(std::string const& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
