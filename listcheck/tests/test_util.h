#pragma once

#include <functional>
#include <string>
#include <vector>

namespace listcheck_test {

struct run_result {
  int exit_code = -1;  // the exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs a program with the given arguments (argv[0] included) and collects
// its standard output and error. `on_first_output`, when given, runs once, as soon as
// the program's first output has been read and before any more is read.
run_result run(const std::vector<std::string>& argv, const std::string& input = std::string(),
               const std::function<void()>& on_first_output = {});

// Bytes from hex digits in order ("0a1b" -> {0x0a, 0x1b}).
std::vector<unsigned char> hex_bytes(const std::string& hex);

// A hex integer, most significant digit first, as `width` little-endian bytes.
std::vector<unsigned char> int_le(const std::string& hex, size_t width);

std::string to_hex(const unsigned char* bytes, size_t length);

void write_file(const std::string& path, const std::string& content);

// The test signer with the test key: 80 hex digits over `text`.
std::string sign_text(const std::string& text, const std::vector<std::string>& options = {});

}  // namespace listcheck_test
