// Arbitrary bytes as a result list file (".results", ".sc_results"), read by the reader
// the pages use: the records before any damage are taken, the damage ends the list,
// nothing crashes; each record taken, written again, reads back the same.
#include "common/fuzz/scratch_file.h"
#include "common/zu_log.h"
#include "results/file_result.h"
#include "results/fuzz/take_record.h"
#include "results/result_list_reader.h"
#include "results/file_report.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each record's report goes through the report parser, which logs every line it
  // cannot read; at the fuzzer's rate that would be gigabytes of log.
  zu::logger_t::default_logger_instance().threshold = zu::level_quiet;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zu_fuzz::scratch_file_t file("results_list_fuzz");
  zu::result_list_reader_t reader(file.fill(data, size));
  zu::file_result_t record;
  while (reader.next(record)) {
    zu_fuzz::take_record(record);
    if (zu::read_file_report(zu_fuzz::archive_of(record)) != record) __builtin_trap();
    record = zu::file_result_t();
  }
  return 0;
}
