/*
 * Checks that tree_cell_text reads a string column of a GTK list store and reports, through its
 * last argument, whether the cell held no string at all. Three rows hold a null, an empty string
 * and a text, and the results are compared for each.
 */
#include "common/tree_cell.h"

#include "common/glib_ptr.h"
#include "common/tests/gui_fixture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

class TreeCell : public zu_test::gui_test_t {};

// A null cell and an empty text read the same, and only is_null tells them apart.
TEST_F(TreeCell, TellsANullCellFromAnEmptyText) {
  zu::gobject_ptr<GtkListStore> store(gtk_list_store_new(1, G_TYPE_STRING));
  GtkTreeIter null_row, empty_row, text_row;
  // Passing nullptr stores a null string in the column, which differs from the "" stored in the
  // next row.
  gtk_list_store_insert_with_values(store.get(), &null_row, -1, 0, nullptr, -1);
  gtk_list_store_insert_with_values(store.get(), &empty_row, -1, 0, "", -1);
  gtk_list_store_insert_with_values(store.get(), &text_row, -1, 0, "name", -1);
  GtkTreeModel* model = GTK_TREE_MODEL(store.get());

  // The same flag is reused for all three calls, so each call must set it both ways and not only
  // raise it.
  bool is_null = false;
  EXPECT_EQ(zu::tree_cell_text(model, &null_row, 0, &is_null), "");
  EXPECT_TRUE(is_null);
  EXPECT_EQ(zu::tree_cell_text(model, &empty_row, 0, &is_null), "");
  EXPECT_FALSE(is_null);
  EXPECT_EQ(zu::tree_cell_text(model, &text_row, 0, &is_null), "name");
  EXPECT_FALSE(is_null);
}

}  // namespace
