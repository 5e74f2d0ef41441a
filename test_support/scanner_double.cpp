// Plays the console scanner for the tests. It speaks the scanner's protocol: one path per
// input line, "-" before an excluded path, an empty line ends a batch (answered with an
// empty output line). Its report lines follow the grammar:
//   a path ending in ".virus"       "<path> infected with Test.Virus"
//   a path ending in ".cured"       an infected line, then "><path> - cured!"
//   a path ending in ".multi"       an archive with members infected with "Long.Name",
//                                   "Name", "Other" and "Long.Name" again
//   a path ending in ".incurable"   an infected line, then "<path> - incurable"
//   a path ending in ".error"       "<path> - read error!"
//   a path ending in ".slow"        waits as many seconds as the file holds, then "<path> - Ok"
//   a path ending in ".says"        each line the file holds, with the path put in after
//                                   the line's leading '>'s (" - Ok" says "<path> - Ok")
//   "/exit/<n>"                     ends the program with exit code n
//   "/stderr/<text>"                writes the text and a line feed to standard error
//   "/signal/<n>"                   ends the program with signal n
//   "/lines/<n>"                    n clean lines "/line/<i> - Ok" at once
//   a folder                        each file below it, in name order, by the rules above;
//                                   folders it may not read are passed over in silence
//   anything else                   "<path> - Ok"
// It appends "arg:<argument>" for each argument, "env:LANG=<value>" and "in:<line>" for
// each input line to the file named by SCANNER_DOUBLE_LOG, when set.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_directory(const std::string& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// The report lines of one file.
void report(const std::string& line) {
  if (ends_with(line, ".multi")) {
    std::cout << line << " - archive\n";
    for (const char* name : {"Long.Name", "Name", "Other", "Long.Name"})
      std::cout << ">" << line << "/" << name << " infected with " << name << "\n";
  } else if (ends_with(line, ".virus")) {
    std::cout << line << " infected with Test.Virus\n";
  } else if (ends_with(line, ".cured")) {
    std::cout << line << " infected with Test.Virus\n>" << line << " - cured!\n";
  } else if (ends_with(line, ".incurable")) {
    std::cout << line << " infected with Test.Incurable\n" << line << " - incurable\n";
  } else if (ends_with(line, ".error")) {
    std::cout << line << " - read error!\n";
  } else if (ends_with(line, ".says")) {
    std::ifstream lines(line);
    std::string said;
    while (std::getline(lines, said)) {
      std::string::size_type const name_at = std::min(said.find_first_not_of('>'), said.size());
      std::cout << said.substr(0, name_at) << line << said.substr(name_at) << "\n";
    }
  } else if (ends_with(line, ".slow")) {
    // What came before reaches the panel while this one takes its time.
    std::cout << std::flush;
    int seconds = 0;
    std::ifstream(line) >> seconds;
    sleep(static_cast<unsigned>(seconds));
    std::cout << line << " - Ok\n";
  } else {
    std::cout << line << " - Ok\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* log_path = std::getenv("SCANNER_DOUBLE_LOG");
  std::ofstream log;
  if (log_path != nullptr) log.open(log_path, std::ios::app);
  for (int i = 0; i < argc; ++i) log << "arg:" << argv[i] << "\n";
  const char* lang = std::getenv("LANG");
  log << "env:LANG=" << (lang != nullptr ? lang : "") << "\n" << std::flush;
  std::cout << "Test scanner banner\n" << std::flush;
  std::string line;
  while (std::getline(std::cin, line)) {
    log << "in:" << line << "\n" << std::flush;
    if (line.empty()) {
      std::cout << "\n" << std::flush;
      continue;
    }
    if (line[0] == '-') continue;
    if (line.compare(0, 6, "/exit/") == 0) return std::atoi(line.c_str() + 6);
    if (line.compare(0, 8, "/stderr/") == 0) {
      std::cerr << line.substr(8) << std::endl;
      continue;
    }
    if (line.compare(0, 8, "/signal/") == 0) {
      signal(std::atoi(line.c_str() + 8), SIG_DFL);
      raise(std::atoi(line.c_str() + 8));
    }
    if (line.compare(0, 7, "/lines/") == 0) {
      int const n = std::atoi(line.c_str() + 7);
      for (int i = 0; i < n; ++i) std::cout << "/line/" << i << " - Ok\n";
    } else if (is_directory(line)) {
      // A folder is scanned file by file, in name order.
      std::vector<std::string> files;
      // A folder it may not read is passed over in silence, as the real scanner does.
      for (const auto& entry : fs::recursive_directory_iterator(line, fs::directory_options::skip_permission_denied))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
      std::sort(files.begin(), files.end());
      for (const std::string& file : files) report(file);
    } else {
      report(line);
    }
    std::cout << std::flush;
  }
  return 0;
}
