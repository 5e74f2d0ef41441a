// Arbitrary bytes as a result list file (".results", ".sc_results"), read by the reader
// the pages use: the records before any damage are taken, the damage ends the list,
// nothing crashes; each record taken, written again, reads back the same.
#include "common/zu_log.h"
#include "results/file_result.h"
#include "results/fuzz/take_record.h"
#include "results/result_list_reader.h"
#include "results/results_part.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The reader takes a path: each input goes into this one file of the process's own.
std::string list_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each record's report goes through the report parser, which logs every line it
  // cannot read; at the fuzzer's rate that would be gigabytes of log.
  zu::logger_t::default_logger_instance().threshold = zu::level_quiet;
  const char* tmp = std::getenv("TMPDIR");
  list_path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/results_list_fuzz." +
              std::to_string(getpid()) + ".results";
  std::atexit([] { unlink(list_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(list_path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  zu::result_list_reader_t reader(list_path);
  zu::file_result_t record;
  while (reader.next(record)) {
    zu_fuzz::take_record(record);
    if (zu::read_file_report(zu_fuzz::archive_of(record)) != record) __builtin_trap();
    record = zu::file_result_t();
  }
  return 0;
}
