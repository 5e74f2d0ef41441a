/*
 * Tests zu_menu_items_t, which connects handlers to GTK menu items and runs them when an item is
 * activated. Several handlers on one item each run once per activation, in the order they were
 * added. An exception from a handler is logged at alert under menu/activate and ends that
 * activation. Destroying the object disconnects every item it touched. The fixture builds one menu
 * with two items, so each test can activate them directly.
 */
#include "common/zu_menu_items.h"
#include "common/zu_error.h"
#include "common/tests/gui_fixture.h"
#include "common/tests/log_capture.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ZuMenuItems : public zu_test::gui_test_t {
protected:
  // Items appended to the menu shell belong to it, so destroying the menu in TearDown destroys
  // them as well.
  void SetUp() override {
    gui_test_t::SetUp();
    menu_ = zu_test::sunk(gtk_menu_new());
    for (auto& item : items_) {
      item = gtk_menu_item_new_with_label("item");
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item);
    }
  }
  void TearDown() override {
    gui_test_t::TearDown();
    gtk_widget_destroy(menu_.get());
    menu_.reset();
  }
  GtkMenuItem* item(int i) { return GTK_MENU_ITEM(items_[i]); }

  zu::gobject_ptr<GtkWidget> menu_;
  // The item pointers are borrowed; the menu owns the widgets.
  GtkWidget* items_[2] = {};
};

TEST_F(ZuMenuItems, HandlerRunsOncePerActivation) {
  std::vector<std::string> runs;
  zu::zu_menu_items_t menu;
  menu.add_handler(item(0), [&] { runs.push_back("first"); });
  menu.add_handler(item(1), [&] { runs.push_back("other"); });
  gtk_menu_item_activate(item(0));
  EXPECT_EQ(runs, (std::vector<std::string>{"first"}));
  gtk_menu_item_activate(item(1));
  gtk_menu_item_activate(item(0));
  EXPECT_EQ(runs, (std::vector<std::string>{"first", "other", "first"}));
}

// Each add_handler on the same item adds one more handler, and a single activation runs each of
// them once.
TEST_F(ZuMenuItems, SecondHandlerOfOneItemDoesNotRepeatTheFirst) {
  std::vector<std::string> runs;
  zu::zu_menu_items_t menu;
  menu.add_handler(item(0), [&] { runs.push_back("a"); });
  menu.add_handler(item(0), [&] { runs.push_back("b"); });
  menu.add_handler(item(0), [&] { runs.push_back("c"); });
  gtk_menu_item_activate(item(0));
  EXPECT_EQ(runs, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ZuMenuItems, ThrowingHandlerIsLoggedAndMenuStaysUsable) {
  zu_test::log_capture_t log(zu::level_alert);
  int later = 0;
  int throws = 0;
  zu::zu_menu_items_t menu;
  menu.add_handler(item(0), [&] {
    ++throws;
    throw zu::zu_error_t("", "cannot remove the selected path");
  });
  menu.add_handler(item(0), [&] { ++later; });
  gtk_menu_item_activate(item(0));
  gtk_menu_item_activate(item(0));
  EXPECT_EQ(throws, 2);
  // The exception ends that activation: the handlers after it do not run.
  EXPECT_EQ(later, 0);
  // Each activation logs the error once, so two activations give two lines.
  EXPECT_EQ(log.count("alert menu/activate: cannot remove the selected path"), 2u);
}

// Once the owner is gone, activating an item runs nothing, so no handler reaches captures from a
// destroyed object.
TEST_F(ZuMenuItems, DestroyingDisconnectsEveryItem) {
  int runs = 0;
  auto menu = std::make_unique<zu::zu_menu_items_t>();
  menu->add_handler(item(0), [&] { ++runs; });
  menu->add_handler(item(1), [&] { ++runs; });
  menu.reset();
  gtk_menu_item_activate(item(0));
  gtk_menu_item_activate(item(1));
  EXPECT_EQ(runs, 0);
}

}  // namespace
