#pragma once

#include "test_support/env_guard.h"

#include <string>
#include <vector>

namespace zu_test {

// The path of the console scanner double, a program of test_support, to put where the
// settings name the scanner.
std::string scanner_double_program();

// What the console scanner double was given, read back from the log it keeps. For the
// object's life SCANNER_DOUBLE_LOG names the log file to every scanner this process starts,
// directly or through a panel process it starts.
class scanner_double_log_t {
public:
  explicit scanner_double_log_t(const std::string& path) : path_(path), variable_("SCANNER_DOUBLE_LOG", path.c_str()) {}

  const std::string& path() const { return path_; }
  std::string text() const;
  // The lines logged with `prefix` ("arg:", "env:" or "in:"), without it, in order.
  std::vector<std::string> lines(const std::string& prefix) const;

private:
  std::string path_;
  env_guard_t variable_;
};

}  // namespace zu_test
