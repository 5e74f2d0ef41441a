#pragma once

#include "report_parser/report_parser.h"

#include <boost/function.hpp>
#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

namespace zu {

class file_result_t;
class scanner_pages_if;

// The output function of a console scanner: cuts the child's output into records, turns
// each into a file_result_t with its parsed entries for the result function, keeps the
// scan page's status line current (through the pages it is given) and announces the end
// of a batch. One parser sees the whole stream of one child, across its restarts. GTK
// thread only.
class consecutive_buffer_parser_t {
public:
  typedef boost::function<void(const file_result_t&, const std::vector<report::entry_t>&)> result_function_t;
  typedef boost::function<bool()> scan_active_function_t;

  // The owner says when its scan is active; `pages` must outlive this object.
  consecutive_buffer_parser_t(const result_function_t& result, const scan_active_function_t& scan_active,
                              scanner_pages_if& pages);

  // Takes the next chunk of output (any length, also empty).
  void operator()(const std::string& chunk);

  // Fired after the record that ends a batch, while a scan is active.
  boost::signals2::signal<void()> finished_signal;

private:
  void release_store(const std::string& record);

  report::divider_t divider_;
  report::divider_t::whole_lines_t status_lines_;
  result_function_t result_function_;
  scan_active_function_t scan_active_;
  scanner_pages_if& pages_;
};

// The file result of one record: path and size of its first entry, the threat kind of
// its first threat, and the action word the scanner reported.
file_result_t make_file_result(const std::string& record, const std::vector<report::entry_t>& entries);

}  // namespace zu
