#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace zu {

class file_result_t;

// The list of file results shown by both result pages: one top-level row per result,
// its archive members below it, and the rows kept across runs in a list file (read
// through result_list_reader_t). A row whose result has no action word yet is pending:
// its Action cell is empty, it waits for the user's decision and it is the only kind of
// top-level row that can be selected. GTK thread only.
class results_treeview_t {
public:
  typedef boost::signals2::signal<void(bool)> selection_signal_t;

  // `menu` (may be null) pops up on a right click over a selected row. Loads the list
  // file; a damaged one is logged and keeps the rows read before the damage.
  results_treeview_t(GtkWidget* tree, GtkWidget* menu, const std::string& path);
  ~results_treeview_t();
  results_treeview_t(const results_treeview_t&) = delete;
  results_treeview_t& operator=(const results_treeview_t&) = delete;

  // A new row at the top; with `select` the first pending row is selected.
  void add_new(const file_result_t& result, bool select);
  // Updates the Action cell of the row with the result's path, or adds a row at the
  // bottom when there is none.
  void add(const file_result_t& result);
  void clear_actions();
  void clear();

  int number_of_notifies() const;
  // Pending rows and rows whose action is "error" or "contains an error", top to bottom.
  std::vector<file_result_t> get_notifies() const;
  std::vector<file_result_t> get_selected() const;

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  // Fired on every change of the selection: whether any row is selected.
  selection_signal_t& selection_signal;
};

// The text of an action word as the lists show it: every '-' and '!' removed, blanks
// trimmed at both ends.
std::string clean_action_word(const std::string& word);

}  // namespace zu
