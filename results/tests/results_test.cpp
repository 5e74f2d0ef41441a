#include "results/results.h"

#include "common/agent_app_id.h"
#include "common/glade_xml.h"
#include "common/guard_conf.h"
#include "common/tests/gui_fixture.h"
#include "common/tests/log_capture.h"
#include "common/tree_cell.h"
#include "common/xml_form.h"
#include "common/zu_values.h"
#include "ipc/kelpd/RvStatRecords.h"
#include "report_parser/entry_type.h"
#include "results/file_result.h"
#include "results/global_stat.h"
#include "results/results_peers.h"
#include "results/results_stats.h"
#include "test_support/monitor_double.h"
#include "test_support/recording_agent.h"
#include "test_support/temp_dir.h"
#include "zulan/zu_agent.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using zu::file_result_t;

// Plays the file monitor and the agent: a monitor that runs or not with the counters
// given, and an agent that records what it is sent.
class fake_peers_t : public zu::results_peers_if {
public:
  int monitor_status() override {
    ++monitor_requests;
    return running ? zu::guard_api_t::status_running : zu::guard_api_t::status_stopped;
  }
  zu::guard_api_t::statistics_t monitor_statistics() override {
    ++monitor_requests;
    return monitor;
  }
  void clear_monitor_stats() override {
    ++clears;
    monitor = zu::guard_api_t::statistics_t();
  }
  bool hq_mode() override { return hq; }
  void send_stat(const zu_agent::agent_app_id_t& app, const std::vector<ravlo::kelpd::ObjectInfoEx>& records) override {
    records_sent.emplace_back(app.name, records.size());
  }
  void send_global_stat(const zu_agent::agent_app_id_t& app, const zu::global_stat_t& record) override {
    sent.emplace_back(app.name, record);
  }

  bool running = false;
  bool hq = false;
  int clears = 0;
  // Requests to the monitor; each blocks the GTK thread in the panel.
  int monitor_requests = 0;
  zu::guard_api_t::statistics_t monitor;
  std::vector<std::pair<std::string, zu::global_stat_t>> sent;
  std::vector<std::pair<std::string, std::size_t>> records_sent;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

file_result_t threat(const std::string& path, const std::string& action,
                     file_result_t::event_src_t source = file_result_t::event_src_scanner) {
  file_result_t r;
  r.path = path;
  r.action = action;
  r.event_src = source;
  r.infected = true;
  r.virus_type = "infected";
  r.report = path + " infected with EICAR\n\n";
  r.time = 1000;
  return r;
}

// The Results page on our interface file, over state files in a folder of its own.
class Results : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    dir_ = zu_test::make_temp_dir("results_page_");
    peers_.reset(new fake_peers_t);
  }
  void TearDown() override {
    if (form_) zu_test::screenshot(main_window_ != nullptr ? main_window_ : window());
    page_.reset();
    close();
    zu_test::remove_tree(dir_);
  }
  void close() {
    if (form_) gtk_widget_destroy(window());
    if (main_window_ != nullptr) gtk_widget_destroy(main_window_);
    main_window_ = nullptr;
    form_.reset();
  }
  zu::results_t& open() {
    page_.reset();
    close();
    form_.reset(new zu::xml_form_t(std::string(ZU_TEST_DATA_DIR) + "/results_window.glade"));
    form_->init_form();
    if (embedded_) {
      // As the main window takes an embedded component: the form's window gives its one
      // child to the main window's container and stays behind, empty and hidden, and
      // the page is built only then.
      main_window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      GtkWidget* container = gtk_vbox_new(FALSE, 0);
      gtk_container_add(GTK_CONTAINER(main_window_), container);
      gtk_widget_reparent(page_widget(), container);
      gtk_widget_hide(window());
      gtk_widget_hide(page_widget());
    }
    boost::shared_ptr<zu::results_peers_if> peers = page_peers_ ? page_peers_ : peers_;
    page_.reset(new zu::results_t(form_->xml(), dir_ + "/.results", dir_ + "/.results_stats", peers));
    if (embedded_) {
      gtk_widget_show(gtk_bin_get_child(GTK_BIN(main_window_)));
      gtk_widget_show(main_window_);
      gtk_widget_show(page_widget());  // the user switches to the page
    } else {
      gtk_widget_show(window());
    }
    zu_test::pump();
    return *page_;
  }
  // The form's one top widget, which an embedding main window shows and hides.
  GtkWidget* page_widget() const { return w("results_box"); }
  GtkWidget* window() const { return form_->xml()->get("window1"); }
  GtkWidget* w(const char* name) const { return form_->xml()->get(name); }
  std::string label(const char* name) const { return gtk_label_get_text(GTK_LABEL(w(name))); }
  int rows() const {
    return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(w("results_treeview"))), nullptr);
  }
  std::string first_action() const {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(w("results_treeview")));
    GtkTreeIter row;
    if (!gtk_tree_model_get_iter_first(model, &row)) return "<none>";
    return zu::tree_cell_text(model, &row, 4);
  }

  std::string dir_;
  boost::shared_ptr<fake_peers_t> peers_;
  // Other peers for the page than the fake ones, when set.
  boost::shared_ptr<zu::results_peers_if> page_peers_;
  std::unique_ptr<zu::xml_form_t> form_;
  std::unique_ptr<zu::results_t> page_;
  // Whether open() builds the page inside a main window, as the panel does.
  bool embedded_ = false;
  GtkWidget* main_window_ = nullptr;
};

TEST_F(Results, ThreatWithoutActionIsListedAsDetectedAndCounted) {
  zu::results_t& page = open();
  page.add_new(threat("/home/u/f", ""), true);
  EXPECT_EQ(first_action(), "threat detected");
  EXPECT_EQ(label("threats_label"), "1");
  EXPECT_EQ(label("infected_label"), "1");
  EXPECT_EQ(label("cured_label"), "0");
  // The word makes the row no notify: the page's rows wait only when their word is blank.
  EXPECT_EQ(page.number_of_notifies(), 0);
  page.add_new(threat("/home/u/f", "moved"), false);
  EXPECT_EQ(label("cured_label"), "1");
  EXPECT_EQ(rows(), 2);
}

TEST_F(Results, ActionWordsCountOrNot) {
  struct row_t {
    const char* name;
    const char* action;
    const char* cured;
  } const rows[] = {
      {"QuarantineCountsAsMoved", "quarantine", "1"},
      {"RemovedCountsAsDeleted", "removed", "1"},
      {"RestoredCountsNothing", "restored", "0"},
      {"CuringCountsNothing", "curing", "0"},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    zu::results_t& page = open();
    gtk_button_clicked(GTK_BUTTON(w("clear_button")));
    page.add_new(threat("/f", ""), false);
    page.add_new(threat("/f", row.action), false);
    EXPECT_EQ(label("cured_label"), row.cured);
    EXPECT_EQ(label("threats_label"), "1");
  }
}

TEST_F(Results, MonitorThreatCountsAsThreatBesideItsAction) {
  zu::results_t& page = open();
  file_result_t r = threat("/g", "deleted", file_result_t::event_src_guard);
  page.add_new(r, false);
  EXPECT_EQ(label("threats_label"), "1");
  EXPECT_EQ(label("cured_label"), "1");
}

// The scanner tells its action on the line after the threat's; the two lines make one
// entry of the action's type that keeps the threat's kind. It is a threat all the same,
// and one neutralised.
TEST_F(Results, ThreatTheScannerActedOnCountsAsThreatBesideItsAction) {
  struct row_t {
    const char* name;
    const char* report;
    const char* action;
    const char* threats[4];  // infected, malicious, suspicious, neutralised
  } const rows[] = {
      {"Cured", "/s infected with EICAR\n/s - cured!\n\n", "cured", {"1", "0", "0", "1"}},
      {"AdwareEradicated",
       "/s contains an advertising software Ad\n/s - eradicated!\n\n",
       "deleted",
       {"0", "1", "0", "1"}},
      // A threat the scanner could not cure is a threat and nothing more.
      {"Incurable", "/s infected with EICAR\n/s - incurable\n\n", "", {"1", "0", "0", "0"}},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    zu::results_t& page = open();
    gtk_button_clicked(GTK_BUTTON(w("clear_button")));
    file_result_t r = threat("/s", row.action);
    r.report = row.report;
    page.add_new(r, false);
    const char* const labels[4] = {"infected_label", "malicious_label", "suspicious_label", "cured_label"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(label(labels[i]), row.threats[i]) << labels[i];
    EXPECT_EQ(label("threats_label"), "1");
  }
}

TEST_F(Results, ClearButtonEmptiesListFiguresAndMonitorAndReportsFirst) {
  peers_->running = true;
  peers_->hq = true;
  peers_->monitor.scanned = 5;
  zu::results_t& page = open();
  page.add_new(threat("/a", ""), false);
  page.add_new(threat("/b", "moved"), false);
  EXPECT_EQ(label("scanned_guard_label"), "5");
  gtk_button_clicked(GTK_BUTTON(w("clear_button")));
  EXPECT_EQ(rows(), 0);
  for (const char* name : {"scanned_scanner_label", "scanned_guard_label", "scanned_total_label", "infected_label",
                           "threats_label", "cured_label"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(label(name), "0");
  }
  EXPECT_EQ(peers_->clears, 1);
  ASSERT_EQ(peers_->sent.size(), 2u);
  EXPECT_EQ(peers_->sent[0].first, zu_agent::marlix_app_id().name);
  EXPECT_EQ(peers_->sent[1].first, zu_agent::scanner_app_id().name);
  EXPECT_EQ(peers_->sent[1].second[zu::global_stat_t::infected], 1u);
  EXPECT_EQ(peers_->sent[1].second[zu::global_stat_t::moved], 1u);
  open();
  EXPECT_EQ(rows(), 0);
}

TEST_F(Results, StoppedMonitorIsNeitherClearedNorReported) {
  peers_->hq = true;
  open();
  gtk_button_clicked(GTK_BUTTON(w("clear_button")));
  EXPECT_EQ(peers_->clears, 0);
  // Nothing counted yet: the scanner part has nothing to send either.
  EXPECT_TRUE(peers_->sent.empty());
}

TEST_F(Results, RunningScanCountJoinsTotalAndSurvivesRestart) {
  zu::results_t& page = open();
  page.set_scanner_scanned(40);
  EXPECT_EQ(label("scanned_scanner_label"), "40");
  EXPECT_EQ(label("scanned_total_label"), "40");
  page.save_scanner_scanned();
  EXPECT_EQ(label("scanned_scanner_label"), "40");
  page.add_new(threat("/x", ""), false);  // a refresh stores the figure
  open();
  EXPECT_EQ(label("scanned_scanner_label"), "40");
  EXPECT_EQ(label("threats_label"), "1");
}

// Results may arrive by the thousand, and the GTK thread must not wait on anything for
// each: none asks the file monitor or rewrites the statistics file. The monitor's count
// is read on the refresh timer, when the page is shown and on Clear; the file is written
// within a second, at once on Clear, when asked to and when the page ends.
TEST_F(Results, ResultsNeitherAskTheMonitorNorWriteTheFileEachTime) {
  peers_->running = true;
  peers_->monitor.scanned = 5;
  zu::results_t& page = open();
  std::string const path = dir_ + "/.results_stats";
  std::string const cleared = read_file(path);
  int const asked = peers_->monitor_requests;
  for (int i = 0; i < 50; ++i) page.add_new(threat("/t" + std::to_string(i), ""), false);
  EXPECT_EQ(peers_->monitor_requests, asked);
  EXPECT_EQ(label("scanned_guard_label"), "5");
  EXPECT_EQ(label("threats_label"), "50");
  EXPECT_EQ(read_file(path), cleared) << "written for a result at once";
  ASSERT_TRUE(zu_test::wait_for([&] { return read_file(path) != cleared; }, std::chrono::seconds(3)));

  std::string const fifty = read_file(path);
  page.add_new(threat("/u", ""), false);
  EXPECT_EQ(read_file(path), fifty);
  page.save_now();
  std::string const fifty_one = read_file(path);
  EXPECT_NE(fifty_one, fifty);

  page.add_new(threat("/v", ""), false);
  gtk_button_clicked(GTK_BUTTON(w("clear_button")));
  EXPECT_EQ(read_file(path), cleared) << "Clear writes at once";

  // Shown again, the page asks the monitor for its count.
  peers_->monitor.scanned = 9;
  GtkWidget* main_widget = gtk_bin_get_child(GTK_BIN(window()));
  gtk_widget_hide(main_widget);
  gtk_widget_show(main_widget);
  EXPECT_EQ(label("scanned_guard_label"), "9");

  page.add_new(threat("/w", ""), false);
  page_.reset();
  EXPECT_NE(read_file(path), cleared) << "the page's end writes what waits";
}

TEST_F(Results, DamagedStatisticsFileStartsFromZero) {
  std::string const path = dir_ + "/.results_stats";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("22 serialization::archive 17 0 0 99999999999 garbage", f);
  std::fclose(f);
  zu::results_t& page = open();
  for (const char* name : {"scanned_scanner_label", "scanned_total_label", "infected_label", "threats_label"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(label(name), "0");
  }
  page.add_new(threat("/y", ""), false);
  open();
  EXPECT_EQ(label("threats_label"), "1");
}

TEST_F(Results, SecondReportWithoutNewEventsSendsNothing) {
  peers_->hq = true;
  peers_->running = true;
  peers_->monitor.scanned = 3;
  open();
  // The statistics block alone, so that the ten-minute report can be driven directly.
  zu::results_stats_t stats(form_->xml(), dir_ + "/.other_stats", peers_);
  stats.add(report::entry_info_t(report::entry_virus, report::entry_virus_infected), false);
  stats.report_global_stats();
  ASSERT_EQ(peers_->sent.size(), 2u);
  EXPECT_EQ(peers_->sent[0].second[zu::global_stat_t::scanned], 3u);
  EXPECT_EQ(peers_->sent[1].second[zu::global_stat_t::infected], 1u);
  stats.report_global_stats();
  EXPECT_EQ(peers_->sent.size(), 2u);
  // Only what is new goes out.
  peers_->monitor.scanned = 5;
  stats.report_global_stats();
  ASSERT_EQ(peers_->sent.size(), 3u);
  EXPECT_EQ(peers_->sent[2].second[zu::global_stat_t::scanned], 2u);
}

TEST_F(Results, ReportOutsideHqModeSendsNothing) {
  peers_->running = true;
  peers_->monitor.scanned = 3;
  open();
  zu::results_stats_t stats(form_->xml(), dir_ + "/.other_stats", peers_);
  stats.report_global_stats();
  EXPECT_TRUE(peers_->sent.empty());
}

// The panel's own peers over clients of the test's, with central-protection mode on:
// the agent client keeps the mode off, so this is how the mode's paths are reached.
class hq_peers_t : public zu::client_results_peers_t {
public:
  using client_results_peers_t::client_results_peers_t;
  bool hq_mode() override { return true; }
};

// The page in central-protection mode against the agent double and the file-monitor
// double, which speak the daemon protocol and the command protocol.
class ResultsWithAgent : public Results {
protected:
  void SetUp() override {
    Results::SetUp();
    monitor_conf_.socket = "local:" + dir_ + "/task.sock";
    monitor_conf_.main_socket = "local:" + dir_ + "/main.sock";
    monitor_conf_.pid_file = dir_ + "/marlix.pid";
    monitor_client_.reset(new zu::guard_api_t(monitor_conf_));
    page_peers_.reset(new hq_peers_t([this] { return agent_client_.get(); }, [this] { return monitor_client_.get(); }));
  }
  void TearDown() override {
    Results::TearDown();
    agent_client_.reset();
    agent_.reset();
    monitor_.reset();
  }
  std::string agent_address() const { return "local:" + dir_ + "/agent.sock"; }

  // The agent double, with each application's connection announced first, so that
  // the scanner's requests come on "c0" and the file monitor's on "c1".
  void start_agent() {
    agent_.reset(new zu_test::recording_agent_t(agent_address()));
    // The client after the agent, so that its sessions connect at once.
    agent_client_.reset(new zu::zu_agent_t(agent_address(), 2));
    agent_client_->i_am(zu_agent::scanner_app_id(), "u", "");
    agent_client_->i_am(zu_agent::marlix_app_id(), "u", "");
  }
  // A running monitor whose counters are the "name number" pairs given.
  void start_monitor(const std::string& counters) {
    monitor_.reset(new zu_test::monitor_double_t({dir_ + "/task.sock"}));
    monitor_->answer("status", zu_test::monitor_double_t::reply("success", "0 4711"));
    monitor_->answer("get_stat", zu_test::monitor_double_t::reply("success", counters));
  }
  // The statistics the agent received, announcements left out.
  std::vector<std::string> stats_received() const {
    std::vector<std::string> lines;
    for (const std::string& line : agent_->requests())
      if (line.find(" i_am ") == std::string::npos) lines.push_back(line);
    return lines;
  }
  std::string record(const std::string& path, const char* threat, unsigned type, unsigned treatment) const {
    return "virstat_ex " + path + "|0|" + zu::values::user() + "|" + threat + "|" + std::to_string(type) + "|" +
           std::to_string(treatment);
  }

  zu::guard_conf_t monitor_conf_;
  std::unique_ptr<zu_test::monitor_double_t> monitor_;
  std::unique_ptr<zu::guard_api_t> monitor_client_;
  std::unique_ptr<zu_test::recording_agent_t> agent_;
  std::unique_ptr<zu::zu_agent_t> agent_client_;
};

// A threat without an action waits; the action on it later sends one record, built
// from the waiting threat, on the application's own connection.
TEST_F(ResultsWithAgent, ThreatWaitsUntilItsActionSendsOneRecord) {
  start_agent();
  zu::results_t& page = open();
  page.add_new(threat("/home/u/f", ""), true);
  EXPECT_TRUE(stats_received().empty());
  page.add_new(threat("/home/u/f", "moved"), false);
  EXPECT_EQ(stats_received(), std::vector<std::string>{"c0 " + record("/home/u/f", "EICAR", 1, 0x400)});
  // The threat was answered: a second action on it sends nothing.
  page.add_new(threat("/home/u/f", "deleted"), false);
  EXPECT_EQ(stats_received().size(), 1u);

  // The file monitor's threat and action go out under the monitor's application.
  page.add_new(threat("/home/u/g", "", zu::file_result_t::event_src_guard), false);
  page.add_new(threat("/home/u/g", "cured", zu::file_result_t::event_src_guard), false);
  ASSERT_EQ(stats_received().size(), 2u);
  EXPECT_EQ(stats_received()[1], "c1 " + record("/home/u/g", "EICAR", 1, 0x8));
}

// Every ten minutes only what is new since the last send goes out: the monitor's part
// first, then the scanner's; a report with nothing new sends nothing.
TEST_F(ResultsWithAgent, PeriodicReportSendsOnlyTheDifference) {
  start_agent();
  start_monitor("scanned 10 viruses 2 skipped 1");
  open();
  zu::results_stats_t stats(form_->xml(), dir_ + "/.other_stats", page_peers_);
  stats.add(report::entry_info_t(report::entry_virus, report::entry_virus_infected), false);
  stats.report_global_stats();
  // In the agent's order: cured, errors, checked, infected, moved, deleted, suspicious.
  EXPECT_EQ(stats_received(), (std::vector<std::string>{"c1 globalstat 4:0 9:1 0:10 1:2 5:0 21:0 3:0",
                                                        "c0 globalstat 4:0 9:0 0:0 1:1 5:0 21:0 3:0"}));
  stats.report_global_stats();
  EXPECT_EQ(stats_received().size(), 2u);

  monitor_->answer("get_stat", zu_test::monitor_double_t::reply("success", "scanned 15 viruses 2 skipped 1 moved 1"));
  stats.add(report::entry_info_t(report::entry_virus, report::entry_virus_infected), false);
  stats.report_global_stats();
  EXPECT_EQ(stats_received(),
            (std::vector<std::string>{
                "c1 globalstat 4:0 9:1 0:10 1:2 5:0 21:0 3:0", "c0 globalstat 4:0 9:0 0:0 1:1 5:0 21:0 3:0",
                "c1 globalstat 4:0 9:0 0:5 1:0 5:1 21:0 3:0", "c0 globalstat 4:0 9:0 0:0 1:1 5:0 21:0 3:0"}));
}

// Clear first sends what the agent has not had, then empties the list, the figures and
// the waiting threats: an action on a threat from before the Clear sends no record.
TEST_F(ResultsWithAgent, ClearSendsFirstThenEmpties) {
  start_agent();
  zu::results_t& page = open();
  page.add_new(threat("/a", ""), false);
  page.add_new(threat("/b", ""), false);
  page.add_new(threat("/b", "moved"), false);
  ASSERT_EQ(stats_received().size(), 1u);
  gtk_button_clicked(GTK_BUTTON(w("clear_button")));
  EXPECT_EQ(stats_received()[1], "c0 globalstat 4:0 9:0 0:0 1:2 5:1 21:0 3:0");
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(label("threats_label"), "0");
  page.add_new(threat("/a", "moved"), false);
  EXPECT_EQ(stats_received().size(), 2u);
}

// An agent that cannot be reached costs only the sending: the rows and figures are
// there, each failed step is logged once, and what was not sent goes out later.
TEST_F(ResultsWithAgent, UnreachableAgentEndsOnlyTheSending) {
  start_agent();
  start_monitor("scanned 4");
  // The agent's socket file gone: every request fails before it is sent.
  std::string const socket = dir_ + "/agent.sock";
  ASSERT_EQ(std::rename(socket.c_str(), (socket + ".away").c_str()), 0);
  zu_test::log_capture_t log(zu::level_alert);
  zu::results_t& page = open();
  page.add_new(threat("/c", ""), false);
  page.add_new(threat("/c", "deleted"), false);
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(label("cured_label"), "1");
  EXPECT_EQ(log.count("cannot send Scanner statistics - "), 1u);
  EXPECT_EQ(log.count("does not exist"), 1u);

  zu::results_stats_t stats(form_->xml(), dir_ + "/.other_stats", page_peers_);
  stats.add(report::entry_info_t(report::entry_virus, report::entry_virus_infected), false);
  stats.report_global_stats();
  // The monitor's part failed and the scanner's was still tried.
  EXPECT_EQ(log.count("does not exist"), 3u);

  ASSERT_EQ(std::rename((socket + ".away").c_str(), socket.c_str()), 0);
  stats.report_global_stats();
  EXPECT_EQ(stats_received(), (std::vector<std::string>{"c1 globalstat 4:0 9:0 0:4 1:0 5:0 21:0 3:0",
                                                        "c0 globalstat 4:0 9:0 0:0 1:1 5:0 21:0 3:0"}));
}

// The panel's own peers over the test's clients, outside central-protection mode.
class plain_peers_t : public zu::client_results_peers_t {
public:
  using client_results_peers_t::client_results_peers_t;
  bool hq_mode() override { return false; }
};

// The page as the panel builds it: its form's content already moved into the main
// window, with the file-monitor double behind the panel's own client.
class ResultsInMainWindow : public ResultsWithAgent {
protected:
  void SetUp() override {
    ResultsWithAgent::SetUp();
    embedded_ = true;
    page_peers_.reset(new plain_peers_t([] { return nullptr; }, [this] { return monitor_client_.get(); }));
  }
  void set_monitor_scanned(unsigned scanned) {
    monitor_->answer("get_stat", zu_test::monitor_double_t::reply("success", "scanned " + std::to_string(scanned)));
  }
};

// The monitor's figure follows the monitor: read when the page is built, again each
// time the user switches to the page, and on the refresh timer while the page shows.
TEST_F(ResultsInMainWindow, MonitorFigureFollowsTheMonitor) {
  start_monitor("scanned 120");
  open();
  EXPECT_EQ(label("scanned_guard_label"), "120");
  EXPECT_EQ(label("scanned_total_label"), "120");

  set_monitor_scanned(200);
  gtk_widget_hide(page_widget());  // another page
  gtk_widget_show(page_widget());  // back to this one
  EXPECT_EQ(label("scanned_guard_label"), "200");

  // Nobody switches pages: the timer, every ten seconds, brings the figure up to date.
  set_monitor_scanned(250);
  auto const started = std::chrono::steady_clock::now();
  EXPECT_TRUE(zu_test::wait_for([&] { return label("scanned_guard_label") == "250"; }, std::chrono::seconds(30)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "refreshed before its period";
  EXPECT_EQ(label("scanned_total_label"), "250");
}

// A scan that finds nothing adds no row and so no refresh: its count is stored all the
// same, and the next start of the panel shows it.
TEST_F(ResultsInMainWindow, CleanScanCountSurvivesRestart) {
  start_monitor("scanned 0");
  std::string const path = dir_ + "/.results_stats";
  zu::results_t& page = open();
  std::string const before = read_file(path);
  page.set_scanner_scanned(13);
  page.save_scanner_scanned();
  EXPECT_EQ(label("scanned_scanner_label"), "13");
  ASSERT_TRUE(zu_test::wait_for([&] { return read_file(path) != before; }, std::chrono::seconds(5)))
      << "the count of a clean scan is written within a second, without a quit";
  open();
  EXPECT_EQ(label("scanned_scanner_label"), "13");
}

}  // namespace
