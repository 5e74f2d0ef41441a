#pragma once

#include <string>

namespace zu_test {

// Makes a fresh folder "<prefix>XXXXXX" under $TMPDIR (or /tmp) and returns its path;
// throws std::runtime_error when it cannot.
std::string make_temp_dir(const std::string& prefix = "zu_test_");

// Removes a folder and everything below it, without a shell and without following
// links out of it; a path that is not there is no error.
void remove_tree(const std::string& path);

// A fresh temporary folder, removed with its contents when the object goes.
class temp_dir_t {
public:
  explicit temp_dir_t(const std::string& prefix = "zu_test_") : path_(make_temp_dir(prefix)) {}
  ~temp_dir_t() { remove_tree(path_); }
  temp_dir_t(const temp_dir_t&) = delete;
  temp_dir_t& operator=(const temp_dir_t&) = delete;

  const std::string& path() const { return path_; }
  bool ok() const { return !path_.empty(); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return file(name); }

private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace zu_test
