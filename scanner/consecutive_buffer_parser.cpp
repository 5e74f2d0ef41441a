#include "scanner/consecutive_buffer_parser.h"

#include "common/file_operations.h"
#include "common/zu_log.h"
#include "report_parser/entry_type.h"
#include "results/file_result.h"
#include "scanner/scanner_pages.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/format.hpp>
#include <libintl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace zu {

namespace {

// The status line shows the path of a complete line: from its first '/' up to " - Ok"
// or the end of the line.
std::string status_text(std::string text) {
  std::string::size_type const slash = text.find('/');
  if (slash != std::string::npos) text.erase(0, slash);
  std::string::size_type const ok = text.find(" - Ok");
  if (ok != std::string::npos) text.erase(ok);
  std::string::size_type const newline = text.find('\n');
  if (newline != std::string::npos) text.erase(newline);
  return text;
}

}  // namespace

file_result_t make_file_result(const std::string& record, const std::vector<report::entry_t>& entries) {
  file_result_t result;
  const report::entry_t& first = entries.front();
  result.path = first.path;
  result.size = static_cast<std::uint32_t>(file_operations::filesize(first.path));
  result.event_src = file_result_t::event_src_scanner;
  result.report = record;
  // A threat the scanner acted on in a line of its own ("P infected with T", then
  // "P - cured!") is one entry of the action's type that still names the threat.
  std::vector<report::entry_t>::const_iterator const threat = std::find_if(
      entries.begin(), entries.end(), [](const report::entry_t& e) { return report::names_threat(e.info); });
  result.infected = threat != entries.end();
  if (result.infected) result.virus_type = report::virus_type_word(threat->info.virus);
  result.time = std::time(nullptr);
  result.program = "ravlo-zu";

  std::vector<report::entry_t>::const_iterator const action =
      std::find_if(entries.begin(), entries.end(), report::find_entry_type(report::entry_action));
  if (action != entries.end()) result.action = action->action_text;
  if (!result.infected &&
      std::find_if(entries.begin(), entries.end(), report::find_entry_type(report::entry_error)) != entries.end())
    result.action = "contains an error";
  struct stat st;
  if (first.info.type != report::entry_skipped && result.action.empty() && lstat(first.path.c_str(), &st) != 0 &&
      errno == ENOENT)
    result.action = "not found";
  result.action.erase(
      std::remove_if(result.action.begin(), result.action.end(), [](char c) { return c == '!' || c == '-'; }),
      result.action.end());
  boost::algorithm::trim(result.action);
  return result;
}

consecutive_buffer_parser_t::consecutive_buffer_parser_t(const result_function_t& result,
                                                         const scan_active_function_t& scan_active,
                                                         scanner_pages_if& pages)
    : result_function_(result), scan_active_(scan_active), pages_(pages) {}

void consecutive_buffer_parser_t::operator()(const std::string& chunk) {
  if (scan_active_()) pages_.do_pending_events();
  std::vector<std::string> const records = divider_.input(chunk);
  std::string const lines = status_lines_.input(chunk);
  if (records.empty() && !lines.empty()) pages_.set_status(status_text(lines));
  for (const std::string& record : records) {
    if (record.empty()) continue;
    release_store(record);
    // The divider already holds what follows the batch end (a batch added to the scan
    // under way): it is kept for the next records.
    if ((record.find("\n\n") != std::string::npos || record == "\n") && scan_active_()) finished_signal();
  }
}

void consecutive_buffer_parser_t::release_store(const std::string& text) {
  if (log_admits(level_debug)) log_at(level_debug, "report: '" + text + "'");
  // A line that names no object cannot become a result; the user still learns of it, and
  // the lines after it are reported as if it had not been there. A line's object is its
  // own, whatever follows, so each leading line is read alone once and the rest once.
  std::string::size_type start = 0;
  std::vector<report::entry_t> entries;
  for (;;) {
    std::string::size_type const end = text.find('\n', start);
    std::string const line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.empty()) break;
    entries.clear();
    report::parse_report(entries, line);
    if (entries.empty() || !entries.front().path.empty()) break;
    pages_.journal_write("Scanner", notify::errors, gettext("Error: unreadable scanner report line: ") + line);
    start = end == std::string::npos ? text.size() : end + 1;
  }
  std::string const record = text.substr(start);
  entries.clear();
  report::parse_report(entries, record);
  if (entries.empty()) return;
  if (log_admits(level_verbose))
    log_at(level_verbose, "scanner:'" + entries[0].path + "' " + entries[0].message + " " + entries[0].rest);
  file_result_t const result = make_file_result(record, entries);
  if (result_function_) result_function_(result, entries);
}

}  // namespace zu
