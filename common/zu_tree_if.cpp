/*
 * Wraps a tree view and the store that a derived class creates, and offers the steps that build
 * the view's columns. add_column appends a titled column to the view. add_attribute packs a
 * renderer into a column and binds one renderer property to one model column, and the typed
 * helpers each supply a new renderer and the property it shows.
 */
#include "common/zu_tree_if.h"

#include "common/zu_check_ptr.h"

#include <gtk/gtk.h>

namespace zu {

zu_tree_if::zu_tree_if(GtkTreeView* view) : tree(view) {}

zu_tree_if::~zu_tree_if() {
  // Rows are removed while this object still holds its reference, because the view may keep the
  // store alive after this object is gone.
  if (store) gtk_tree_store_clear(store.get());
}

void zu_tree_if::clear() {
  if (store) gtk_tree_store_clear(store.get());
}

GtkTreeStore* zu_tree_if::get_store() const { return zu_utils::check_ptr(store.get(), __LINE__, __FILE__, "store"); }

GtkTreeView* zu_tree_if::get_tree() const { return zu_utils::check_ptr(tree, __LINE__, __FILE__, "tree"); }

GtkTreeViewColumn* zu_tree_if::add_column(const char* title, bool resizable) {
  GtkTreeViewColumn* column = gtk_tree_view_column_new();
  // The view takes the new column's floating reference, so the returned pointer belongs to the
  // view and must not be unreferenced by the caller.
  gtk_tree_view_append_column(get_tree(), column);
  gtk_tree_view_column_set_title(column, title);
  if (resizable) {
    // Grow-only sizing lets the width increase as wider rows arrive but never shrink back on its
    // own.
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_GROW_ONLY);
    gtk_tree_view_column_set_resizable(column, TRUE);
  }
  return column;
}

GtkCellRenderer* zu_tree_if::add_attribute(GtkTreeViewColumn* column, GtkCellRenderer* renderer, int model_column,
                                           const char* property, PangoEllipsizeMode mode) {
  if (mode != PANGO_ELLIPSIZE_NONE) {
    // Setting "ellipsize-set" is what makes the renderer apply the mode, and packing with expand
    // TRUE gives this renderer the column's spare width to cut text into.
    g_object_set(renderer, "ellipsize-set", TRUE, "ellipsize", mode, nullptr);
    gtk_tree_view_column_pack_start(column, renderer, TRUE);
  } else {
    gtk_tree_view_column_pack_start(column, renderer, FALSE);
  }
  // The model column's type has to suit the property: strings for "text" and "markup", a pixbuf
  // for "pixbuf", a boolean for "active".
  gtk_tree_view_column_add_attribute(column, renderer, property, model_column);
  return renderer;
}

GtkCellRenderer* zu_tree_if::add_text_attribute(GtkTreeViewColumn* column, int model_column, PangoEllipsizeMode mode) {
  return add_attribute(column, gtk_cell_renderer_text_new(), model_column, "text", mode);
}

GtkCellRenderer* zu_tree_if::add_markup_attribute(GtkTreeViewColumn* column, int model_column,
                                                  PangoEllipsizeMode mode) {
  return add_attribute(column, gtk_cell_renderer_text_new(), model_column, "markup", mode);
}

GtkCellRenderer* zu_tree_if::add_pixbuf_attribute(GtkTreeViewColumn* column, int model_column,
                                                  PangoEllipsizeMode mode) {
  return add_attribute(column, gtk_cell_renderer_pixbuf_new(), model_column, "pixbuf", mode);
}

GtkCellRenderer* zu_tree_if::add_toggle_attribute(GtkTreeViewColumn* column, int model_column,
                                                  PangoEllipsizeMode mode) {
  return add_attribute(column, gtk_cell_renderer_toggle_new(), model_column, "active", mode);
}

}  // namespace zu
