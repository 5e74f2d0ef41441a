#pragma once

#include "common/widget.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

typedef struct _GtkTreeView GtkTreeView;

namespace zu {

class settings_peers_if;

// An editable one-column list of paths over a tree view: rows come from the directory
// chooser, in-place edits and files dropped from a file manager, and go with the
// Remove action or the Delete key; paths are chosen through the window's peers. Its value is the non-empty rows in order. Signals
// fire only for the user's changes. GTK thread only.
class list_editor_t {
public:
  typedef boost::signals2::signal<void(list_editor_t*)> menu_signal_t;
  typedef boost::signals2::signal<void()> signal_t;

  list_editor_t(GtkTreeView* view, boost::shared_ptr<settings_peers_if> peers);
  ~list_editor_t();
  list_editor_t(const list_editor_t&) = delete;
  list_editor_t& operator=(const list_editor_t&) = delete;

  void set_list(const std::vector<std::string>& paths);
  std::vector<std::string> get_list() const;
  void add();
  void choose();
  void remove();
  int number_of_selected() const;

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  // The right mouse button was released over the list.
  menu_signal_t& menu_signal;
  signal_t& changed_signal;
  signal_t& selection_changed_signal;
};

template <>
std::vector<std::string> widget_t<list_editor_t, std::vector<std::string>>::get_value() const;
template <>
void widget_t<list_editor_t, std::vector<std::string>>::set_value(const std::vector<std::string>& value);
template <>
void widget_t<list_editor_t, std::vector<std::string>>::connect_signals();

}  // namespace zu
