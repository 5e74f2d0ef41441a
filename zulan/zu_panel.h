#pragma once

#include <memory>
#include <string>

namespace zu {

class glade_xml_t;

// The status panel: the main window's home page with one area per component
// (scanner, quarantine, updater, results), each a badge, a status line and a
// button leading to the component, and the main window's status bar. It refreshes
// itself every 10 seconds while the main window is visible and on exposure, at
// most once a second. Built once on the main form; GTK thread only.
class zu_panel_t {
public:
  // Throws zu_error_t when the form lacks one of the panel's widgets.
  explicit zu_panel_t(const glade_xml_t& form);
  ~zu_panel_t();
  zu_panel_t(const zu_panel_t&) = delete;
  zu_panel_t& operator=(const zu_panel_t&) = delete;

  // Refreshes every area now; an area that fails is logged and skipped.
  void update();
  // Shows the text alone in the status bar, line breaks turned into blanks.
  void set_status_text(const std::string& text);

  class impl_t;

private:
  std::unique_ptr<impl_t> impl_;
};

// Built on the main object's form at the first call; refuses re-entry from its own
// construction with switcher_except_t.
zu_panel_t* zu_panel();

}  // namespace zu
