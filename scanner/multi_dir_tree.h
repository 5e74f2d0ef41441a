#pragma once

#include "common/path_selector.h"
#include "common/widget.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

typedef struct _GtkTreeView GtkTreeView;

namespace zu {

// Several top-level directories in one checkbox tree: a fixed root for each entry of
// the live-system folder ("/win", else "/" alone), never removed or stored, and the roots the
// user added by command or by dropping files and folders, kept in order of addition
// in the state file ".multi_tree" of the user directory. The checked paths are what it
// yields. Every instance reads and writes the same file. GTK thread only.
class multi_dir_tree_t {
public:
  typedef path_selector_templ<std::vector> selection_t;
  typedef boost::signals2::signal<void(const selection_t&)> changed_signal_t;
  typedef boost::signals2::signal<void()> popup_signal_t;

  // `fixed_roots` names the folder whose entries become fixed roots; when it is missing
  // the one fixed root is "/".
  explicit multi_dir_tree_t(GtkTreeView* view, const std::string& fixed_roots = "/win");

  // A removable root labelled with its full path, unchecked; stored even when the
  // path names nothing now.
  void add_path(const std::string& path);
  // Removes the selected row when it is an added root.
  void remove_selected();
  // Checks exactly these paths; while `sensitive` is false the user cannot change them.
  void select(const selection_t& paths, bool sensitive);
  std::vector<std::string> get_pathes() const;
  bool row_selected() const;
  void collapse_all();
  void set_show_hidden(bool show);
  // The roots the user added, in order of addition.
  std::vector<std::string> added_roots() const;

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  // Fired whenever the checked paths or the rows change.
  changed_signal_t& changed_signal;
  // Fired when the right mouse button is released over the view.
  popup_signal_t& popup_signal;
};

// The schedule page's wrapper: the value is the checked paths; setting it checks exactly
// those and leaves the check boxes changeable.
template <>
std::vector<std::string> widget_t<multi_dir_tree_t, std::vector<std::string>>::get_value() const;
template <>
void widget_t<multi_dir_tree_t, std::vector<std::string>>::set_value(const std::vector<std::string>& value);
template <>
void widget_t<multi_dir_tree_t, std::vector<std::string>>::connect_signals();

// The local paths of a dropped URI list: file URIs decoded, the desktop's computer and
// home folders mapped, paths under another dropped one left out. A path that would not
// stay one line (a decoded line break) is refused.
multi_dir_tree_t::selection_t dropped_paths(const std::vector<std::string>& uris);

}  // namespace zu
