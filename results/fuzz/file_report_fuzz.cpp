// Arbitrary text as the argument of the "file_report" command, a file result sent by the
// file monitor: reading it may fail, never crash, and a record read and written again
// reads back the same.
#include "common/zu_log.h"
#include "results/fuzz/take_record.h"
#include "results/file_report.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The record's report goes through the report parser, which logs every line it
  // cannot read; at the fuzzer's rate that would be gigabytes of log.
  zu::logger_t::default_logger_instance().threshold = zu::level_quiet;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zu::file_result_t record;
  try {
    record = zu::read_file_report(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    return 0;
  }
  zu_fuzz::take_record(record);
  if (zu::read_file_report(zu_fuzz::archive_of(record)) != record) __builtin_trap();
  return 0;
}
