#pragma once

#include "common/quarantine_model.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

typedef struct _GtkTreeView GtkTreeView;
typedef struct _GtkMenu GtkMenu;

namespace zu {

// The Quarantine page's tree: one top row per stored entry with its archive members as
// child rows; only top rows can be selected. The right button over a top row pops up
// the page's menu. GTK thread only.
class quarantine_gtk_t {
public:
  enum column_t {
    file_picture_column,
    name_column,
    status_picture_column,
    status_column,
    original_column,
    size_text_column,
    size_column,
    time_column,
    column_count
  };

  // Both must be given; they belong to the page's interface.
  quarantine_gtk_t(GtkTreeView* view, GtkMenu* menu);

  void clear();
  // Adds one entry as a top row with its member rows, then selects the first row. An
  // entry whose information file was refused says so in its status.
  void add(const qu_file_t::qu_file_status_t& status, bool damaged = false);
  // The stored names of the selected rows, in tree order.
  std::vector<std::string> get_selected() const;

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  // True when at least one row is selected, after every change of the selection.
  boost::signals2::signal<void(bool)>& selection_signal;
};

// The status text of a report entry as the tree shows it: the message without '-' and
// '!', trimmed and translated, a blank and the rest.
std::string entry_status_text(const std::string& message, const std::string& rest);

}  // namespace zu
