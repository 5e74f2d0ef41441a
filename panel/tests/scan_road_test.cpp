// An on-demand scan from the window to every page, on the forms of a fresh install,
// with the console scanner played by its double: two folders dropped onto the tree,
// Start, the results on the scan results page and the Results page, the journal, a
// threat moved to the quarantine, Pause, Continue and Stop; and a "--scan" sent to a
// running panel.
#include "common/glade_xml.h"
#include "common/guard_conf.h"
#include "common/tests/gui_fixture.h"
#include "common/tree_cell.h"
#include "common/zu_conf.h"
#include "common/zu_sync.h"
#include "results/sc_results.h"
#include "scanner/scanner_api.h"
#include "scanner/tests/drop_uris.h"
#include "test_support/env_guard.h"
#include "test_support/scanner_double_log.h"
#include "test_support/temp_dir.h"
#include "zulan/component.h"
#include "panel/panel_parts.h"
#include "zulan/tests/panel_process.h"
#include "panel/tests/staged_tree.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zu_test::read_file;
using zu_test::stage;

// Every text cell of a view's rows, top level and below, one row per line.
std::string view_text(GtkWidget* view) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  std::string text;
  gtk_tree_model_foreach(
      model,
      [](GtkTreeModel* m, GtkTreePath*, GtkTreeIter* iter, gpointer data) -> gboolean {
        std::string& out = *static_cast<std::string*>(data);
        for (int c = 0; c < gtk_tree_model_get_n_columns(m); ++c) {
          if (gtk_tree_model_get_column_type(m, c) != G_TYPE_STRING) continue;
          bool is_null = false;
          std::string const cell = zu::tree_cell_text(m, iter, c, &is_null);
          if (!is_null) out += cell + "|";
        }
        out += "\n";
        return FALSE;
      },
      &text);
  return text;
}

// The state letter of /proc/<pid>/stat: 'T' for a stopped process.
char process_state(int pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::string::size_type close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// The whole panel in this process on the staged forms, its scanner played by the double.
class ScanRoad : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    ASSERT_EQ(stage().status, 0);
    fs::create_directories(home_ / ".ravlo/quarantine");
    zu::zu_main_t& app = *zu::zu_main();
    app.use_main_form(stage().datadir() + "/zu_window.glade");
    std::unique_ptr<zu::zu_conf_t> conf = zu_test::staged_conf(home_.path());
    conf->scanner = zu_test::scanner_double_program();
    app.set_conf(std::move(conf));
    app.set_guard_conf(std::unique_ptr<zu::guard_conf_t>(new zu::guard_conf_t(home_ / "no-template.conf")));
    parts_ = zu::install_panel_parts(app);
    app.init_form();
    zu::zu_sync_t::prepare();
    for (const auto& description : zu_test::staged_components()) app.add_component(description);
    gtk_widget_show(app.xml()->get("window1"));
    app.switch_component("Scanner Panel");
    zu_test::pump();
  }

  GtkWidget* scanner(const char* name) const { return zu::zu_main()->component("Scanner Panel")->get_widget(name); }
  GtkWidget* page(const char* component, const char* name) const {
    return zu::zu_main()->component(component)->get_widget(name);
  }
  std::string label(const char* name) const { return gtk_label_get_text(GTK_LABEL(scanner(name))); }
  std::string journal() const { return view_text(page("Journal", "common_log")); }
  bool journal_shows(const std::string& text) const {
    return zu_test::wait_for([&] { return journal().find(text) != std::string::npos; }, std::chrono::seconds(30));
  }
  void folder(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    fs::create_directories(home_ / name);
    for (const auto& file : files) std::ofstream(home_ / (name + "/" + file.first)) << file.second;
  }
  // The folders dropped onto the tree, then Start.
  void scan(const std::vector<std::string>& names) {
    std::string uris;
    for (const std::string& name : names) uris += "file://" + home_ / name + "\r\n";
    zu_test::drop_uris(scanner("multi_treeview"), uris);
    zu_test::pump();
    ASSERT_TRUE(GTK_WIDGET_SENSITIVE(scanner("start_button")));
    gtk_button_clicked(GTK_BUTTON(scanner("start_button")));
    zu_test::pump();
  }
  void screenshot(const std::string& suffix) {
    zu_test::pump();
    zu_test::screenshot(zu::zu_main()->xml()->get("window1"), suffix);
  }

  zu_test::temp_dir_t home_;
  zu_test::env_guard_t home_guard_{"HOME", home_.path().c_str()};
  zu_test::scanner_double_log_t scanner_log_{home_ / "scanner.txt"};
  boost::shared_ptr<zu::panel_parts_t> parts_;
};

// Two roots chosen in the tree are scanned; clean, infected, cured, incurable, archive
// and error objects reach the scan results page with its figures and the Results page,
// the journal tells the start, each threat and the end, and Neutralize moves a threat
// into the quarantine, which the Quarantine page lists.
TEST_F(ScanRoad, FindingsReachEveryPageAndTheQuarantine) {
  folder("one", {{"a.virus", "x"},
                 {"b.cured", "x"},
                 {"c.incurable", "x"},
                 {"clean.txt", "x"},
                 {"d.multi", "x"},
                 {"e.error", "x"}});
  folder("two", {{"f.virus", "x"}, {"g.txt", "x"}});
  scan({"one", "two"});
  ASSERT_TRUE(journal_shows("Scanning finished")) << journal();
  screenshot(".after");

  const std::string log = journal();
  EXPECT_NE(log.find("Scanning started"), std::string::npos);
  for (const char* threat : {"one/a.virus", "one/c.incurable", "one/d.multi", "two/f.virus"})
    EXPECT_NE(log.find("threat has been found " + home_ / threat), std::string::npos) << threat << "\n" << log;
  EXPECT_EQ(log.find("clean.txt"), std::string::npos);

  // The scan results page: every threat and what happened to it; the figures.
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(scanner("results_panel")));
  const std::string listed = view_text(scanner("results_treeview"));
  for (const char* path : {"one/a.virus", "one/b.cured", "one/c.incurable", "one/d.multi", "two/f.virus"})
    EXPECT_NE(listed.find(home_ / path), std::string::npos) << path << "\n" << listed;
  EXPECT_EQ(listed.find("clean.txt"), std::string::npos);
  EXPECT_NE(label("results_status_label").find("Threats have been detected."), std::string::npos);
  // Every object and archive member checked, less the one that could not be read.
  EXPECT_EQ(label("scanned_label"), "10");
  EXPECT_NE(label("threats_label"), "0");
  EXPECT_NE(label("cured_label"), "0") << "the file the scanner cured";
  EXPECT_NE(label("skipped_label"), "0") << "the file that could not be read";

  // The Results page: the threats nobody acted on yet, and the scanner's count.
  const std::string results = view_text(page("Results", "results_treeview"));
  for (const char* path : {"one/a.virus", "one/d.multi", "two/f.virus"})
    EXPECT_NE(results.find(home_ / path), std::string::npos) << path << "\n" << results;
  EXPECT_EQ(results.find("one/b.cured"), std::string::npos) << "the scanner cured it: nothing waits";
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(page("Results", "scanned_scanner_label"))), label("scanned_label"));

  // Neutralize: a.virus into the quarantine.
  GtkTreeView* list = GTK_TREE_VIEW(scanner("results_treeview"));
  GtkTreeSelection* selection = gtk_tree_view_get_selection(list);
  gtk_tree_selection_unselect_all(selection);
  GtkTreeModel* model = gtk_tree_view_get_model(list);
  GtkTreeIter iter;
  for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
    if (zu::tree_cell_text(model, &iter, 1).find("a.virus") != std::string::npos)
      gtk_tree_selection_select_iter(selection, &iter);
  }
  ASSERT_EQ(gtk_tree_selection_count_selected_rows(selection), 1);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(scanner("menuitem_quarantine")), TRUE);
  gtk_button_clicked(GTK_BUTTON(scanner("neutralize_button")));
  EXPECT_TRUE(journal_shows("moved 1 files to Quarantine: " + home_ / "one/a.virus")) << journal();
  EXPECT_FALSE(fs::exists(home_ / "one/a.virus"));
  zu::zu_main()->switch_component("Quarantine");
  zu_test::pump();
  EXPECT_NE(view_text(page("Quarantine", "quarantine_treeview")).find("a.virus"), std::string::npos)
      << view_text(page("Quarantine", "quarantine_treeview"));
  EXPECT_NE(view_text(page("Results", "results_treeview")).find("moved"), std::string::npos);
}

// What the scanner says about one file (its lines without the path, as the scanner
// double's ".says" files hold them), and what the scan results page, the Results page
// and the journal must make of it.
struct told_case {
  const char* name;
  const char* says;
  // The scan results page's figures: scanned, skipped, threats, cured, infected,
  // malicious, suspicious.
  const char* figures[7];
  // The journal's threat line: the kind after the path, and the name at its end.
  const char* kind;
  const char* threat_name;
  // Whether the threat still waits for the user on the Results page.
  bool waits;
};

// A threat the scanner acted on, told on the line after the threat's, is one entry of
// the action's type that keeps the threat's kind: it is still one object, one threat of
// its kind and one neutralised, and the journal names it. The pages must not take it
// for an object without a threat.
TEST_F(ScanRoad, WhatTheScannerDidToAThreatIsCountedAndJournalled) {
  const char* const figure_labels[7] = {"scanned_label",  "skipped_label",   "threats_label",   "cured_label",
                                        "infected_label", "malicious_label", "suspicious_label"};
  const told_case rows[] = {
      {"Cured",
       " infected with Test.Virus\n - cured!\n",
       {"1", "0", "1", "1", "1", "0", "0"},
       " - infected",
       "Test.Virus",
       false},
      {"Deleted",
       " infected with Test.Virus\n - deleted!\n",
       {"1", "0", "1", "1", "1", "0", "0"},
       " - infected",
       "Test.Virus",
       false},
      {"Moved",
       " infected with Test.Virus\n - moved!\n",
       {"1", "0", "1", "1", "1", "0", "0"},
       " - infected",
       "Test.Virus",
       false},
      {"AdwareEradicated",
       " contains an advertising software Ad.Ware\n - eradicated!\n",
       {"1", "0", "1", "1", "0", "1", "0"},
       " - adware",
       "Ad.Ware",
       false},
      {"SuspiciousCured",
       " probably infected with Heur.Thing\n - cured!\n",
       {"1", "0", "1", "1", "0", "0", "1"},
       " - suspicious",
       "Heur.Thing",
       false},
      // Nothing was done: the threat waits on the Results page.
      {"Incurable",
       " infected with Test.Virus\n - incurable\n",
       {"1", "0", "1", "0", "1", "0", "0"},
       " - infected",
       "Test.Virus",
       true},
      // The archive itself was acted on, so only its member counts.
      {"ArchiveMemberCured",
       " - archive\n>/m infected with Test.Member\n>/m - cured!\n",
       {"1", "0", "1", "1", "1", "0", "0"},
       " - infected",
       "Test.Member",
       false},
  };
  for (const told_case& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = std::string("told") + row.name;
    folder(name, {{"file.says", row.says}});
    const std::string path = home_ / (name + "/file.says");
    gtk_button_clicked(GTK_BUTTON(page("Results", "clear_button")));
    parts_->scanner().scan({home_ / name}, false, false);
    ASSERT_TRUE(zu_test::wait_for([this] { return !parts_->scanner().scan_active(); }, std::chrono::seconds(30)));
    zu_test::pump();

    for (int f = 0; f < 7; ++f) EXPECT_EQ(label(figure_labels[f]), row.figures[f]) << figure_labels[f];
    EXPECT_EQ(label("results_status_label"), "Scanning finished\nThreats have been detected.");
    const std::string threat = "threat has been found " + path + row.kind + " ";
    ASSERT_TRUE(journal_shows(threat)) << journal();
    const std::string log = journal();
    const std::string::size_type at = log.find(threat);
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.size() - std::strlen(row.threat_name) - 1), row.threat_name + std::string("|")) << line;
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(page("Results", "scanned_scanner_label"))), std::string("1"));
    EXPECT_EQ(view_text(page("Results", "results_treeview")).find(path) != std::string::npos, row.waits);

    // Back to the mode chooser for the next row.
    if (parts_->sc_results().number_of_notifies() > 0)
      zu_test::when_shown([](GtkWidget* window) { return GTK_IS_MESSAGE_DIALOG(window); },
                          [](GtkWidget* window) { gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK); });
    gtk_button_clicked(GTK_BUTTON(scanner("new_scanning_button")));
    zu_test::pump();
    ASSERT_TRUE(GTK_WIDGET_VISIBLE(scanner("modes_panel")));
  }
}

// Pause stops the scanner child, Continue lets it go on, Stop ends the scan with
// "Scanning terminated"; New scanning brings the mode chooser back.
TEST_F(ScanRoad, PauseContinueAndStopDriveTheScanner) {
  // A record is complete once the next object's line arrives: b.virus shows while the
  // scanner still works on z.slow.
  folder("slow", {{"a.txt", "x"}, {"b.virus", "x"}, {"c.txt", "x"}, {"z.slow", "60"}});
  scan({"slow"});
  ASSERT_TRUE(zu_test::wait_for([&] { return label("results_status").find("b.virus") != std::string::npos; },
                                std::chrono::seconds(30)));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(scanner("scanning_area")));
  const int child = parts_->scanner().get_pid();
  ASSERT_GT(child, 0);
  screenshot(".during");

  gtk_button_clicked(GTK_BUTTON(scanner("pause_button")));
  EXPECT_TRUE(zu_test::wait_for([&] { return process_state(child) == 'T'; }));
  EXPECT_EQ(label("scanning_label"), "Paused");
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(scanner("continue_button")));
  screenshot(".paused");

  gtk_button_clicked(GTK_BUTTON(scanner("continue_button")));
  EXPECT_TRUE(zu_test::wait_for([&] { return process_state(child) != 'T'; }));
  EXPECT_EQ(label("scanning_label"), "Scanning");

  gtk_button_clicked(GTK_BUTTON(scanner("stop_button")));
  EXPECT_TRUE(journal_shows("Scanning terminated")) << journal();
  EXPECT_TRUE(zu_test::wait_for([&] { return !parts_->scanner().scan_active(); }));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(scanner("scanning_area")));
  EXPECT_NE(label("results_status_label").find("Scanning terminated."), std::string::npos)
      << label("results_status_label");
  EXPECT_EQ(journal().find("Scanning finished"), std::string::npos);
  EXPECT_NE(parts_->scanner().get_pid(), child) << "a stopped scan replaces the scanner";

  zu_test::when_shown([](GtkWidget* window) { return GTK_IS_MESSAGE_DIALOG(window); },
                      [](GtkWidget* window) { gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK); });
  gtk_button_clicked(GTK_BUTTON(scanner("new_scanning_button")));
  zu_test::pump();
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(scanner("modes_panel")));
  EXPECT_NE(view_text(page("Results", "results_treeview")).find("b.virus"), std::string::npos);
  screenshot(".modes");
}

// "ravlo-zu --scan PATH" from a second start reaches the running panel, which adds PATH
// to the scan under way instead of starting another.
TEST(ScanRoadProgram, ScanFromASecondStartJoinsTheRunningScan) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  zu_test::temp_dir_t home;
  const std::string conf = home / "panel.conf";
  std::ofstream(conf) << "Log = " << home / "panel.log"
                      << "\nLevel = verbose\nToTrayOnClose = No\n"
                      << "Scanner = " << zu_test::scanner_double_program() << "\n";
  fs::create_directories(home / "first");
  std::ofstream(home / "first/wait.slow") << "3";
  std::ofstream(home / "later.virus") << "x";
  const zu_test::scanner_double_log_t scanner_log(home / "scanner.txt");
  zu_test::panel_process_t panel(home.path(), {"--conf", conf, "--scan", home / "first"}, home / "output.txt");
  ASSERT_GT(panel.pid(), 0);
  auto log = [&] { return read_file(home / "panel.log"); };
  ASSERT_TRUE(zu_test::wait_until([&] { return scanner_log.text().find("in:" + home / "first") != std::string::npos; }))
      << log();

  zu_test::panel_process_t second(home.path(), {"--conf", conf, "--scan", home / "later.virus"}, home / "output2.txt");
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_TRUE(zu_test::wait_until([&] {
    return log().find("journal: Scanner: threat has been found " + home / "later.virus") != std::string::npos;
  })) << log();
  const std::string text = log();
  const std::string started = "journal: Scanner: Scanning started";
  EXPECT_EQ(text.find(started), text.rfind(started)) << "one scan, not two\n" << text;
  const std::string input = scanner_log.text();
  EXPECT_LT(input.find("in:" + home / "first"), input.find("in:" + home / "later.virus")) << input;
  kill(panel.pid(), SIGTERM);
  EXPECT_EQ(panel.wait_exit(), 0);
}

}  // namespace
