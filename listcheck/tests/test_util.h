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

struct run_options {
  std::string input;
  // Runs once, as soon as the program's first output has been read and before any more is read.
  std::function<void()> on_first_output;
  // Stops reading standard output after its first piece and closes the pipe, as a reader
  // that wanted only the start does.
  bool stop_reading_early = false;
  // Runs in the child before the program starts: redirections and limits.
  std::function<void()> in_child;
};

// Runs a program with the given arguments (argv[0] included) and collects its standard
// output and error. The program starts with SIGPIPE at its default action, as from a shell.
run_result run(const std::vector<std::string>& argv, const run_options& options);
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
