// The main window built from our interface file, driven through its handlers.
#include "common/glib_ptr.h"
#include "common/storable_map.h"
#include "common/tests/log_capture.h"
#include "common/zu_conf.h"
#include "common/zu_pictures.h"
#include "common/zu_translate.h"
#include "common/zu_values.h"
#include "ravlo_config.h"
#include "test_support/monitor_double.h"
#include "test_support/temp_dir.h"
#include "zulan/guard_api.h"
#include "zulan/hq_mode.h"
#include "zulan/main_handlers.h"
#include "zulan/tests/core_fixture.h"
#include "zulan/zu_panel.h"

#include <boost/make_shared.hpp>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>

using zu_test::pump;
using zu_test::recorded;
using zu_test::wait_for;

namespace {

// Fixture for the main window tests. Each test starts with window1 shown and the main page
// switched on, so every test begins from the control panel page with the toggle for that page
// selected.
class MainWindow : public zu_test::core_test_t {
protected:
  // The base SetUp must run first, since window1 is only shown after it. pump() then runs the GTK
  // work queued by show and switch, so visibility is settled before a test reads it.
  void SetUp() override {
    zu_test::core_test_t::SetUp();
    gtk_widget_show(w("window1"));
    zu::zu_main()->switch_on_main();
    pump();
  }

  bool visible(GtkWidget* widget) { return GTK_WIDGET_VISIBLE(widget); }
  bool visible(const char* name) { return visible(w(name)); }
  // Dereferences what the component registry returns without a check, so only names the registry
  // knows may be passed here.
  GtkWidget* main_widget(const char* component) { return zu::zu_main()->component(component)->get_main_widget(); }
  std::string label(const char* name) { return gtk_label_get_text(GTK_LABEL(w(name))); }

  // Pumps after the click, so whatever the handlers queued has run by the time the caller checks
  // widgets.
  void click(const char* name) {
    gtk_button_clicked(GTK_BUTTON(w(name)));
    pump();
  }

  // Lists the active page toggles in a fixed order. The tests compare the result with a one-name
  // vector, which checks both which toggle is on and that it is the only one.
  std::vector<const char*> active_toggles() {
    std::vector<const char*> active;
    for (const char* name : {"togglebutton1", "togglebutton3", "togglebutton5", "togglebutton6"})
      if (zu::zu_button_get_active(name)) active.push_back(name);
    return active;
  }

  // A file monitor whose user process runs, in `dir`, and the stored wish to be asked
  // before quitting: quit then shows its dialog. The test clears the socket setting.
  std::unique_ptr<zu_test::monitor_double_t> monitor_asking_before_quit(const zu_test::temp_dir_t& dir) {
    // The socket lives inside the test's temporary folder, so it disappears with the folder and
    // does not collide with another run.
    const std::string socket = dir.path() + "/task.sock";
    std::unique_ptr<zu_test::monitor_double_t> monitor(new zu_test::monitor_double_t({socket}));
    monitor->answer("status", zu_test::monitor_double_t::reply("success", "0"));
    // The guard configuration names the socket with the "local:" scheme. The tests that use this
    // clear the setting again at their end.
    zu::zu_main()->guard_conf()->socket = "local:" + socket;
    // The folder for the stored conditions is created first. A mkdir on an existing folder fails
    // harmlessly and its result is ignored.
    mkdir(zu::values::ravlo_dir().c_str(), 0755);
    zu::conditions().data()["ConfirmQuit"] = "1";
    // The caller owns the double and keeps it answering "status" until the test returns.
    return monitor;
  }

  // Writes the given Unix time as the bases' timestamp file, creating both folders first. The
  // stream is a temporary, so the file is written and closed by the end of the statement, before
  // the panel's update reads it.
  void write_bases_time(long time) {
    const std::string bases = zu::values::bases();
    mkdir(zu::values::ravlo_dir().c_str(), 0755);
    mkdir(bases.c_str(), 0755);
    std::ofstream(bases + "/timestamp") << time << "\n";
  }
};

// A handler named in the interface file that the program does not export would
// silently stay unconnected.
TEST(MainWindowFile, EveryHandlerItNamesIsExported) {
  // Every handler="name" attribute in the installed interface file must resolve through dlsym in
  // the running test program. Only symbols exported from the program and its loaded libraries are
  // found.
  ASSERT_TRUE(std::ifstream(RAVLO_DATADIR "/zu_window.glade")) << "the main window's interface file is not installed";
  const std::string all = zu_test::read_file(RAVLO_DATADIR "/zu_window.glade");
  const std::regex handler("handler=\"([A-Za-z0-9_]+)\"");
  int found = 0;
  // found is counted for every match, whether or not its lookup succeeds.
  for (std::sregex_iterator it(all.begin(), all.end(), handler), end; it != end; ++it, ++found) {
    SCOPED_TRACE((*it)[1].str());
    EXPECT_NE(dlsym(RTLD_DEFAULT, (*it)[1].str().c_str()), nullptr);
  }
  // At least 11 matches are required, so a file with no handlers, or a changed attribute format,
  // cannot pass by matching nothing.
  EXPECT_GT(found, 10);
}

// Each page toggle shows its own page and hides the others. Exactly one toggle stays active after
// every click.
TEST_F(MainWindow, NavigationShowsOnePageAndKeepsOneToggleActive) {
  click("togglebutton6");
  EXPECT_TRUE(visible(main_widget("Results")));
  EXPECT_FALSE(visible("control_panel_box"));
  EXPECT_FALSE(visible(main_widget("Quarantine")));
  EXPECT_EQ(active_toggles(), std::vector<const char*>{"togglebutton6"});
  zu_test::screenshot(w("window1"), ".results");

  click("togglebutton3");
  EXPECT_TRUE(visible(main_widget("Scanner Panel")));
  EXPECT_FALSE(visible(main_widget("Results")));
  EXPECT_EQ(active_toggles(), std::vector<const char*>{"togglebutton3"});

  // The active button clicked again stays active and shows its page again.
  click("togglebutton3");
  EXPECT_TRUE(visible(main_widget("Scanner Panel")));
  EXPECT_EQ(active_toggles(), std::vector<const char*>{"togglebutton3"});

  // The main page is a box in window1, not a registered component, so it is checked by widget
  // name.
  click("togglebutton1");
  EXPECT_TRUE(visible("control_panel_box"));
  EXPECT_FALSE(visible(main_widget("Scanner Panel")));
  EXPECT_EQ(active_toggles(), std::vector<const char*>{"togglebutton1"});
}

// Calls the icon's handler directly, as a press on the icon would. The quarantine toggle must
// become the single active one even though no toggle was clicked.
TEST_F(MainWindow, QuarantineIconShowsItsPageAndSelectsItsToggle) {
  zu_icon_component_press_4();
  pump();
  EXPECT_TRUE(visible(main_widget("Quarantine")));
  EXPECT_FALSE(visible("control_panel_box"));
  EXPECT_EQ(active_toggles(), std::vector<const char*>{"togglebutton5"});
}

// Journal and Settings are windows of their own: they hide no page, and closing
// them only hides them.
TEST_F(MainWindow, SeparateWindowsOpenBesideThePageAndHideOnClose) {
  // The Results page is opened first so the test can see that the journal leaves it showing.
  click("togglebutton6");
  click("journal_button");
  GtkWidget* journal = GTK_WIDGET(zu::zu_main()->component("Journal")->get_window());
  EXPECT_TRUE(visible(journal));
  EXPECT_TRUE(visible(main_widget("Results")));
  zu_test::screenshot(journal, ".journal");

  zu_test::close_window(journal);
  pump();
  EXPECT_FALSE(visible(journal));

  click("journal_button");
  // The same window object comes back after closing, which shows that closing hid it rather than
  // destroying it.
  EXPECT_EQ(GTK_WIDGET(zu::zu_main()->component("Journal")->get_window()), journal);
  EXPECT_TRUE(visible(journal));

  click("settings_button");
  EXPECT_TRUE(visible(GTK_WIDGET(zu::zu_main()->component("Settings")->get_window())));
  // Both windows are hidden so later tests in this process start without them.
  gtk_widget_hide(journal);
  gtk_widget_hide(GTK_WIDGET(zu::zu_main()->component("Settings")->get_window()));
}

// An unknown name is logged exactly once with this text. The registry still has no entry for it
// afterwards, and hiding all components keeps working.
TEST_F(MainWindow, UnknownComponentIsLoggedAndChangesNothing) {
  zu_test::log_capture_t log(zu::level_error);
  zu::zu_main()->switch_component("Nothing");
  EXPECT_EQ(log.count("cannot load component :no such component: 'Nothing'"), 1u);
  EXPECT_EQ(zu::zu_main()->component("Nothing"), nullptr);
  zu::zu_main()->hide_all_components();
  EXPECT_FALSE(visible("control_panel_box"));
}

// The badge picture follows the count's length; nothing to count hides it.
TEST_F(MainWindow, ResultBadgesFollowTheCount) {
  // A count of 0 hides both picture and label. Any other count is shown as its decimal text, and
  // the picture is picked by the number of digits: 1234 gives "1234", so notify_area(4).
  const struct {
    const char* name;
    int count;
    const char* text;
  } rows[] = {{"None", 0, nullptr},
              {"OneDigit", 7, "7"},
              {"ThreeDigits", 123, "123"},
              {"FourDigits", 1234, "1234"},
              {"FiveDigits", 12345, "12345"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Sets the count the panel reads from the recorded double, then update() redraws both areas
    // from it.
    recorded().notifies = row.count;
    zu::zu_panel()->update();
    pump();
    // The results and scanner areas carry the same badge, so each row checks both.
    for (const char* area : {"results", "scanner"}) {
      const std::string prefix = area;
      GtkWidget* picture = w((prefix + "_notify_area").c_str());
      if (row.text == nullptr) {
        EXPECT_FALSE(visible(picture));
        EXPECT_FALSE(visible((prefix + "_notify_label").c_str()));
      } else {
        EXPECT_TRUE(visible(picture));
        EXPECT_EQ(label((prefix + "_notify_label").c_str()), row.text);
        EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(picture)), zu_pictures::notify_area(std::string(row.text).size()));
        // The count sits over its picture, not beside it.
        const GtkAllocation& under = picture->allocation;
        const GtkAllocation& over = w((prefix + "_notify_label").c_str())->allocation;
        // The label's centre point must fall inside the picture's allocation. The right and bottom
        // edges are excluded.
        const int x = over.x + over.width / 2;
        const int y = over.y + over.height / 2;
        EXPECT_TRUE(x >= under.x && x < under.x + under.width && y >= under.y && y < under.y + under.height)
            << over.x << "," << over.y << " " << over.width << "x" << over.height << " over " << under.x << ","
            << under.y << " " << under.width << "x" << under.height;
        // and is drawn after it: a container draws its children in their listed order.
        const zu::glist_ptr children(gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(picture))));
        EXPECT_LT(g_list_index(children.get(), picture),
                  g_list_index(children.get(), w((prefix + "_notify_label").c_str())));
      }
    }
  }
  // One last badge, with a count of 3, is drawn for the screenshot. The count is reset to 0
  // afterwards so later tests see no badge.
  recorded().notifies = 3;
  zu::zu_panel()->update();
  pump();
  zu_test::screenshot(w("window1"), ".badges");
  recorded().notifies = 0;
}

// The scanner line is shown only for the paused status. Running and stopped both hide it.
TEST_F(MainWindow, ScannerLineShowsOnlyWhilePaused) {
  const struct {
    const char* name;
    int status;
    bool shown;
  } rows[] = {{"Paused", zu::scanner_if::status_paused, true},
              {"Running", zu::scanner_if::status_running, false},
              {"Stopped", zu::scanner_if::status_stopped, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    recorded().scanner_status = row.status;
    zu::zu_panel()->update();
    EXPECT_EQ(visible("scanner_status_label"), row.shown);
  }
  // The status is returned to not initialized so later tests do not inherit a paused scanner.
  recorded().scanner_status = zu::scanner_if::status_not_initialized;
  // Outside central protection every right is granted: never blocked.
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(w("button5")));
  EXPECT_FALSE(visible("scanner_block_label"));
}

TEST_F(MainWindow, UpdaterAreaTellsTheAgeOfTheBases) {
  // now is read once and every row is placed relative to it. The 2, 4 and 20 day offsets sit well
  // clear of the 3 and 14 day class boundaries, so the seconds a test takes cannot move a row into
  // another class.
  const long day = 24 * 3600;
  const long now = std::time(nullptr);
  const struct {
    const char* name;
    long time;
    const char* message;
    bool badge;
    bool bases_ok;
  } rows[] = {
      {"Fresh", now - 2 * day, "Last update", false, true},
      {"Aging", now - 4 * day, "Virus databases are out of date", true, true},
      {"Outdated", now - 20 * day, "Virus databases are out of date", true, false},
      {"Future", now + 2 * day, "Check system clock. Last update time is in future", true, true},
  };
  // A reference into the alerts double, so each row reads the tooltip as that row's update left
  // it.
  const std::string& tray_tooltip = zu_test::alerts().tray_tooltip;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    write_bases_time(row.time);
    zu::zu_panel()->update();
    // find() == 0 means the label starts with the expected message, whatever follows it.
    EXPECT_EQ(label("updater_status_label").find(row.message), 0u) << label("updater_status_label");
    // The badge is shown for every row except Fresh.
    EXPECT_EQ(visible("updater_notify_area"), row.badge);
    // The tray reports the bases as not ok only for Outdated. Aging and Future both keep bases_ok
    // true.
    EXPECT_EQ(zu::zu_main()->get_tray_status().bases_ok, row.bases_ok);
    EXPECT_EQ(tray_tooltip, row.bases_ok ? zu::project_name() : "Virus databases are out of date");
  }
}

TEST_F(MainWindow, UpdaterButtonStartsAndStops) {
  zu_test::fake_updater_t& updater = zu_test::updater();
  // starts is cleared first so that updates started earlier in this process do not count. The
  // first click must record exactly one start, with argument 0.
  updater.starts.clear();
  click("button7");
  EXPECT_EQ(updater.starts, std::vector<int>{0});
  EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(w("button7")))), "Cancel");
  // The second click on the same button, now labelled Cancel, stops the update and restores the
  // "Update" label.
  click("button7");
  EXPECT_EQ(updater.stops, 1);
  EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(w("button7")))), "Update");
}

TEST_F(MainWindow, AreaButtonsLeadToTheirPages) {
  const struct {
    const char* button;
    const char* component;
    const char* toggle;
  } rows[] = {{"button5", "Scanner Panel", "togglebutton3"},
              {"button6", "Quarantine", "togglebutton5"},
              {"button8", "Results", "togglebutton6"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.button);
    // The main page is switched on again for each row, because the previous row's click left
    // another page showing.
    zu::zu_main()->switch_on_main();
    click(row.button);
    EXPECT_TRUE(visible(main_widget(row.component)));
    EXPECT_EQ(active_toggles(), std::vector<const char*>{row.toggle});
  }
}

// Only the latest text stays in the status bar, and a newline in it is shown as a space.
TEST_F(MainWindow, StatusBarShowsTheLatestTextOnOneLine) {
  zu::zu_panel()->set_status_text("first");
  zu::zu_panel()->set_status_text("Journal: two\nlines");
  GtkStatusbar* bar = GTK_STATUSBAR(w("status_bar"));
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(bar->label))), "Journal: two lines");
}

// Worked example. The widget's top left is 100+10 = 110 across and 200+20 = 220 down, and its
// bottom is 220+30 = 250. Left aligned, the menu goes to (110, 250). Right aligned, x is 110+50-80
// = 80. With a screen 300 high, 250+100 passes the bottom, so the menu goes above at 220-100 =
// 120.
TEST(MenuPosition, OpensUnderTheWidgetOrAboveNearTheBottom) {
  const struct {
    const char* name;
    bool right;
    int screen_height;
    int x, y;
  } rows[] = {
      // widget at (100+10, 200+20), 50x30; menu 80x100
      {"UnderLeftAligned", false, 1000, 110, 250},
      {"UnderRightAligned", true, 1000, 80, 250},
      {"AboveNearTheBottom", false, 300, 110, 120},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int x = 0, y = 0;
    zu::menu_position(100, 200, 10, 20, 50, 30, 80, 100, row.screen_height, row.right, &x, &y);
    EXPECT_EQ(x, row.x);
    EXPECT_EQ(y, row.y);
  }
}

TEST_F(MainWindow, HelpMenuPopsUpUnderItsButton) {
  click("help_button");
  // The menu pops up through the main loop, so visibility is polled with wait_for instead of read
  // once.
  EXPECT_TRUE(wait_for([this] { return visible("help_menu"); }));
  zu_test::screenshot(w("window1"), ".help");
  // The menu is popped down so it does not stay shown into later tests.
  gtk_menu_popdown(GTK_MENU(w("help_menu")));
}

// Without installed help pages, Help -> Contents says so and where it looked, through
// either of the two menu items the interface binds to it.
TEST_F(MainWindow, HelpContentsWithoutPagesSaysWhereItLooked) {
  // Only meaningful where no help pages are installed, which the assertion makes sure of.
  const std::string page = RAVLO_DATADIR "/HTML_EN/index.html";
  ASSERT_FALSE(std::ifstream(page)) << "this test needs a stage without help pages";
  for (const char* item : {"help_menuitem", "help_menuitem2"}) {
    SCOPED_TRACE(item);
    std::string shown;
    // Records the text of the message dialog when it appears and answers Close, so the activation
    // returns instead of waiting for a user.
    zu_test::when_shown([](GtkWidget* window) { return GTK_IS_MESSAGE_DIALOG(window); },
                        [&](GtkWidget* dialog) {
                          shown = zu_test::dialog_text(dialog);
                          gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
                        });
    gtk_menu_item_activate(GTK_MENU_ITEM(w(item)));
    EXPECT_EQ(shown, "The help pages are not installed: " + page + " was not found.");
  }
}

TEST_F(MainWindow, CloseHidesToTheTrayWhenSetSo) {
  // With closing set to go to the tray and a tray icon present, closing hides window1.
  zu::zu_main()->conf()->to_tray_on_close = true;
  zu_test::alerts().embedded = true;
  EXPECT_TRUE(zu_close(w("window1"), nullptr));
  EXPECT_FALSE(visible("window1"));
  // Both settings are restored so later close tests see the default road.
  zu_test::alerts().embedded = false;
  zu::zu_main()->conf()->to_tray_on_close = false;
}

// Without a notification area a hidden panel could not be reached again: closing
// takes File, Quit's road instead, which asks while the file monitor runs.
TEST_F(MainWindow, CloseWithoutATrayIconTakesTheQuitRoad) {
  // With the monitor reported as running and confirmation stored, closing without a tray icon
  // raises the quit dialog. Cancel leaves window1 showing. The settings changed here are reset at
  // the end.
  zu_test::temp_dir_t dir;
  const std::unique_ptr<zu_test::monitor_double_t> monitor = monitor_asking_before_quit(dir);
  zu::zu_main()->conf()->to_tray_on_close = true;
  zu_test::alerts().embedded = false;
  bool asked = false;
  zu_test::when_shown([this](GtkWidget* window) { return window == w("quit_dialog"); },
                      [this, &asked](GtkWidget*) {
                        asked = true;
                        gtk_button_clicked(GTK_BUTTON(w("quit_cancel_button")));
                      });
  EXPECT_TRUE(zu_close(w("window1"), nullptr));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(visible("window1"));
  zu::zu_main()->conf()->to_tray_on_close = false;
  zu::zu_main()->guard_conf()->socket.clear();
}

TEST_F(MainWindow, CloseAsksAndCancelKeepsThePanel) {
  // Answers the first dialog shown with Reject, which keeps the panel: window1 must still be
  // visible afterwards.
  zu_test::when_shown([](GtkWidget* window) { return GTK_IS_DIALOG(window) && window != nullptr; },
                      [](GtkWidget* dialog) {
                        zu_test::screenshot(dialog, ".question");
                        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
                      });
  EXPECT_TRUE(zu_close(w("window1"), nullptr));
  EXPECT_TRUE(visible("window1"));
}

TEST_F(MainWindow, AboutPageShowsVersionAndUnknownBases) {
  // With no timestamp file, the About page shows "unknown" for the bases.
  remove((zu::values::bases() + "/timestamp").c_str());
  zu::update_about();
  EXPECT_EQ(label("about_version_label"), "6.0.0.0");
  EXPECT_EQ(label("about_bases_label"), "unknown");
  gtk_widget_show(w("about_dialog"));
  pump();
  zu_test::screenshot(w("about_dialog"), ".about");
  gtk_widget_hide(w("about_dialog"));
}

// Central protection stays off: a stored "1" becomes "0", the title has no suffix
// and the update item stays usable.
TEST_F(MainWindow, ApplyingTheModeStoresItOffAndResetsTheTitle) {
  // The folder must exist so the changed mode can be written to the .condition file.
  mkdir(zu::values::ravlo_dir().c_str(), 0755);
  zu::conditions().data()["HQMode"] = "1";
  gtk_window_set_title(GTK_WINDOW(w("window1")), "something else");
  gtk_widget_set_sensitive(w("update_menuitem"), FALSE);
  zu::apply_hq_mode();
  EXPECT_EQ(zu::conditions().data()["HQMode"], "0");
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(w("window1")))), "Ravlo Zulan for Linux");
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(w("update_menuitem")));
  // The file is read back through a fresh map, which proves the "0" reached the disk and not only
  // the map in memory.
  zu::storable_map_t stored(zu::values::ravlo_dir() + "/.condition", {});
  EXPECT_EQ(stored.data()["HQMode"], "0");
}

TEST_F(MainWindow, TrayGuardItemPressesOnlyASensitiveButton) {
  int clicks = 0;
  // The counter is passed as the handler's only argument through the swapped connection. Each
  // click on button2 increments it.
  const gulong id = g_signal_connect_swapped(w("button2"), "clicked", G_CALLBACK(+[](int* n) { ++*n; }), &clicks);
  gtk_widget_set_sensitive(w("button2"), FALSE);
  zu::tray_guard_activate();
  EXPECT_EQ(clicks, 0);
  gtk_widget_set_sensitive(w("button2"), TRUE);
  zu::tray_guard_activate();
  EXPECT_EQ(clicks, 1);
  // The handler is disconnected so that later clicks cannot write into this test's finished local
  // variable.
  g_signal_handler_disconnect(w("button2"), id);
}

// A page that notes in a file each time it is asked to write what it keeps waiting.
class saving_page_t : public zu::results_if {
public:
  explicit saving_page_t(std::string marker) : marker_(std::move(marker)) {}
  int number_of_notifies() override { return 0; }
  void add_report(const std::string&) override {}
  // Appends one line for each call. Both pages share one marker file, so a quit that saves each
  // page once leaves exactly two lines.
  void save_now() override { std::ofstream(marker_, std::ios::app) << "saved\n"; }

private:
  std::string marker_;
};

// The result pages write their statistics once a second at most, and the panel ends
// without running destructors: quitting must write what still waits.
TEST_F(MainWindow, QuitWritesWhatTheResultPagesKeepWaiting) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // The child runs this test again up to the quit: the marker needs a name both know.
  mkdir(zu::values::ravlo_dir().c_str(), 0755);
  const std::string marker = zu::values::ravlo_dir() + "/quit-saves";
  // Removes a marker left by an earlier run so that only this quit's saves are counted.
  std::remove(marker.c_str());
  // The block runs in the child process, which must exit with code 0. The parent then finds one
  // "saved" line per page in the marker.
  EXPECT_EXIT(
      {
        zu::zu_main()->set_results(boost::make_shared<saving_page_t>(marker));
        zu::zu_main()->set_sc_results(boost::make_shared<saving_page_t>(marker));
        zu::zu_main_t::quit(nullptr, nullptr);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(marker);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "saved\nsaved\n");
}

// While the file monitor runs, quitting asks first; Cancel keeps the panel and the
// stored wish to be asked.
TEST_F(MainWindow, QuitWhileTheMonitorRunsAsksAndCancelKeepsThePanel) {
  zu_test::temp_dir_t dir;
  const std::unique_ptr<zu_test::monitor_double_t> monitor = monitor_asking_before_quit(dir);
  // Keeps the dialog's check button set, so that cancelling leaves the stored ConfirmQuit at "1".
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w("quit_confirm_checkbutton")), TRUE);
  zu_test::when_shown([this](GtkWidget* window) { return window == w("quit_dialog"); },
                      [this](GtkWidget* dialog) {
                        zu_test::screenshot(dialog, ".quit");
                        gtk_button_clicked(GTK_BUTTON(w("quit_cancel_button")));
                      });
  // quit returns true after Cancel, the dialog is hidden again, and the panel goes on running.
  EXPECT_TRUE(zu::zu_main_t::quit(nullptr, nullptr));
  EXPECT_FALSE(visible("quit_dialog"));
  EXPECT_EQ(zu::conditions().data()["ConfirmQuit"], "1");
  zu::zu_main()->guard_conf()->socket.clear();
}

TEST_F(MainWindow, AdministratorChoiceAsRootAsksNothing) {
  if (getuid() != 0) GTEST_SKIP() << "needs root";
  // As root, no administrator question is asked and get_zu_su reports 1. The test is skipped for
  // other users.
  EXPECT_EQ(zu::get_zu_su(), 1);
}

}  // namespace
