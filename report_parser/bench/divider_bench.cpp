// Throughput of the report grammar on scanner-like output: many short records, and one
// archive record of many member lines arriving in the scanner's 4095-byte chunks.
#include "report_parser/report_parser.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Feeds output to one divider_t in consecutive 4095-byte substrings, the last one possibly
// shorter. It parses each record the divider returns, and the time covers both feeding and
// parsing.
void run(const char* name, const std::string& output) {
  auto const start = std::chrono::steady_clock::now();
  report::divider_t divider;
  std::size_t records = 0, entries = 0;
  for (std::size_t at = 0; at < output.size(); at += 4095) {
    for (const std::string& record : divider.input(output.substr(at, 4095))) {
      ++records;
      std::vector<report::entry_t> parsed;
      report::parse_report(parsed, record);
      entries += parsed.size();
    }
  }
  double const took = seconds_since(start);
  // Megabytes here are 1e6 bytes.
  std::printf("%-28s %8.1f MB  %8zu records  %9zu entries  %8.3f s  %8.1f MB/s\n", name,
              output.size() / 1e6, records, entries, took, output.size() / 1e6 / took);
}

}  // namespace

int main() {
  std::string many;
  for (int i = 0; i < 200000; ++i)
    many += "/home/user/documents/file" + std::to_string(i) + ".txt - Ok\n";
  // The trailing empty line ends the batch, so the last record is handed over.
  many += "\n";
  run("many clean files", many);

  std::string archive = "/home/user/big.zip - archive\n";
  for (int i = 0; i < 200000; ++i)
    archive += ">/home/user/big.zip/dir/member" + std::to_string(i) + " - Ok\n";
  archive += "\n";
  run("one archive record", archive);

  // A single line of 8,000,009 bytes spans about 1954 chunks, so the divider must carry it across
  // chunk boundaries.
  std::string line(8 * 1000 * 1000, 'x');
  line = "/" + line + " - Ok\n\n";
  run("one 8 MB line", line);
  return 0;
}
