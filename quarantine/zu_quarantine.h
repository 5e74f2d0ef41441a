#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

namespace zu {

class glade_xml_t;

// What the Quarantine page reaches outside itself besides the main object's journal
// and Results page: its settings, the file monitor's exclusion and the main window.
// Empty ones fall back to the panel's own (the user's quarantine directory, the panel
// settings, the file-monitor client). GTK thread only.
struct quarantine_outlets_t {
  boost::function<std::string()> quarantine_path;
  boost::function<int()> day_timeout;                 // QuarantineTimeout, days
  boost::function<unsigned()> size;                   // QuarantineSize, percent
  boost::function<void(const std::string&)> exclude;  // tell the running monitor
  // The chooser of a missing original name; "" when cancelled.
  boost::function<std::string(const std::string&)> choose_original;
  // The chooser of the Restore to directory; "" when cancelled.
  boost::function<std::string()> choose_directory;
  // The Remove question with its detail text.
  boost::function<bool(const std::string&, const std::string&)> ask_remove;
  // The question before a restore over an existing file.
  boost::function<bool(const std::string&)> ask_replace;
};

quarantine_outlets_t& quarantine_outlets();

// The Quarantine page: the stored entries with their members, Restore, Restore to and
// Remove on the selection, the statistics block and the automatic clean-up at every
// refresh. Built once on the page's interface, which outlives it. GTK thread only.
class zu_quarantine_t {
public:
  explicit zu_quarantine_t(const glade_xml_t* xml);
  ~zu_quarantine_t();
  zu_quarantine_t(const zu_quarantine_t&) = delete;
  zu_quarantine_t& operator=(const zu_quarantine_t&) = delete;

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

// The Quarantine page, built on the form of the main object's "Quarantine" component
// at the first call, once start-up has loaded it; refuses re-entry from its own
// construction with switcher_except_t. GTK thread only.
zu_quarantine_t* quarantine();

}  // namespace zu
