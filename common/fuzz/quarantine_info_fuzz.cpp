// Arbitrary bytes as the information file beside a quarantined file: reading it may
// refuse a number, never crash, and the record it gives, written out again, reads back
// with the same numbers and report.
#include "common/fuzz/scratch_file.h"
#include "common/quarantine_model.h"
#include "common/zu_log.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader logs each damaged line; at this rate that would be gigabytes of log.
  zu::logger_t::default_logger_instance().threshold = zu::level_quiet;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zu_fuzz::scratch_file_t input("quarantine_info_fuzz");
  static zu_fuzz::scratch_file_t stored("quarantine_info_fuzz_stored");
  static const zu::quarantine_model_t model("/", 0600, ::getuid(), ::getgid());
  // Writing the record back complains on std::cerr (a chmod or chown refused); the
  // fuzzer's own output stays readable.
  static std::ostringstream quiet;
  static std::streambuf* const previous = std::cerr.rdbuf(quiet.rdbuf());
  (void)previous;
  quiet.str(std::string());

  zu::qu_file_t record;
  try {
    record.set_info_from_file(input.fill(data, size));
  } catch (const std::exception&) {
    return 0;  // a malformed number, named in the error
  }
  record.status.quarantine_name = stored.path();
  model.create_info_file(record);
  zu::qu_file_t again;
  again.set_info_from_file(record.get_info_file_name());
  ::unlink(record.get_info_file_name().c_str());
  const zu::qu_file_t::qu_file_status_t& a = record.status;
  const zu::qu_file_t::qu_file_status_t& b = again.status;
  if (a.time != b.time || a.mode != b.mode || a.uid != b.uid || a.gid != b.gid || a.p_uid != b.p_uid ||
      a.p_gid != b.p_gid || a.report != b.report || a.quarantine_name != b.quarantine_name)
    __builtin_trap();
  return 0;
}
