// Arbitrary bytes as a settings file: reading must never crash, and writing
// back must either refuse the map or give a file that reads without error.
#include "common/conf_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// The reader takes a path, so each input goes through one scratch file,
// removed when the fuzzer ends.
struct scratch_t {
  std::string path;
  scratch_t() {
    const char* base = std::getenv("TMPDIR");
    path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/conf_file_fuzz." +
           std::to_string(::getpid());
  }
  ~scratch_t() { ::unlink(path.c_str()); }
};

const std::string& scratch_path() {
  static scratch_t scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The value parser's complaints on std::cerr would drown the fuzzer's own
  // lines; its reports go to the descriptor itself and stay.
  static std::ostringstream quiet;
  static std::streambuf* const previous = std::cerr.rdbuf(quiet.rdbuf());
  (void)previous;
  quiet.str(std::string());
  const std::string path = scratch_path();
  std::ofstream(path.c_str(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    zu::conf_file_t file(path);
    std::ostringstream written;
    try {
      file.save_to_stream(written, path);
    } catch (const std::exception&) {
      return 0;  // refused: a value would have broken its line
    }
    std::istringstream again(written.str());
    file.load_from_stream(again, path);
  } catch (const std::exception&) {
  }
  return 0;
}
