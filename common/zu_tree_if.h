#pragma once

#include "common/glib_ptr.h"

#include <pango/pango-layout.h>

typedef struct _GtkTreeView GtkTreeView;
typedef struct _GtkTreeStore GtkTreeStore;
typedef struct _GtkTreeViewColumn GtkTreeViewColumn;
typedef struct _GtkCellRenderer GtkCellRenderer;

namespace zu {

// The base of the panel's list and tree views: the view given at construction and the
// tree store a derived class makes in its init_tree(), with the steps that build view
// columns. The view belongs to its window. The store's creation reference is this
// object's, so the store lives while the view is detached from it (a list loading
// unseen) and goes with the last of this object and the view; the destructor empties
// it, since the view may outlive its rows' owner. Derived constructors call init_tree()
// themselves. GTK thread only.
class zu_tree_if {
public:
  explicit zu_tree_if(GtkTreeView* tree);
  virtual ~zu_tree_if();
  zu_tree_if(const zu_tree_if&) = delete;
  zu_tree_if& operator=(const zu_tree_if&) = delete;

  // Makes the store, sets it as the view's model and builds the columns; when the store
  // already exists, only clears it.
  virtual void init_tree() = 0;
  // Removes every row; nothing while there is no store.
  virtual void clear();

  // Both throw the check_ptr error while the pointer is null.
  GtkTreeStore* get_store() const;
  GtkTreeView* get_tree() const;

  // Appends a column titled with the (already translated) text; resizable makes it
  // grow-only and user-resizable, otherwise GTK's defaults stay.
  GtkTreeViewColumn* add_column(const char* title, bool resizable);
  // Packs the renderer at the start of the column (expanding and ellipsizing unless the
  // mode is PANGO_ELLIPSIZE_NONE) and binds its property to the model column.
  GtkCellRenderer* add_attribute(GtkTreeViewColumn* column, GtkCellRenderer* renderer, int model_column,
                                 const char* property, PangoEllipsizeMode mode);
  GtkCellRenderer* add_text_attribute(GtkTreeViewColumn* column, int model_column, PangoEllipsizeMode mode);
  GtkCellRenderer* add_markup_attribute(GtkTreeViewColumn* column, int model_column, PangoEllipsizeMode mode);
  GtkCellRenderer* add_pixbuf_attribute(GtkTreeViewColumn* column, int model_column, PangoEllipsizeMode mode);
  GtkCellRenderer* add_toggle_attribute(GtkTreeViewColumn* column, int model_column, PangoEllipsizeMode mode);

protected:
  GtkTreeView* tree;
  gobject_ptr<GtkTreeStore> store;
};

}  // namespace zu
