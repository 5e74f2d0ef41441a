/*
 * Reads back the scanner double's log file, either whole or as the lines under one prefix, and
 * gives the double's program path from the SCANNER_DOUBLE_PROGRAM macro.
 */
#include "test_support/scanner_double_log.h"

#include "test_support/temp_dir.h"

#include <sstream>

namespace zu_test {

std::string scanner_double_program() { return SCANNER_DOUBLE_PROGRAM; }

std::string scanner_double_log_t::text() const { return read_file(path_); }

std::vector<std::string> scanner_double_log_t::lines(const std::string& prefix) const {
  std::istringstream in(text());
  std::vector<std::string> lines;
  std::string line;
  // Only lines that start with the prefix are kept. A logged empty input line "in:" matches "in:"
  // and gives an empty entry.
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

}  // namespace zu_test
