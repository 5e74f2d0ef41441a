// Figures for the logger's hot paths: a record skipped by the threshold, and records written
// to the shared file (buffered INFO, flushed WARN, printf-style formatting); and the logger
// beside plain fprintf writing the very same lines to a file, in alternating rounds.
#include "log/LogClass.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using log4cxx::Level;

namespace {

// Times `rounds` calls of body between two steady_clock reads and prints the mean per call. The
// loop's own cost is included, which matters most for the 50-million-round skip case.
template <class F>
void Measure(char const* what, long rounds, F&& body) {
  auto const start = std::chrono::steady_clock::now();
  for (long i = 0; i < rounds; ++i) body(i);
  double const ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-40s %10ld rounds %10.1f ns each\n", what, rounds, ns / rounds);
}

// Same timing as Measure, but it returns the mean so alternating rounds can be collected and
// reduced to a median.
template <class F>
double NanosEach(long rounds, F&& body) {
  auto const start = std::chrono::steady_clock::now();
  for (long i = 0; i < rounds; ++i) body(i);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Takes the vector by value so sorting leaves the caller's copy alone. For the seven rounds used
// here it returns values[3], the true middle.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// INFO records through the logger, against fprintf of the lines the logger wrote (time, thread,
// name, level and text), so both write the same bytes.
void CompareWithFprintf(std::string const& dir) {
  long const count = 100000;
  int const rounds = 7;
  LogClass logger("ipc");
  std::string const logged = dir + "/logger.log";
  logger.Initialize(logged.c_str(), Level::DEBUG, 16, false, false, "");
  auto const record = [&](long i) { logger.log(Level::INFO, "pool %s has %ld connections", "agent", i); };
  // This first pass produces the exact lines the logger writes, which are then read back to give
  // fprintf identical bytes.
  NanosEach(count, record);
  // The file must be closed before reading, or buffered INFO lines may not be on disk yet.
  logger.Initialize("syslog", Level::DEBUG, 16, false, false, "");  // flushes and closes the file
  std::vector<std::string> lines;
  {
    std::ifstream in(logged);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // A short file would make lines[i] run past the end for the higher i values, so the comparison
  // stops here.
  if (lines.size() != static_cast<std::size_t>(count)) {
    std::printf("logger wrote %zu lines, expected %ld\n", lines.size(), count);
    return;
  }
  std::string const plain = dir + "/fprintf.log";
  std::FILE* file = std::fopen(plain.c_str(), "w");
  if (!file) return;
  // The same file is reopened for appending, so the timed logger rounds grow it rather than
  // starting a new one.
  logger.Initialize(logged.c_str(), Level::DEBUG, 16, false, false, "");
  std::vector<double> ours, floor;
  // Alternating the two sides spreads changes in machine load over both, and the medians discard
  // outlying rounds.
  for (int round = 0; round < rounds; ++round) {
    ours.push_back(NanosEach(count, record));
    floor.push_back(
        NanosEach(count, [&](long i) { std::fprintf(file, "%s\n", lines[static_cast<std::size_t>(i)].c_str()); }));
  }
  std::fclose(file);
  logger.Initialize("syslog", Level::DEBUG, 16, false, false, "");
  double const o = Median(ours);
  double const f = Median(floor);
  std::printf("%-58s ours %9.1f ns     floor %9.1f ns     ratio %5.2f\n",
              "INFO record to a file: logger vs fprintf of the same line", o, f, o / f);
}

}  // namespace

int main() {
  // mkdtemp overwrites the trailing XXXXXX in place, hence the pointer into the string's own
  // buffer.
  std::string dir = (std::filesystem::temp_directory_path() / "rvlog-bench-XXXXXX").string();
  if (!::mkdtemp(&dir[0])) return 1;
  std::string const path = dir + "/bench.log";

  LogClass logger("ipc");
  logger.SetSyslogLevel(std::string("alert"));
  // The volatile counter keeps the compiler from dropping the check loop. A nonzero count means
  // "alert" admitted DEBUG, and main returns 1.
  volatile long admitted = 0;
  Measure("skipped DEBUG record (threshold alert)", 50000000, [&](long) {
    if (logger.isDebugEnabled()) ++admitted;
  });

  logger.Initialize(path.c_str(), Level::DEBUG, 16, false, false, "");
  Measure("INFO record to file (buffered)", 200000,
          [&](long) { logger.forcedLog(Level::INFO, "a record of a usual length"); });
  // WARN records are flushed one by one, unlike INFO, so this shows the cost of each flush.
  Measure("WARN record to file (flushed)", 200000,
          [&](long) { logger.forcedLog(Level::WARN, "a record of a usual length"); });
  Measure("log() INFO with two conversions", 200000,
          [&](long i) { logger.log(Level::INFO, "pool %s has %ld connections", "agent", i); });
  std::string const long_text(3000, 'x');
  // 3000 characters do not fit the default buffer, so each call measures the path that retries
  // with an exact size.
  Measure("log() INFO of 3000 characters", 50000, [&](long) { logger.log(Level::INFO, "%s", long_text.c_str()); });

  logger.Initialize("syslog", Level::DEBUG, 16, false, false, "");
  CompareWithFprintf(dir);
  std::filesystem::remove_all(dir);
  return admitted == 0 ? 0 : 1;
}
