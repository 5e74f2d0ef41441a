#pragma once

#include <string>

typedef struct _GtkTreeModel GtkTreeModel;
typedef struct _GtkTreeIter GtkTreeIter;

namespace zu {

// The text of a string column of a tree model's row; empty for a null cell, which
// is_null (when given) tells apart from an empty text.
std::string tree_cell_text(GtkTreeModel* model, GtkTreeIter* row, int column, bool* is_null = nullptr);

}  // namespace zu
