#pragma once

#include "common/zu_time.h"
#include "report_parser/report_parser.h"
#include "results/file_result.h"

#include <boost/archive/text_oarchive.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace zu_fuzz {

// What a result page reads of a record it is given, short of drawing it: the report's
// lines and their tree, the source, the time shown.
inline void take_record(const zu::file_result_t& record) {
  std::vector<report::entry_t> entries;
  if (!record.report.empty()) report::parse_report(entries, record.report);
  if (!entries.empty()) {
    report::archive_t root;
    report::fill_archive(root, entries);
    root.find_if(report::find_entry_type(report::entry_virus));
  }
  volatile bool known = record.event_src == zu::file_result_t::event_src_scanner ||
                        record.event_src == zu::file_result_t::event_src_guard;
  (void)known;
  zu_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", std::max(record.time, record.time2));
}

// The record as the panel writes it again (the list file, the daemon's form).
inline std::string archive_of(const zu::file_result_t& record) {
  std::ostringstream out;
  {
    boost::archive::text_oarchive archive(out, 0);
    archive << record;
  }
  return out.str();
}

}  // namespace zu_fuzz
