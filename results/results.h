#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

namespace zu {

class file_result_t;
class glade_xml_t;
class results_peers_if;

// The Results page of the main window: every threat found and every action taken,
// kept in ".results", with the statistics block kept in ".results_stats". Built once
// on the "Results" form and kept for the program's life. GTK thread only.
class results_t {
public:
  // The page on the user's files; the composition gives it the panel's peers.
  results_t(const glade_xml_t* form, boost::shared_ptr<results_peers_if> peers);
  // The files and peers given, for a page that is not the panel's own.
  results_t(const glade_xml_t* form, const std::string& list_file, const std::string& stats_file,
            boost::shared_ptr<results_peers_if> peers);

  // A result without an action word arrives as "threat detected".
  void add_new(const file_result_t& result, bool select);
  int number_of_notifies() const;
  void set_scanner_scanned(unsigned count);
  void save_scanner_scanned();
  // Writes the statistics at once if a save is waiting.
  void save_now();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
