#pragma once

#include "common/path_selector.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

typedef struct _GtkTreeView GtkTreeView;

namespace zu {

// A file-system tree with a check box on every row over a GtkTreeView: roots added by
// the caller, a directory's entries read when its row is expanded, the checked paths
// kept as a path set, rows above a checked path marked inconsistent. Copies share one
// tree. GTK thread only.
class dir_tree_t {
public:
  typedef path_selector_templ<std::vector> selection_t;
  typedef boost::signals2::signal<void(const selection_t&)> changed_signal_t;
  typedef boost::signals2::signal<void()> popup_signal_t;

  explicit dir_tree_t(GtkTreeView* view);

  // A path that names nothing adds no row and emits nothing. Fixed roots are never
  // removed by remove_selected().
  void add_root_path(const std::string& path, const std::string& label, bool fixed);
  // Removable roots labelled with their paths, each as add_root_path adds it, but with
  // one pass over the rows and one emission at the end: many roots take time in
  // proportion to their number.
  void add_root_paths(const std::vector<std::string>& paths);
  // Applies to later expansions.
  void set_show_hidden(bool show);
  // While false, no row can be checked or unchecked.
  void set_sensitive(bool sensitive);
  const std::vector<std::string>& get_selected() const;
  void select(const selection_t& selection);
  void collapse_all();
  // Removes the selected top-level row unless it is fixed; gives its path, or "" when
  // nothing was removed.
  std::string remove_selected();

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  // Emitted with the selection whenever it may have changed.
  changed_signal_t& changed_signal;
  // Emitted when mouse button 3 is released over the view.
  popup_signal_t& popup_signal;
};

}  // namespace zu
