// Figures for the logger's hot paths: a record skipped by the threshold, and records written
// to the shared file (buffered INFO, flushed WARN, printf-style formatting).
#include "log/LogClass.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

using log4cxx::Level;

namespace {

template <class F>
void Measure(char const* what, long rounds, F&& body) {
  auto const start = std::chrono::steady_clock::now();
  for (long i = 0; i < rounds; ++i) body(i);
  double const ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-40s %10ld rounds %10.1f ns each\n", what, rounds, ns / rounds);
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "rvlog-bench-XXXXXX").string();
  if (!::mkdtemp(&dir[0])) return 1;
  std::string const path = dir + "/bench.log";

  LogClass logger("ipc");
  logger.SetSyslogLevel(std::string("alert"));
  volatile long admitted = 0;
  Measure("skipped DEBUG record (threshold alert)", 50000000, [&](long) {
    if (logger.isDebugEnabled()) ++admitted;
  });

  logger.Initialize(path.c_str(), Level::DEBUG, 16, false, false, "");
  Measure("INFO record to file (buffered)", 200000, [&](long) { logger.forcedLog(Level::INFO, "a record of a usual length"); });
  Measure("WARN record to file (flushed)", 200000, [&](long) { logger.forcedLog(Level::WARN, "a record of a usual length"); });
  Measure("log() INFO with two conversions", 200000, [&](long i) { logger.log(Level::INFO, "pool %s has %ld connections", "agent", i); });
  std::string const long_text(3000, 'x');
  Measure("log() INFO of 3000 characters", 50000, [&](long) { logger.log(Level::INFO, "%s", long_text.c_str()); });

  logger.Initialize("syslog", Level::DEBUG, 16, false, false, "");
  std::filesystem::remove_all(dir);
  return admitted == 0 ? 0 : 1;
}
