// Arbitrary bytes as a settings file: reading must never crash; writing back
// must either refuse the map or give a file that reads back the same keys and
// values (items trimmed, as the writer does) and is written again byte for byte.
#include "common/conf_file.h"
#include "common/conf_opt_value.h"
#include "common/zu_log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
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
    path =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/conf_file_fuzz." + std::to_string(::getpid());
  }
  ~scratch_t() { ::unlink(path.c_str()); }
};

const std::string& scratch_path() {
  static scratch_t scratch;
  return scratch.path;
}

void write_scratch(const std::string& path, const char* data, std::size_t size) {
  std::ofstream(path.c_str(), std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
}

[[noreturn]] void fault(const std::string& what, const std::string& key) {
  std::fprintf(stderr, "round trip: %s: key '%s'\n", what.c_str(), key.c_str());
  std::abort();
}

// A value whose written text names "$USER", "$HOME" or "$REAL_NAME" is expanded
// when read, by design; it cannot read back the same.
bool holds_pattern(const conf_opt_value_t& value) {
  const std::string text = conf_opt_value_t::get_string_from_vector(value.get_vector());
  for (const char* pattern : {"$USER", "$HOME", "$REAL_NAME"})
    if (text.find(pattern) != std::string::npos) return true;
  return false;
}

// The file written from `first` reads back as `first`, and writes the same bytes.
void check_round_trip(const zu::conf_file_t& first, const std::string& written, const std::string& path) {
  write_scratch(path, written.data(), written.size());
  zu::conf_file_t again(path);
  const zu::conf_storage_t& before = first.get_storage();
  const zu::conf_storage_t& after = again.get_storage();
  bool expanded = false;
  for (const auto& entry : before) {
    const auto found = after.find(entry.first);
    if (found == after.end()) fault("lost", entry.first);
    if (holds_pattern(entry.second)) {
      expanded = true;
      continue;
    }
    if (!(found->second == entry.second) && !(found->second == entry.second.as_written()))
      fault("changed", entry.first);
  }
  for (const auto& entry : after)
    if (before.find(entry.first) == before.end()) fault("appeared", entry.first);
  std::ostringstream rewritten;
  again.save_to_stream(rewritten, path);
  if (!expanded && rewritten.str() != written) fault("not written back byte for byte", "");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A key that cannot be written back in the usual form is logged at error, once per
  // input; at the fuzzer's rate that would be megabytes of log.
  zu::logger_t::default_logger_instance().threshold = zu::level_quiet;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The value parser's complaints on std::cerr would drown the fuzzer's own
  // lines; its reports go to the descriptor itself and stay.
  static std::ostringstream quiet;
  static std::streambuf* const previous = std::cerr.rdbuf(quiet.rdbuf());
  (void)previous;
  quiet.str(std::string());
  const std::string path = scratch_path();
  write_scratch(path, reinterpret_cast<const char*>(data), size);
  std::unique_ptr<zu::conf_file_t> file;
  try {
    file.reset(new zu::conf_file_t(path));
  } catch (const std::exception&) {
    return 0;  // unreadable: refused with a clear error
  }
  std::ostringstream written;
  try {
    file->save_to_stream(written, path);
  } catch (const std::exception&) {
    return 0;  // refused: a key could not be written so that it reads back
  }
  check_round_trip(*file, written.str(), path);
  return 0;
}
