#pragma once

#include "common/notify_id.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace zu {

class glade_xml_t;

// What the scanner page asks of the rest of the panel: the scan results page, the
// scanner front-end and the journal. The panel's own forwards to its accessors; tests
// give their own. GTK thread only.
class sc_panel_peers_if {
public:
  virtual ~sc_panel_peers_if() = default;

  // Builds the scan results page when it does not exist yet.
  virtual void make_results_page() = 0;
  // Rows of the scan results page still waiting for a decision.
  virtual int number_of_notifies() = 0;
  virtual void scan(const std::vector<std::string>& paths, bool automatic, bool root) = 0;
  // Lets the scanner run (and so starts its child).
  virtual void cont() = 0;
  // kind: the journal's event kind.
  virtual void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) = 0;
  // The parent of the page's dialogs; may be null.
  virtual GtkWindow* main_window() = 0;
};

// The scanner page of the main window, on the "Scanner Panel" form: the modes panel
// (scan modes, the multi-root folder tree with its pop-up menu, the action mode and
// Start) and, in the same place, the scan results panel. Every construction starts in
// manual mode. Built once and kept for the program's life. GTK thread only.
class sc_panel_t {
public:
  // `fixed_roots`: the folder whose entries the tree shows as fixed roots.
  sc_panel_t(const glade_xml_t* xml, boost::shared_ptr<sc_panel_peers_if> peers,
             const std::string& fixed_roots = "/win");
  ~sc_panel_t();
  sc_panel_t(const sc_panel_t&) = delete;
  sc_panel_t& operator=(const sc_panel_t&) = delete;

  // true: the modes panel; false: the results panel.
  void show_modes_panel(bool show);

  class impl;

private:
  std::unique_ptr<impl> impl_;
};

}  // namespace zu
