#include "common/zu_log.h"
#include "report_parser/report_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Scanner output of any shape goes through all three stages: cutting it into lines and
// records, parsing the records and building their trees must never crash.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Whatever would be said about a bad line goes nowhere, so the fuzzer's time is spent
  // parsing and its log stays small. A bad line is logged at alert; crash reports are
  // written to the descriptor itself and stay.
  zu::logger_t::default_logger_instance().threshold = zu::level_quiet;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string const text(reinterpret_cast<const char*>(data), size);
  report::divider_t divider;
  // The first byte chooses where the input is split, so split points are explored too.
  std::size_t const step = size > 0 ? 1 + data[0] % 64 : 1;
  std::vector<std::string> records;
  for (std::size_t at = 0; at < text.size(); at += step) {
    std::vector<std::string> got = divider.input(text.substr(at, step));
    records.insert(records.end(), got.begin(), got.end());
  }
  records.push_back(text);
  for (const std::string& record : records) {
    std::vector<report::entry_t> entries;
    report::parse_report(entries, record);
    report::archive_t root;
    report::fill_archive(root, entries);
    root.find_if(report::find_entry_type(report::entry_virus));
  }
  return 0;
}
