/*
 * Reads one string cell of a tree-model row into a std::string.
 */
#include "common/tree_cell.h"

#include "common/glib_ptr.h"

#include <gtk/gtk.h>

namespace zu {

std::string tree_cell_text(GtkTreeModel* model, GtkTreeIter* row, int column, bool* is_null) {
  gchar* value = nullptr;
  gtk_tree_model_get(model, row, column, &value, -1);
  // The model hands back a newly allocated copy, and owned frees it on each return path.
  const gchar_ptr owned(value);
  if (is_null != nullptr) *is_null = value == nullptr;
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace zu
