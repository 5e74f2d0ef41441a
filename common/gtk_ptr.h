#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace zu {

// The GTK counterpart of glib_ptr.h, for the widget side only: a tree path the caller
// owns (gtk_tree_model_get_path, gtk_tree_path_new_from_string).
struct gtk_tree_path_free_deleter {
  void operator()(GtkTreePath* p) const { gtk_tree_path_free(p); }
};

// An event the caller made (gdk_event_new, gdk_event_copy); freeing it drops the
// reference it holds on its window.
struct gdk_event_free_deleter {
  void operator()(GdkEvent* e) const { gdk_event_free(e); }
};

typedef std::unique_ptr<GtkTreePath, gtk_tree_path_free_deleter> tree_path_ptr;
typedef std::unique_ptr<GdkEvent, gdk_event_free_deleter> gdk_event_ptr;

}  // namespace zu
