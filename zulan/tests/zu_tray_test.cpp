/*
 * Tests the tray icon in both of its kinds, the status icon and the plug. It covers the tooltip
 * set from a tray_status_t, the wiring of the Glade menu to tray_actions_t callbacks, the rebuilt
 * pop-up menu used on older GTK, and whether a notification area has embedded the icon. The
 * fixture loads tray_main.glade, points HOME at a temporary folder, and records each callback in
 * calls_. The show and hide callbacks also change the main window's visibility, which the
 * show/hide menu label is read from. TearDown pops the menu down and destroys the window and the
 * menu.
 */
#include "zulan/zu_tray.h"

#include "common/glib_ptr.h"
#include "common/gtk_ptr.h"
#include "common/tests/gui_fixture.h"
#include "common/tests/tray_manager_double.h"
#include "common/zu_error.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"
#include "zulan/zu_session.h"

#include <glade/glade.h>

#include <fstream>

namespace {

std::string tooltip(zu::zu_tray_t& tray) {
  gchar* text = nullptr;
  g_object_get(tray.status_icon(), "tooltip-text", &text, nullptr);
  const zu::gchar_ptr owned(text);
  // The returned string is built before the owned pointer frees the text; an unset tooltip becomes
  // "".
  return text != nullptr ? text : "";
}

class ZuTray : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    form_.reset(glade_xml_new(ZU_TEST_DATA_DIR "/tray_main.glade", nullptr, nullptr));
    ASSERT_NE(nullptr, form_);
    window_ = glade_xml_get_widget(form_.get(), "window1");
    actions_.show = [this] {
      calls_ += "show;";
      gtk_widget_show(window_);
    };
    actions_.hide = [this] {
      calls_ += "hide;";
      gtk_widget_hide(window_);
    };
    actions_.update = [this] { calls_ += "update;"; };
    actions_.guard = [this] { calls_ += "guard;"; };
    // Records whether the autostart entry still exists when quit runs, as 1 or 0, so the exit test
    // can check the order of removal and quitting.
    actions_.quit = [this] {
      calls_ += "quit:" + std::to_string(g_file_test(entry().c_str(), G_FILE_TEST_EXISTS)) + ";";
    };
  }
  void TearDown() override {
    GtkWidget* menu = glade_xml_get_widget(form_.get(), "tray_menu");
    gui_test_t::TearDown();
    gtk_menu_popdown(GTK_MENU(menu));
    gtk_widget_destroy(window_);
    gtk_widget_destroy(menu);
    form_.reset();
  }
  GtkWidget* w(const char* name) { return glade_xml_get_widget(form_.get(), name); }
  std::string entry() const { return home_ / ".config/autostart/ravlo-zu-tray.desktop"; }

  zu_test::temp_dir_t home_;
  // Declared after home_ so the path exists when HOME is set; the guard restores HOME when the
  // fixture ends.
  zu_test::env_guard_t home_guard_{"HOME", home_.path().c_str()};
  zu::gobject_ptr<GladeXML> form_;
  GtkWidget* window_ = nullptr;
  zu::tray_actions_t actions_;
  std::string calls_;
};

TEST_F(ZuTray, UsesTheStatusIconOnThisGtk) {
  zu::zu_tray_t tray;
  ASSERT_NE(nullptr, tray.status_icon());
  // Copies share the same status icon rather than creating a second one.
  zu::zu_tray_t copy(tray);  // a copy drives the same icon
  EXPECT_EQ(tray.status_icon(), copy.status_icon());
}

TEST_F(ZuTray, ShowsTheStateOfTheBases) {
  zu::zu_tray_t tray;
  // A default status has bases_ok false, which gives the out-of-date tooltip.
  zu::tray_status_t status;
  zu::update_tray(tray, status);
  EXPECT_EQ("Virus databases are out of date", tooltip(tray));
  status.bases_ok = true;
  zu::update_tray(tray, status);
  EXPECT_EQ("Ravlo Zulan for Linux", tooltip(tray));
  EXPECT_EQ("", status.get_str());
}

TEST_F(ZuTray, LeftClickTogglesTheMainWindow) {
  zu::zu_tray_t tray;
  zu::connect_tray_menu(form_.get(), tray, actions_);
  // Each activation toggles the window, calling show when it is hidden and hide when it is shown.
  g_signal_emit_by_name(tray.status_icon(), "activate");
  zu_test::pump();
  EXPECT_EQ("show;", calls_);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(window_));
  g_signal_emit_by_name(tray.status_icon(), "activate");
  EXPECT_EQ("show;hide;", calls_);
}

TEST_F(ZuTray, RightClickOffersShowOrHide) {
  zu::zu_tray_t tray;
  zu::connect_tray_menu(form_.get(), tray, actions_);
  gtk_widget_show(window_);
  zu_test::pump();
  // The arguments are button 3 and time 0. The label is chosen from the window's visibility at the
  // moment the menu opens.
  g_signal_emit_by_name(tray.status_icon(), "popup-menu", 3u, 0u);
  zu_test::pump();
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(w("show_hide_menuitem")));
  EXPECT_STREQ("Hide Ravlo\302\256 for Linux", gtk_label_get_text(GTK_LABEL(label)));
  zu_test::screenshot(gtk_widget_get_toplevel(w("tray_menu")), "-menu");
  gtk_menu_popdown(GTK_MENU(w("tray_menu")));
  gtk_widget_hide(window_);
  g_signal_emit_by_name(tray.status_icon(), "popup-menu", 3u, 0u);
  EXPECT_EQ(0, std::string(gtk_label_get_text(GTK_LABEL(label))).rfind("Show ", 0));
}

TEST_F(ZuTray, MenuItemsRunTheirActions) {
  zu::zu_tray_t tray;
  zu::connect_tray_menu(form_.get(), tray, actions_);
  // Wiring hides "Start the file monitor" before anyone opens the menu.
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("guard_menuitem")));
  gtk_menu_item_activate(GTK_MENU_ITEM(w("update_menuitem")));
  EXPECT_EQ("update;", calls_);
  gtk_menu_item_activate(GTK_MENU_ITEM(w("guard_menuitem")));
  EXPECT_EQ("update;guard;", calls_);
  gtk_menu_item_activate(GTK_MENU_ITEM(w("show_hide_menuitem")));
  EXPECT_EQ("update;guard;show;", calls_);
}

TEST_F(ZuTray, ExitRemovesTheAutostartEntryBeforeQuitting) {
  g_mkdir_with_parents((home_ / ".config/autostart").c_str(), 0700);
  std::ofstream(entry()) << "[Desktop Entry]\n";
  zu::zu_tray_t tray;
  zu::connect_tray_menu(form_.get(), tray, actions_);
  // The entry exists before Exit, and quit sees 0, so removal comes first.
  gtk_menu_item_activate(GTK_MENU_ITEM(w("exit_menuitem")));
  EXPECT_EQ("quit:0;", calls_);
}

// The items' labels of a menu, separators as "-".
std::vector<std::string> labels(GtkWidget* menu) {
  std::vector<std::string> result;
  const zu::glist_ptr items(gtk_container_get_children(GTK_CONTAINER(menu)));
  for (GList* i = items.get(); i != nullptr; i = i->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(i->data));
    // Children that are not labels, such as a separator, are listed as "-".
    result.push_back(child != nullptr && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "-");
  }
  return result;
}

TEST_F(ZuTray, OldGtkMenuIsRebuiltWithTheCurrentText) {
  zu::zu_tray_t tray;
  zu::connect_tray_menu(form_.get(), tray, actions_);
  // This menu is built fresh on each call, without the guard item, with the show/hide text taken
  // from the window's current state. Index 0 is Update, 1 is Show or Hide, and 3 is Exit.
  GtkWidget* menu = zu::tray_popup_factory_menu(3, 0);
  zu_test::pump();
  EXPECT_EQ((std::vector<std::string>{"Update", "Show Ravlo\302\256 for Linux", "-", "Exit"}), labels(menu));
  zu_test::screenshot(gtk_widget_get_toplevel(menu), "-menu");
  zu::glist_ptr items(gtk_container_get_children(GTK_CONTAINER(menu)));
  gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items.get(), 1)));
  gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items.get(), 0)));
  EXPECT_EQ("show;update;", calls_);
  gtk_menu_popdown(GTK_MENU(menu));
  menu = zu::tray_popup_factory_menu(3, 0);
  // After the show action ran, the rebuilt menu offers Hide.
  EXPECT_EQ("Hide Ravlo\302\256 for Linux", labels(menu)[1]);
  items.reset(gtk_container_get_children(GTK_CONTAINER(menu)));
  gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items.get(), 3)));
  EXPECT_EQ("show;update;quit:0;", calls_);
  gtk_menu_popdown(GTK_MENU(menu));
}

// Sends a button event of the given kind to the plug's event box, as X would.
gboolean click(GtkWidget* events, GdkEventType type, guint button) {
  // The widget needs a GdkWindow before an event can be made on it.
  if (events->window == nullptr) gtk_widget_realize(events);
  const zu::gdk_event_ptr event = zu_test::event_on(events, type);
  event->button.button = button;
  event->button.send_event = TRUE;
  gboolean handled = FALSE;
  g_signal_emit_by_name(events, type == GDK_BUTTON_PRESS ? "button-press-event" : "button-release-event",
                        &event->button, &handled);
  return handled;
}

TEST_F(ZuTray, PlugTakesOnlyItsOwnButtons) {
  // A plug tray has no status icon; input reaches it through the plug's event box instead.
  zu::zu_tray_t tray(zu::zu_tray_t::plug_icon);
  ASSERT_EQ(nullptr, tray.status_icon());
  GtkWidget* events = tray.plug_events();
  ASSERT_NE(nullptr, events);
  zu::connect_tray_menu(form_.get(), tray, actions_);
  zu::tray_status_t status;
  zu::update_tray(tray, status);                    // the warning picture and tooltip on the plug
  // Presses of other buttons and the release of button 1 return handled with no action. A button 1
  // press toggles the window and a button 3 release opens the menu, and both of those return
  // FALSE.
  EXPECT_TRUE(click(events, GDK_BUTTON_PRESS, 2));  // other buttons stop there
  EXPECT_TRUE(click(events, GDK_BUTTON_RELEASE, 1));
  EXPECT_EQ("", calls_);
  EXPECT_FALSE(click(events, GDK_BUTTON_PRESS, 1));  // button 1 toggles the window
  EXPECT_EQ("show;", calls_);
  EXPECT_FALSE(click(events, GDK_BUTTON_RELEASE, 3));  // button 3 opens the menu
  zu_test::pump();
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(w("show_hide_menuitem")));
  EXPECT_STREQ("Hide Ravlo\302\256 for Linux", gtk_label_get_text(GTK_LABEL(label)));
}

// Closing the main window hides it only when the icon can bring it back, so both
// kinds of icon tell whether a notification area took them.
TEST_F(ZuTray, TellsWhetherANotificationAreaShowsIt) {
  const struct {
    const char* name;
    zu::zu_tray_t::backend_t backend;
  } rows[] = {{"StatusIcon", zu::zu_tray_t::automatic}, {"Plug", zu::zu_tray_t::plug_icon}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    zu::zu_tray_t tray(row.backend);
    // Before any notification area exists, neither kind reports being embedded.
    zu_test::pump();
    EXPECT_FALSE(tray.embedded());
    // The double acts as a notification area; wait_for keeps processing its events until the tray
    // reports being embedded.
    zu_test::tray_manager_double_t area;
    EXPECT_TRUE(zu_test::wait_for([&] {
      area.process();
      return tray.embedded();
    }));
  }
}

TEST_F(ZuTray, MissingMenuWidgetIsNamed) {
  const zu::gobject_ptr<GladeXML> form(
      glade_xml_new(ZU_TEST_DATA_DIR "/tray_main_without_menu.glade", nullptr, nullptr));
  ASSERT_NE(nullptr, form);
  zu::zu_tray_t tray;
  try {
    // Wiring a form that has no tray_menu throws, naming the missing widget in the exact message.
    zu::connect_tray_menu(form.get(), tray, actions_);
    ADD_FAILURE() << "wired without a menu";
  } catch (zu::zu_error_t const& e) {
    EXPECT_STREQ("widget tray_menu not found", e.what());
  }
  // This form is not the fixture's, so its own toplevel widgets are destroyed here.
  gtk_widget_destroy(glade_xml_get_widget(form.get(), "window1"));
  gtk_widget_destroy(glade_xml_get_widget(form.get(), "other_menu"));
}

}  // namespace
