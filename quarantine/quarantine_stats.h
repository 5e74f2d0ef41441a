#pragma once

#include <boost/shared_ptr.hpp>

namespace report {
struct entry_info_t;
}

namespace zu {

class glade_xml_t;

// The Quarantine page's statistics block: the number of entries and of infected,
// malicious and suspicious ones as numbers and stripes, the stored size and the used
// share of the allowed size. The page refills it at every refresh. GTK thread only.
class quarantine_stats_t {
public:
  // Looks its widgets up in the page's interface, which outlives it.
  explicit quarantine_stats_t(const glade_xml_t* xml);

  // Empties the counts and redraws.
  void clear();
  // Counts one classification without redrawing. A threat of no known kind counts as
  // infected, as the file actions name such a threat.
  void add(const report::entry_info_t& info);
  void set_quarantine_size(double bytes);
  // Above 100 shows 100.
  void set_quarantine_size_percent(unsigned percent);
  void update_view();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
