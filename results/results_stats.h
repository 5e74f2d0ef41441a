#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

namespace report {
struct entry_info_t;
}

namespace zu {

class glade_xml_t;
class results_peers_if;

// The statistics block of the Results page: eight figures with labels and stripes,
// the counters kept in a state file, and the agent's global statistics every ten
// minutes in central-protection mode. Lives as long as the page. GTK thread only.
class results_stats_t {
public:
  results_stats_t(const glade_xml_t* form, const std::string& path, boost::shared_ptr<results_peers_if> peers);

  // With `with_threat` (a threat of the file monitor, or one the scanner acted on), a
  // threat is counted as a threat even when an action made it an action entry, which is
  // counted too.
  void add(const report::entry_info_t& info, bool with_threat);
  // Labels at once; the monitor's count as last read (the page asks the monitor on a
  // timer, never per result); the file within a second.
  void update_view();
  // Writes the file at once if a save is waiting.
  void save_now();
  // Sends what the agent has not had yet, then zeroes every figure and the monitor's.
  void clear();
  // The running scan's count so far; shown at once, stored at the next refresh.
  void set_scanner_scanned(unsigned count);
  // The running scan ended: its count joins the scanner total, stored within a second.
  void save_scanner_scanned();

  // The ten-minute report to the agent; runs from the timer and from clear().
  void report_global_stats();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
