#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace zu {

// The GTK counterpart of glib_ptr.h, for the widget side only: a tree path the caller
// owns (gtk_tree_model_get_path, gtk_tree_path_new_from_string).
struct gtk_tree_path_free_deleter {
  void operator()(GtkTreePath* p) const { gtk_tree_path_free(p); }
};

// A reference to a row that follows it while rows before it come and go.
struct gtk_tree_row_reference_free_deleter {
  void operator()(GtkTreeRowReference* r) const { gtk_tree_row_reference_free(r); }
};

// An event the caller made (gdk_event_new, gdk_event_copy); freeing it drops the
// reference it holds on its window.
struct gdk_event_free_deleter {
  void operator()(GdkEvent* e) const { gdk_event_free(e); }
};

// The list gtk_tree_selection_get_selected_rows hands over: its links and every path
// in it are the caller's.
struct selected_rows_free_deleter {
  static void free_path(gpointer path) { gtk_tree_path_free(static_cast<GtkTreePath*>(path)); }
  void operator()(GList* rows) const { g_list_free_full(rows, &selected_rows_free_deleter::free_path); }
};

typedef std::unique_ptr<GtkTreePath, gtk_tree_path_free_deleter> tree_path_ptr;
typedef std::unique_ptr<GtkTreeRowReference, gtk_tree_row_reference_free_deleter> row_reference_ptr;
typedef std::unique_ptr<GdkEvent, gdk_event_free_deleter> gdk_event_ptr;
typedef std::unique_ptr<GList, selected_rows_free_deleter> selected_rows_ptr;

// The paths of the view's selected rows, in view order; `model`, when given, receives
// the view's model.
inline selected_rows_ptr selected_rows(GtkTreeView* view, GtkTreeModel** model = nullptr) {
  return selected_rows_ptr(gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(view), model));
}

// The first selected row's path, borrowed from the list; null when nothing is selected.
inline GtkTreePath* first_path(const selected_rows_ptr& rows) {
  return rows ? static_cast<GtkTreePath*>(rows->data) : nullptr;
}

}  // namespace zu
