#include "results/sc_results.h"

#include "common/glade_xml.h"
#include "common/glib_ptr.h"
#include "common/tests/gui_fixture.h"
#include "common/xml_form.h"
#include "report_parser/report_parser.h"
#include "results/file_result.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using zu::file_result_t;

// Plays the scanner front-end, the file actions, the Results page, the scanner page and
// the journal; records what the page asks of them.
class fake_peers_t : public zu::sc_results_peers_if {
public:
  bool scan_active() override { return active; }
  int scan_time() override { return seconds; }
  std::string exit_status() override { return exit_text; }
  void pause() override { calls.push_back("pause"); }
  void cont() override { calls.push_back("cont"); }
  void restart() override { calls.push_back("restart"); }
  // The actions succeed and give the result back to the page, as the panel's do.
  // A cure only starts here; the file counts as cured once its run reports.
  void cure(file_result_t& r) override {
    act(r, "curing", nullptr);
    paths.cured.push_back(r.path);
  }
  void move(file_result_t& r) override { act(r, "moved", &paths.moved); }
  void remove(file_result_t& r) override { act(r, "deleted", &paths.removed); }
  zu::sc_action_paths_t take_action_paths() override {
    zu::sc_action_paths_t taken = paths;
    paths = zu::sc_action_paths_t();
    return taken;
  }
  void results_add_new(const file_result_t& r, bool select) override {
    EXPECT_FALSE(select);
    handed.push_back(r);
    if (on_add_new) on_add_new(handed.size());
  }
  void set_scanner_scanned(unsigned count) override { scanned = count; }
  void show_modes_panel(bool show) override { calls.push_back(show ? "modes" : "results"); }
  void journal_write(const std::string&, zu::notify::notify_id kind, const std::string& text) override {
    journal.push_back(std::to_string(kind) + ":" + text);
  }
  GtkWindow* main_window() override { return nullptr; }

  void act(file_result_t& r, const char* word, std::vector<std::string>* collected) {
    r.action = word;
    if (collected != nullptr) collected->push_back(r.path);
    if (page != nullptr) page->add(r);
  }

  bool active = false;
  int seconds = 0;
  std::string exit_text;
  unsigned scanned = 0;
  zu::sc_action_paths_t paths;
  std::vector<std::string> calls;
  std::vector<std::string> journal;
  std::vector<file_result_t> handed;
  std::function<void(std::size_t)> on_add_new;
  zu::sc_results_t* page = nullptr;
};

file_result_t result(const std::string& path, bool infected, const std::string& action = "") {
  file_result_t r;
  r.path = path;
  r.infected = infected;
  r.virus_type = infected ? "infected" : "";
  r.action = action;
  r.report = path + (infected ? " infected with EICAR\n\n" : " - Ok\n\n");
  r.event_src = file_result_t::event_src_scanner;
  return r;
}

std::vector<report::entry_t> entries_of(const file_result_t& r) {
  std::vector<report::entry_t> entries;
  report::parse_report(entries, r.report);
  return entries;
}

// The scan results page on the scanner window's own interface file, over state files
// in a folder of the test's own.
class ScResults : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    dir_ = zu_test::make_temp_dir("sc_results_");
    peers_.reset(new fake_peers_t);
  }
  void TearDown() override {
    if (form_) zu_test::screenshot(w("window1"));
    close();
    zu_test::remove_tree(dir_);
  }
  void close() {
    page_.reset();
    if (form_) gtk_widget_destroy(w("window1"));
    form_.reset();
  }
  zu::sc_results_t& open() {
    close();
    form_.reset(new zu::xml_form_t(std::string(ZU_SCANNER_FORMS_DIR) + "/scanner_window2.glade"));
    form_->init_form();
    gtk_widget_hide(w("modes_panel"));
    page_.reset(new zu::sc_results_t(form_->xml(), peers_, list_file(), dir_ + "/.sc_results_stats"));
    peers_->page = page_.get();
    gtk_widget_show(w("window1"));
    zu_test::pump();
    return *page_;
  }
  std::string list_file() const { return dir_ + "/.sc_results"; }
  GtkWidget* w(const char* name) const { return form_->xml()->get(name); }
  std::string text(const char* name) const { return gtk_label_get_text(GTK_LABEL(w(name))); }
  bool shown(const char* name) const { return GTK_WIDGET_VISIBLE(w(name)); }
  void click(const char* name) {
    gtk_button_clicked(GTK_BUTTON(w(name)));
    zu_test::pump();
  }
  void select_all() {
    gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(w("results_treeview"))));
    zu_test::pump();
  }

  std::string dir_;
  boost::shared_ptr<fake_peers_t> peers_;
  std::unique_ptr<zu::xml_form_t> form_;
  std::unique_ptr<zu::sc_results_t> page_;
};

// Start, progress, pause, continue, stop and the end of a scan each put the page in
// the layout the user expects, and the buttons reach the scanner front-end.
TEST_F(ScResults, ScanLifecycleDrivesLayoutAndScanner) {
  zu::sc_results_t& page = open();
  EXPECT_FALSE(shown("scanning_area"));
  EXPECT_TRUE(shown("status_area"));
  EXPECT_EQ(text("neutralize_button_label"), "Cure");

  page.set_sensitive(true);
  EXPECT_TRUE(shown("scanning_area"));
  EXPECT_FALSE(shown("status_area"));
  EXPECT_EQ(text("results_status"), "Loading");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(w("new_scanning_button")));
  EXPECT_TRUE(shown("pause_button"));
  EXPECT_FALSE(shown("continue_button"));

  struct progress_case {
    double fraction;
    double bar;
    const char* percent;
  } const rows[] = {{0.5, 0.5, " - 50 %"}, {0.555, 0.555, " - 55 %"}, {0.99, 0.98, " - 98 %"}, {1.0, 0.98, " - 98 %"}};
  for (const progress_case& row : rows) {
    SCOPED_TRACE(row.fraction);
    page.set_progress(row.fraction);
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(w("scanner_progressbar"))), row.bar);
    EXPECT_EQ(text("percent_label"), row.percent);
  }

  click("pause_button");
  EXPECT_EQ(text("scanning_label"), "Paused");
  EXPECT_FALSE(shown("pause_button"));
  EXPECT_TRUE(shown("continue_button"));
  click("continue_button");
  EXPECT_EQ(text("scanning_label"), "Scanning");
  EXPECT_TRUE(shown("pause_button"));

  peers_->exit_text = "Error: Scanner received signal Killed(9)";
  click("stop_button");
  EXPECT_EQ(peers_->calls, (std::vector<std::string>{"pause", "cont", "restart"}));
  // A scanner that failed proves nothing by finding nothing.
  EXPECT_EQ(text("results_status_label"), "Error: Scanner received signal Killed(9)\nScanning stopped");
  page.scanner_terminated();
  EXPECT_FALSE(shown("scanning_area"));
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(w("new_scanning_button")));
  EXPECT_TRUE(peers_->journal.empty()) << "a terminated scan is journalled by the scanner front-end";

  peers_->exit_text.clear();
  page.set_sensitive(true);
  page.add(result("/home/u/x", true), entries_of(result("/home/u/x", true)));
  page.scanner_finished();
  EXPECT_EQ(text("results_status_label"), "Scanning finished\nThreats have been detected.");
  EXPECT_EQ(peers_->journal, std::vector<std::string>{"1:Scanning finished"});
}

// The elapsed time follows the scanner's clock while a scan runs, and the clock stops
// by itself afterwards.
TEST_F(ScResults, TimerShowsScanTimeWhileActive) {
  zu::sc_results_t& page = open();
  page.set_sensitive(true);
  peers_->active = true;
  peers_->seconds = 25 * 3600 + 61;
  ASSERT_TRUE(zu_test::wait_for([&] { return text("timer_label") == "01:01:01"; }, std::chrono::seconds(5)));
  peers_->active = false;
  peers_->seconds = 7;
  zu_test::wait_for([] { return false; }, std::chrono::milliseconds(1300));
  EXPECT_EQ(text("timer_label"), "01:01:01");
}

// Threats are listed and counted; clean objects are counted once per path; the Results
// page learns the running total.
TEST_F(ScResults, AddListsThreatsAndCountsEntries) {
  zu::sc_results_t& page = open();
  for (const file_result_t& r : {result("/a", false), result("/a", false), result("/b", true), result("/c", false)})
    page.add(r, entries_of(r));
  EXPECT_EQ(page.number_of_notifies(), 1);
  EXPECT_EQ(text("threats_label"), "1");
  EXPECT_EQ(text("scanned_label"), "3");
  EXPECT_EQ(peers_->scanned, 3u);
  EXPECT_EQ(text("results_status"), "/c");

  // The result comes back from the scanner already cured: listed, counted as neutralised.
  file_result_t cured = result("/d", true, "cured");
  page.add(cured, entries_of(cured));
  EXPECT_EQ(text("cured_label"), "1");
  EXPECT_EQ(page.number_of_notifies(), 1);
}

// The Results page adds the count it is told to its total at the end of each scan, so
// each scan, finished or stopped, tells it its own objects only, not every object since
// the figures were last cleared.
TEST_F(ScResults, EachScanTellsTheResultsPageItsOwnCount) {
  zu::sc_results_t& page = open();
  for (int scan = 0; scan < 3; ++scan) {
    SCOPED_TRACE(scan);
    page.set_sensitive(true);
    for (const char* name : {"/a", "/b"}) {
      file_result_t const r = result(name + std::to_string(scan), false);
      page.add(r, entries_of(r));
    }
    EXPECT_EQ(peers_->scanned, 2u);
    if (scan == 1)
      page.scanner_terminated();
    else
      page.scanner_finished();
  }
  EXPECT_EQ(text("scanned_label"), "6");
}

// Neutralize runs the chosen action on the selected rows; the moves and removals are
// summed up in the journal at once, cures later.
TEST_F(ScResults, NeutralizeAppliesChosenActionAndSummarises) {
  zu::sc_results_t& page = open();
  for (const char* path : {"/q/one", "/q/two"}) page.add(result(path, true), entries_of(result(path, true)));
  select_all();
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(w("neutralize_button")));

  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w("menuitem_quarantine")), TRUE);
  zu_test::pump();
  EXPECT_EQ(text("neutralize_button_label"), "Move to quarantine");
  click("neutralize_button");
  EXPECT_EQ(peers_->journal, std::vector<std::string>{"7:moved 2 files to Quarantine: /q/one, /q/two;"});
  EXPECT_EQ(page.number_of_notifies(), 0);
  EXPECT_EQ(text("cured_label"), "2");

  // Nothing selected, nothing done: no summary.
  peers_->journal.clear();
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(w("results_treeview"))));
  gtk_menu_item_activate(GTK_MENU_ITEM(w("popup_menuitem_delete")));
  zu_test::pump();
  EXPECT_TRUE(peers_->journal.empty());
}

// Cures finish in a run of their own: their summary comes some seconds later, not at
// once.
TEST_F(ScResults, CureSummaryIsDeferred) {
  zu::sc_results_t& page = open();
  page.add(result("/c/one", true), entries_of(result("/c/one", true)));
  select_all();
  click("neutralize_button");
  EXPECT_TRUE(peers_->journal.empty());
  EXPECT_TRUE(zu_test::wait_for([&] { return !peers_->journal.empty(); }, std::chrono::seconds(15)));
  EXPECT_EQ(peers_->journal, std::vector<std::string>{"7:cured 1 files: /c/one;"});
}

// New scanning hands every waiting row to the Results page, as ignored unless it
// failed; cancelling the progress window on a long list still hands over every row.
TEST_F(ScResults, NewScanningHandsEveryRowOverEvenWhenCancelled) {
  zu::sc_results_t& page = open();
  for (int i = 0; i < 101; ++i) {
    file_result_t r = result("/many/" + std::to_string(i), true, i == 3 ? "error" : "");
    page.add(r, entries_of(r));
  }
  ASSERT_EQ(page.number_of_notifies(), 100);
  peers_->on_add_new = [](std::size_t count) {
    if (count != 10) return;
    // The user presses Cancel in the progress window.
    const zu::glist_ptr windows(gtk_window_list_toplevels());
    for (GList* w = windows.get(); w != nullptr; w = w->next) {
      GtkWidget* button = zu_test::find_child(GTK_WIDGET(w->data), GTK_TYPE_BUTTON);
      if (button != nullptr && GTK_WIDGET_MAPPED(w->data) &&
          std::string(gtk_button_get_label(GTK_BUTTON(button)) ? gtk_button_get_label(GTK_BUTTON(button)) : "") ==
              "Cancel")
        gtk_button_clicked(GTK_BUTTON(button));
    }
  };
  zu_test::when_shown([](GtkWidget* window) { return GTK_IS_MESSAGE_DIALOG(window); },
                      [](GtkWidget* window) { gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK); });
  click("new_scanning_button");
  ASSERT_EQ(peers_->handed.size(), 101u);
  for (const file_result_t& r : peers_->handed) EXPECT_EQ(r.action, r.path == "/many/3" ? "error" : "ignored");
  EXPECT_EQ(page.number_of_notifies(), 0);
  EXPECT_EQ(text("timer_label"), "00:00:00");
  EXPECT_EQ(peers_->calls.back(), "modes");
}

// Declining the question keeps the list as it is.
TEST_F(ScResults, NewScanningDeclinedKeepsRows) {
  zu::sc_results_t& page = open();
  page.add(result("/keep", true), entries_of(result("/keep", true)));
  zu_test::when_shown([](GtkWidget* window) { return GTK_IS_MESSAGE_DIALOG(window); },
                      [](GtkWidget* window) { gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL); });
  click("new_scanning_button");
  EXPECT_EQ(page.number_of_notifies(), 1);
  EXPECT_TRUE(peers_->handed.empty());
}

// Threats still waiting keep the list and the figures across a restart; without them
// the page starts empty.
TEST_F(ScResults, WaitingRowsSurviveRestart) {
  zu::sc_results_t& page = open();
  page.add(result("/wait", true), entries_of(result("/wait", true)));
  page.add(result("/done", true, "moved"), entries_of(result("/done", true, "moved")));
  EXPECT_EQ(open().number_of_notifies(), 1);
  EXPECT_EQ(text("threats_label"), "1");
  EXPECT_EQ(text("cured_label"), "1");

  select_all();
  click("neutralize_button");  // cures the waiting one
  EXPECT_EQ(open().number_of_notifies(), 0);
  EXPECT_EQ(text("threats_label"), "0");
}

// A damaged list file is copied aside once before the page rewrites it.
TEST_F(ScResults, DamagedListIsKeptAsideBeforeRewrite) {
  std::string const damaged = "this is no list of results";
  std::ofstream(list_file()) << damaged;
  open();
  EXPECT_EQ(zu_test::read_file(list_file() + ".damaged"), damaged);
  EXPECT_NE(zu_test::read_file(list_file()), damaged);
  open();
  EXPECT_FALSE(std::ifstream(list_file() + ".damaged.1").good()) << "only the damaged content is kept";
}

}  // namespace
