/*
 * Temporary-folder helpers. mkdtemp makes a fresh folder from a pattern, remove_all deletes a tree
 * while ignoring errors, and read_file copies a whole file through its stream buffer.
 */
#include "test_support/temp_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zu_test {

std::string make_temp_dir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  // With TMPDIR=/var/t and prefix "zu_test_" the pattern is "/var/t/zu_test_XXXXXX". mkdtemp
  // rewrites the X's in place, which is why the string's buffer is passed.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "XXXXXX";
  if (::mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("cannot make a temporary folder from " + pattern);
  return pattern;
}

void remove_tree(const std::string& path) {
  // An empty path is ignored outright.
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zu_test
