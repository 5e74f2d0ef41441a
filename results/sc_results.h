#pragma once

#include "common/notify_id.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace report {
struct entry_t;
}

namespace zu {

class file_result_t;
class glade_xml_t;

// The paths the file actions collected since they were last asked.
struct sc_action_paths_t {
  std::vector<std::string> cured;
  std::vector<std::string> moved;
  std::vector<std::string> removed;
};

// What the scan results page asks of the rest of the panel: the scanner front-end,
// the file actions, the Results page, the scanner page and the journal. The panel's
// own forwards to its accessors; tests give their own. GTK thread only.
class sc_results_peers_if {
public:
  virtual ~sc_results_peers_if() = default;

  virtual bool scan_active() = 0;
  // Seconds the running scan has taken.
  virtual int scan_time() = 0;
  // How the scanner last ended abnormally, or what else kept the scan from looking at
  // everything; often empty. When set, the end of a scan does not call it clean.
  virtual std::string exit_status() = 0;
  virtual void pause() = 0;
  virtual void cont() = 0;
  // Ends the running scan by replacing the scanner.
  virtual void restart() = 0;

  // The file actions; each gives the changed result back to the page through add().
  virtual void cure(file_result_t& result) = 0;
  virtual void move(file_result_t& result) = 0;
  virtual void remove(file_result_t& result) = 0;
  virtual sc_action_paths_t take_action_paths() = 0;

  // The Results page.
  virtual void results_add_new(const file_result_t& result, bool select) = 0;
  virtual void set_scanner_scanned(unsigned count) = 0;
  // The scanner page: true brings the mode chooser back.
  virtual void show_modes_panel(bool show) = 0;
  // kind: the journal's event kind.
  virtual void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) = 0;
  // The parent of the page's question; may be null.
  virtual GtkWindow* main_window() = 0;
};

// The scan results page of the scanner window: while a scan runs, the path being
// scanned, the progress, the elapsed time, an animation and Pause, Continue and Stop;
// afterwards a summary, this scan's results (kept in ".sc_results") with a Neutralize
// action, its statistics (kept in ".sc_results_stats") and New scanning, which hands
// the undecided threats to the Results page. Built once on the "Scanner Panel" form.
// GTK thread only.
class sc_results_t {
public:
  // The files default to ".sc_results" and ".sc_results_stats" of the user directory.
  sc_results_t(const glade_xml_t* form, boost::shared_ptr<sc_results_peers_if> peers,
               const std::string& list_file = std::string(), const std::string& stats_file = std::string());

  // The plain text above the progress: the path being scanned.
  void set_status(const std::string& text);
  // true: the scanning layout with animation and timer; false: the idle layout.
  void set_sensitive(bool sensitive);
  // 0 to 1; a running scan never shows more than 98 %.
  void set_progress(double fraction);
  void add(const file_result_t& result, const std::vector<report::entry_t>& entries);
  // Parses the result's report first.
  void add(const file_result_t& result);
  void scanner_finished();
  void scanner_terminated();
  // Rows still waiting for the user's decision.
  int number_of_notifies() const;
  // Writes the statistics at once if a save is waiting.
  void save_now();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
