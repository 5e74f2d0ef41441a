#pragma once

#include "common/path_selector.h"
#include "scanner/scan_mode.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <vector>

namespace zu {

class glade_xml_t;

// The scanner page's list of scan modes over its tree view "modes_treeview":
// the built-in "Full scan" and "Custom scan" first, then the user's modes,
// which are kept in the state file ".mode_chooser" of the user directory.
// Choosing a row announces the mode's paths. GTK thread only.
class mode_chooser_t {
public:
  typedef boost::signals2::signal<void(const path_selector_templ<std::vector>& paths, bool editable,
                                       const scan_mode_t* mode)>
      mode_changed_signal_t;

  explicit mode_chooser_t(const glade_xml_t* xml);

  void add_mode(scan_mode_ptr mode);
  // Built-in modes stay; the last mode of the list is chosen afterwards.
  void remove_mode(scan_mode_ptr mode);
  // Null while no row is selected.
  scan_mode_ptr selected() const;
  // The chosen mode's paths become these when the mode is editable.
  void change_current(const path_selector_templ<std::vector>& paths);

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  mode_changed_signal_t& mode_changed_signal;
};

}  // namespace zu
