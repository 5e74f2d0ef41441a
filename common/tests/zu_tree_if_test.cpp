/*
 * Tests the zu_tree_if base through names_t, a minimal subclass whose init_tree builds a store
 * with a string column and a boolean column and adds one view column for each. The fixture opens a
 * tree view from a glade window, and the tests read the view's model, columns and cell renderers
 * back with plain GTK calls. They cover missing store or view, repeated init_tree, emptying on
 * destruction, and reference counting between the object and the view. They also check the column
 * and renderer settings that the add_ helpers make.
 */
#include "common/glib_ptr.h"
#include "common/tests/gui_fixture.h"
#include "common/tests/widget_form.h"
#include "common/zu_tree_if.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The smallest list a window would derive: a name and a flag, one view column each.
class names_t : public zu::zu_tree_if {
public:
  // Passing false leaves the store unset, so a test can see get_store throw and clear do nothing.
  explicit names_t(GtkTreeView* view, bool init = true) : zu_tree_if(view) {
    if (init) init_tree();
  }
  void init_tree() override {
    // A second call keeps the store and columns and only empties the rows, so columns are added
    // once.
    if (store != nullptr) {
      clear();
      return;
    }
    // The store pointer takes the new reference from gtk_tree_store_new, and set_model gives the
    // view its own, so the store lives until both let go.
    store.reset(gtk_tree_store_new(2, G_TYPE_STRING, G_TYPE_BOOLEAN));
    gtk_tree_view_set_model(get_tree(), GTK_TREE_MODEL(store.get()));
    // The second argument makes the column resizable, as the sizing test reads back.
    name_column = add_column("Name", true);
    // Model column 0 feeds this text renderer, which cuts long names at the end.
    name_cell = add_text_attribute(name_column, 0, PANGO_ELLIPSIZE_END);
    flag_column = add_column("Flag", false);
    flag_cell = add_toggle_attribute(flag_column, 1, PANGO_ELLIPSIZE_NONE);
  }
  void add(const char* name) {
    GtkTreeIter row;
    gtk_tree_store_append(get_store(), &row, nullptr);
    gtk_tree_store_set(get_store(), &row, 0, name, 1, TRUE, -1);
  }
  // Counts top-level rows only, which is where add appends.
  int rows() const { return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(get_store()), nullptr); }

  GtkTreeViewColumn* name_column = nullptr;
  GtkTreeViewColumn* flag_column = nullptr;
  GtkCellRenderer* name_cell = nullptr;
  GtkCellRenderer* flag_cell = nullptr;
};

class ZuTreeIf : public zu_test::window_test_t {
protected:
  GtkTreeView* view() { return GTK_TREE_VIEW(open("dir_tree.glade", "tree_window")("tree_view")); }
};

TEST_F(ZuTreeIf, BeforeInitTreeTheStoreIsMissingAndClearIsHarmless) {
  GtkTreeView* tree = view();
  {
    names_t names(tree, false);
    try {
      // get_store must throw rather than return null while no init_tree has run.
      names.get_store();
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find("error: 'store' is null"), std::string::npos) << e.what();
    }
    names.clear();
    EXPECT_EQ(names.get_tree(), tree);
  }  // destroyed without a store: nothing to empty
  // No init_tree ran, so the view never got a model.
  EXPECT_EQ(gtk_tree_view_get_model(tree), nullptr);
}

// Construction with a null view succeeds; the fault shows only when the view is asked for.
TEST_F(ZuTreeIf, MissingViewIsReported) {
  names_t names(nullptr, false);
  EXPECT_THROW(names.get_tree(), std::logic_error);
}

TEST_F(ZuTreeIf, SecondInitTreeEmptiesTheRowsAndAddsNoColumns) {
  names_t names(view());
  names.add("first");
  names.add("second");
  ASSERT_EQ(names.rows(), 2);
  names.init_tree();
  EXPECT_EQ(names.rows(), 0);
  const zu::glist_ptr columns(gtk_tree_view_get_columns(names.get_tree()));
  // Still only the two columns from the first init_tree.
  EXPECT_EQ(g_list_length(columns.get()), 2u);
}

TEST_F(ZuTreeIf, DestructionEmptiesTheStoreButLeavesItWithTheView) {
  GtkTreeView* tree = view();
  {
    names_t names(tree);
    names.add("row");
  }
  // The model stays on the view after the object is gone, and the destructor has emptied its rows.
  GtkTreeModel* model = gtk_tree_view_get_model(tree);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 0);
}

// The store keeps no reference too many: it stays while the object or the view needs
// it, even with the view detached from it, and is finalized once both are gone, in
// either order.
TEST_F(ZuTreeIf, StoreGoesWithTheLastOfTheObjectAndTheView) {
  for (bool view_first : {false, true}) {
    SCOPED_TRACE(view_first ? "view destroyed first" : "object destroyed first");
    zu::gobject_ptr<GtkWidget> view = zu_test::sunk(gtk_tree_view_new());
    std::unique_ptr<names_t> names(new names_t(GTK_TREE_VIEW(view.get())));
    bool finalized = false;
    // The weak reference sets finalized when the store's last reference goes.
    g_object_weak_ref(
        G_OBJECT(names->get_store()), [](gpointer done, GObject*) { *static_cast<bool*>(done) = true; }, &finalized);
    // Detached, as a list loading unseen is, and given back.
    gtk_tree_view_set_model(GTK_TREE_VIEW(view.get()), nullptr);
    // Detaching drops only the view's reference; the object still holds one.
    EXPECT_FALSE(finalized);
    names->add("row");
    gtk_tree_view_set_model(GTK_TREE_VIEW(view.get()), GTK_TREE_MODEL(names->get_store()));
    if (view_first)
      view.reset();
    else
      names.reset();
    // Whichever one is left still holds a reference, so the store survives.
    EXPECT_FALSE(finalized);
    view.reset();
    names.reset();
    EXPECT_TRUE(finalized);
  }
}

TEST_F(ZuTreeIf, OnlyEllipsizedCellsCutTheirText) {
  names_t names(view());
  // A third renderer is packed into the flag column and bound to model column 0, with no
  // ellipsizing.
  GtkCellRenderer* plain = names.add_text_attribute(names.flag_column, 0, PANGO_ELLIPSIZE_NONE);
  PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
  gboolean set = FALSE;
  g_object_get(names.name_cell, "ellipsize", &mode, "ellipsize-set", &set, nullptr);
  EXPECT_EQ(mode, PANGO_ELLIPSIZE_END);
  EXPECT_TRUE(set);
  g_object_get(plain, "ellipsize", &mode, "ellipsize-set", &set, nullptr);
  EXPECT_EQ(mode, PANGO_ELLIPSIZE_NONE);
  // With NONE, ellipsize is never set on the cell, so ellipsize-set stays false.
  EXPECT_FALSE(set);
  // Packed at the start after the cells before it: left to right in call order.
  const zu::glist_ptr cells(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(names.flag_column)));
  ASSERT_EQ(g_list_length(cells.get()), 2u);
  EXPECT_EQ(g_list_nth_data(cells.get(), 0), names.flag_cell);
  EXPECT_EQ(g_list_nth_data(cells.get(), 1), plain);
}

TEST_F(ZuTreeIf, ResizableColumnsGrowOnlyOthersKeepGtkDefaults) {
  names_t names(view());
  EXPECT_EQ(gtk_tree_view_column_get_sizing(names.name_column), GTK_TREE_VIEW_COLUMN_GROW_ONLY);
  EXPECT_TRUE(gtk_tree_view_column_get_resizable(names.name_column));
  // Both columns get grow-only sizing, but only the one added with true is resizable.
  EXPECT_EQ(gtk_tree_view_column_get_sizing(names.flag_column), GTK_TREE_VIEW_COLUMN_GROW_ONLY);
  EXPECT_FALSE(gtk_tree_view_column_get_resizable(names.flag_column));
  EXPECT_STREQ(gtk_tree_view_column_get_title(names.name_column), "Name");
}

TEST_F(ZuTreeIf, AttributesBindTheirPropertyToTheModelColumn) {
  names_t names(view());
  names.add("shown text");
  // Lets pending GTK work run before the cell data is read.
  zu_test::pump();
  GtkTreeIter row;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(names.get_store()), &row));
  // Copies the row's values into the renderer properties bound by the attributes.
  gtk_tree_view_column_cell_set_cell_data(names.name_column, GTK_TREE_MODEL(names.get_store()), &row, FALSE, FALSE);
  gtk_tree_view_column_cell_set_cell_data(names.flag_column, GTK_TREE_MODEL(names.get_store()), &row, FALSE, FALSE);
  gchar* text = nullptr;
  gboolean active = FALSE;
  g_object_get(names.name_cell, "text", &text, nullptr);
  // g_object_get hands back a copy of the string, which gchar_ptr frees.
  const zu::gchar_ptr owned(text);
  g_object_get(names.flag_cell, "active", &active, nullptr);
  EXPECT_STREQ(text, "shown text");
  EXPECT_TRUE(active);
}

}  // namespace
