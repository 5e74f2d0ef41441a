// How the window copes with a scanner that reports fast: a report of many objects (one in
// a hundred a threat) goes the whole road from a scanner child through the output parser
// and the scanner front-end to the scan results page and the Results page, while a
// high-priority tick measures the longest time the GTK main loop went without running.
// Beside it, the same report through the output parser alone, in the pipe's 4095-byte
// pieces. Usage: scan_pages_bench [objects]. Without a display it runs itself under
// xvfb-run.
#include "common/glade_xml.h"
#include "common/xml_form.h"
#include "common/zu_conf.h"
#include "results/file_result.h"
#include "results/results.h"
#include "results/results_peers.h"
#include "results/sc_results.h"
#include "scanner/consecutive_buffer_parser.h"
#include "scanner/scanner_api.h"
#include "scanner/scanner_pages.h"
#include "test_support/temp_dir.h"
#include "zulan/zu_parts.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock clock_t_;

double millis_since(clock_t_::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_t_::now() - start).count();
}

// Files the report names: a real scan reports files that exist (a vanished one is
// listed as "not found").
int const distinct_files = 1000;

std::string file_name(const std::string& root, int i) {
  char name[64];
  std::snprintf(name, sizeof name, "/folder%02d/file%04d", (i % distinct_files) / 100, i % distinct_files);
  return root + name;
}

void make_files(const std::string& root) {
  for (int i = 0; i < distinct_files; ++i) {
    std::string const path = file_name(root, i);
    g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0700);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file != nullptr) std::fclose(file);
  }
}

// The report of `count` objects under `root`, every hundredth infected, and the batch end.
std::string report_text(const std::string& root, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += file_name(root, i) + (i % 100 == 99 ? " infected with Bench.Virus\n" : " - Ok\n");
  return text + "\n";
}

// Plays the console scanner: for the path "<root>/<n>" prints the report of n objects.
int play_scanner() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty() || line[0] == '-') continue;
    std::string::size_type const slash = line.rfind('/');
    std::cout << report_text(line.substr(0, slash), std::atoi(line.c_str() + slash + 1)) << std::flush;
  }
  return 0;
}

class no_peers_t : public zu::results_peers_if {
public:
  int monitor_status() override { return zu::guard_api_t::status_stopped; }
  zu::guard_api_t::statistics_t monitor_statistics() override { return zu::guard_api_t::statistics_t(); }
  void clear_monitor_stats() override {}
  bool hq_mode() override { return false; }
  void send_stat(const zu_agent::agent_app_id_t&, const std::vector<ravlo::kelpd::ObjectInfoEx>&) override {}
  void send_global_stat(const zu_agent::agent_app_id_t&, const zu::global_stat_t&) override {}
};

// The floor's journal: nothing is shown.
struct no_journal_t : zu::journal_if {
  void write(const std::string&, zu::notify::notify_id, const std::string&) override {}
};

// The pages as the panel wires them, without the main window.
struct pages_t : zu::scanner_pages_if, zu::sc_results_peers_if {
  zu::scanner_api_t* api = nullptr;
  zu::results_t* results = nullptr;
  zu::sc_results_t* sc = nullptr;
  int finished = 0;

  void journal_write(const std::string&, zu::notify::notify_id, const std::string&) override {}
  void play_sound(zu::notify::notify_id) override {}
  void do_pending_events() override {}
  void set_status(const std::string& text) override { sc->set_status(text); }
  void set_sensitive(bool sensitive) override { sc->set_sensitive(sensitive); }
  void add_result(const zu::file_result_t& r, const std::vector<report::entry_t>& e) override { sc->add(r, e); }
  void set_progress(double fraction) override { sc->set_progress(fraction); }
  void scanner_finished() override {
    sc->scanner_finished();
    ++finished;
  }
  void scanner_terminated() override { sc->scanner_terminated(); }
  void add_new_result(const zu::file_result_t& r) override { results->add_new(r, true); }
  void save_scanner_scanned() override { results->save_scanner_scanned(); }
  void show_modes_panel(bool) override {}
  void apply_action(const zu::file_result_t&) override {}
  bool hq_mode() override { return false; }

  bool scan_active() override { return api->scan_active(); }
  int scan_time() override { return api->get_time(); }
  std::string exit_status() override { return api->get_exit_status(); }
  void pause() override {}
  void cont() override {}
  void restart() override {}
  void cure(zu::file_result_t&) override {}
  void move(zu::file_result_t&) override {}
  void remove(zu::file_result_t&) override {}
  zu::sc_action_paths_t take_action_paths() override { return zu::sc_action_paths_t(); }
  void results_add_new(const zu::file_result_t& r, bool select) override { results->add_new(r, select); }
  void set_scanner_scanned(unsigned count) override { results->set_scanner_scanned(count); }
  GtkWindow* main_window() override { return nullptr; }
};

struct stall_t {
  clock_t_::time_point last = clock_t_::now();
  double longest = 0;
};

gboolean tick(gpointer data) {
  stall_t* s = static_cast<stall_t*>(data);
  clock_t_::time_point const now = clock_t_::now();
  s->longest = std::max(s->longest, std::chrono::duration<double, std::milli>(now - s->last).count());
  s->last = now;
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("SCAN_PAGES_BENCH_SCANNER") != nullptr) return play_scanner();
  if (!gtk_init_check(&argc, &argv)) {
    if (std::getenv("SCAN_PAGES_BENCH_XVFB") != nullptr) {
      std::cerr << "scan_pages_bench: no display\n";
      return 1;
    }
    setenv("SCAN_PAGES_BENCH_XVFB", "1", 1);
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::cerr << "scan_pages_bench: no display and no xvfb-run\n";
    return 1;
  }
  int const count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  char home[] = "/tmp/scan_pages_bench_XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;
  setenv("HOME", home, 1);
  std::string const dir = std::string(home) + "/.ravlo";
  g_mkdir_with_parents(dir.c_str(), 0700);

  // The floor: the output parser alone, on the same report in the pipe's pieces.
  std::string const root = std::string(home) + "/files";
  make_files(root);
  std::string const report = report_text(root, count);
  std::size_t parsed = 0;
  no_journal_t no_journal;
  zu::scanner_pages_t no_pages(no_journal);
  zu::consecutive_buffer_parser_t parser(
      [&parsed](const zu::file_result_t&, const std::vector<report::entry_t>&) { ++parsed; }, [] { return true; },
      no_pages);
  clock_t_::time_point start = clock_t_::now();
  for (std::size_t at = 0; at < report.size(); at += 4095) parser(report.substr(at, 4095));
  double const parse_ms = millis_since(start);

  // The whole road.
  zu::xml_form_t scanner_form(ZU_SCANNER_FORM);
  scanner_form.init_form();
  zu::xml_form_t results_form(ZU_RESULTS_FORM);
  results_form.init_form();
  boost::shared_ptr<pages_t> pages(new pages_t);
  zu::results_t results(results_form.xml(), dir + "/.results", dir + "/.results_stats",
                        boost::shared_ptr<zu::results_peers_if>(new no_peers_t));
  zu::sc_results_t sc(scanner_form.xml(), pages, dir + "/.sc_results", dir + "/.sc_results_stats");
  gtk_widget_show(scanner_form.xml()->get("window1"));
  pages->results = &results;
  pages->sc = &sc;
  char self[4096];
  ssize_t const length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';
  setenv("SCAN_PAGES_BENCH_SCANNER", "1", 1);
  zu::zu_conf_t conf(dir + "/no-defaults.conf");
  conf.scanner = self;
  zu::scanner_api_t api(conf, pages);
  pages->api = &api;
  api.cont();
  while (gtk_events_pending()) gtk_main_iteration();

  stall_t stall;
  g_timeout_add_full(G_PRIORITY_HIGH, 2, &tick, &stall, nullptr);
  start = clock_t_::now();
  stall.last = start;
  api.scan({root + "/" + std::to_string(count)}, false, false);
  while (pages->finished == 0) g_main_context_iteration(nullptr, TRUE);
  double const road_ms = millis_since(start);

  std::printf("scan_pages_bench: %d objects, %d threats\n", count, count / 100);
  std::printf("  longest main-loop stall  %10.1f ms   (goal: under 100 ms)\n", stall.longest);
  std::printf("  whole road               %10.1f ms\n", road_ms);
  std::printf("  output parser alone      %10.1f ms   (%zu records)\n", parse_ms, parsed);
  std::printf("  ratio road / parser      %10.1f\n", parse_ms > 0 ? road_ms / parse_ms : 0.0);
  api.terminate();
  zu_test::remove_tree(std::string(home));
  return 0;
}
