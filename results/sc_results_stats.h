#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

namespace report {
struct entry_info_t;
}

namespace zu {

class glade_xml_t;

// The statistics block of the scan results page: seven figures with labels and
// stripes, the scan's counters kept in a state file rewritten within a second of a
// refresh.
// GTK thread only.
class sc_results_stats_t {
public:
  sc_results_stats_t(const glade_xml_t* form, const std::string& path);

  void add(const report::entry_info_t& info);
  // Labels at every call, the file within a second; the stripes only every tenth time.
  void update_view();
  // Empties the counters and redraws everything.
  void clear();
  // Writes the file at once if a save is waiting.
  void save_now();
  unsigned scanner_scanned() const;
  bool threats_found() const;

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
