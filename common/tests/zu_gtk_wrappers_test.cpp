/*
 * Tests the zu_gtk wrappers for GTK widget properties on live widgets from the GUI fixture. The
 * first test sets a menu item's label and toggles sensitivity and visibility, checking each
 * wrapper against GTK's own getters. The second passes a null pointer, a tree store cast to a
 * widget and a button cast to a menu item. It expects false results and the GLib critical messages
 * that GTK's type checks raise, captured in order.
 */
#include "common/zu_gtk_wrappers.h"
#include "common/glib_ptr.h"
#include "common/tests/gui_fixture.h"

#include <gtk/gtk.h>

#include <string>

namespace {

class ZuGtkWrappers : public zu_test::gui_test_t {};

TEST_F(ZuGtkWrappers, ReadAndSetProperties) {
  const zu::gobject_ptr<GtkWidget> held = zu_test::sunk(gtk_menu_item_new_with_label("old"));
  GtkWidget* item = held.get();
  zu_gtk_menu_item_set_label(GTK_MENU_ITEM(item), "Pause scanning");
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))))), "Pause scanning");

  EXPECT_TRUE(zu_gtk_widget_get_sensitive(item));
  gtk_widget_set_sensitive(item, FALSE);
  EXPECT_FALSE(zu_gtk_widget_get_sensitive(item));

  // A newly made widget is not shown, so visibility reads false until the wrapper sets it.
  EXPECT_FALSE(zu_gtk_widget_get_visibility(item));
  zu_gtk_widget_set_visibility(item, true);
  EXPECT_TRUE(zu_gtk_widget_get_visibility(item));
  zu_gtk_widget_set_visibility(item, false);
  EXPECT_FALSE(zu_gtk_widget_get_visibility(item));
  gtk_widget_destroy(item);
}

TEST_F(ZuGtkWrappers, WrongObjectsGiveFalseAndGLibsComplaint) {
  const zu::gobject_ptr<GtkWidget> button = zu_test::sunk(gtk_button_new());
  const zu::gobject_ptr<GtkTreeStore> store(gtk_tree_store_new(1, G_TYPE_STRING));
  zu_test::glib_messages_t messages;
  EXPECT_FALSE(zu_gtk_widget_get_sensitive(nullptr));
  EXPECT_FALSE(zu_gtk_widget_get_visibility(reinterpret_cast<GtkWidget*>(store.get())));
  zu_gtk_menu_item_set_label(reinterpret_cast<GtkMenuItem*>(button.get()), "x");
  // Each of the three bad calls adds one message. Only the first, from the null widget, and the
  // last, from the button, are checked by text.
  ASSERT_EQ(messages.messages().size(), 3u);
  EXPECT_NE(messages.messages()[0].find("GTK_IS_WIDGET (widget)"), std::string::npos);
  EXPECT_NE(messages.messages()[2].find("GTK_IS_MENU_ITEM (menu_item)"), std::string::npos);
}

}  // namespace
