// Start-up of the results list with a long list file: the time until every record is in
// the view and the view has drawn, and the longest time the main loop could not run
// meanwhile; beside the floor of the same run: a plain read of the same file into a
// GtkListStore that no view shows, one row per record with its path, action, time and
// source icon.
#include "common/glib_ptr.h"
#include "common/zu_pictures.h"
#include "common/zu_time.h"
#include "results/file_result.h"
#include "results/results_treeview.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/split_member.hpp>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock clock_type;

double ms_since(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// The list file's stored form: records one after the other, no count in front.
struct list_t {
  const std::vector<zu::file_result_t>* records = nullptr;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    for (const zu::file_result_t& r : *records) ar& const_cast<zu::file_result_t&>(r);
  }
};

}  // namespace

BOOST_CLASS_VERSION(list_t, 0)
BOOST_CLASS_TRACKING(list_t, boost::serialization::track_never)

namespace {

// What a long-used panel gathers: threats found by scans, the monitor's moved files,
// archives with members, and files that could not be checked.
std::vector<zu::file_result_t> realistic_records(int count) {
  std::vector<zu::file_result_t> records;
  records.reserve(count);
  for (int i = 0; i < count; ++i) {
    zu::file_result_t r;
    std::string const dir = "/home/user/Downloads/batch" + std::to_string(i / 100);
    r.path = dir + "/file" + std::to_string(i) + ".exe";
    r.event_src = zu::file_result_t::event_src_scanner;
    r.time = 1700000000L + i;
    r.program = "ravlo-zu";
    switch (i % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        r.action = "threat detected";
        r.infected = true;
        r.virus_type = "infected";
        r.report = r.path + " infected with Eicar-Test-Signature\n\n";
        break;
      case 5:
      case 6:
        r.event_src = zu::file_result_t::event_src_guard;
        r.action = "moved";
        r.infected = true;
        r.virus_type = "infected";
        r.report = r.path + " infected with Trojan.Generic.12345\n\n";
        r.time2 = r.time + 5;
        break;
      case 7:
      case 8:
        r.path = dir + "/archive" + std::to_string(i) + ".zip";
        r.action = "deleted";
        r.infected = true;
        r.virus_type = "infected";
        r.report = r.path + " - archive\n>" + r.path + "/setup/file.exe infected with Eicar-Test-Signature\n>" +
                   r.path + "/readme.txt - Ok\n\n";
        break;
      default:
        r.action = "contains an error";
        r.error = 13;
        break;
    }
    records.push_back(r);
  }
  return records;
}

void write_list(const std::string& path, const std::vector<zu::file_result_t>& records) {
  std::ofstream out(path);
  boost::archive::text_oarchive archive(out, 0);
  list_t list;
  list.records = &records;
  archive << list;
}

// The floor: the same file read with a plain archive into a store no view shows.
double floor_ms(const std::string& path) {
  auto const start = clock_type::now();
  const zu::gobject_ptr<GtkListStore> held(gtk_list_store_new(
      7, GDK_TYPE_PIXBUF, G_TYPE_STRING, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_POINTER));
  GtkListStore* store = held.get();
  std::vector<std::unique_ptr<zu::file_result_t>> kept;
  {
    std::ifstream in(path);
    boost::archive::text_iarchive archive(in, 0);
    // The list's own class preamble comes first; the records follow it.
    unsigned class_version = 0, tracking = 0;
    in >> class_version >> tracking;
    for (;;) {
      std::unique_ptr<zu::file_result_t> r(new zu::file_result_t);
      try {
        archive >> *r;
      } catch (const std::exception&) {
        break;
      }
      std::string const time = zu_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", std::max(r->time, r->time2));
      GtkTreeIter row;
      gtk_list_store_append(store, &row);
      gtk_list_store_set(
          store, &row, 0,
          r->event_src == zu::file_result_t::event_src_guard ? zu_pictures::guard_icon() : zu_pictures::scanner_icon(),
          1, r->path.c_str(), 4, r->action.c_str(), 5, time.c_str(), 6, r.get(), -1);
      kept.push_back(std::move(r));
    }
  }
  double const elapsed = ms_since(start);
  if (kept.empty()) std::fprintf(stderr, "floor read no record\n");
  return elapsed;
}

struct run_t {
  GtkWidget* tree = nullptr;
  int expected = 0;
  std::string path;
  std::unique_ptr<zu::results_treeview_t> view;
  clock_type::time_point start;
  clock_type::time_point last_tick;
  double longest_stall = 0;
  bool started = false;
  bool ask_count = false;
  int pending = -1;
  bool loaded = false;
  double shown_ms = -1;
  GMainLoop* loop = nullptr;
};

gboolean probe(gpointer data) {
  run_t* run = static_cast<run_t*>(data);
  auto const now = clock_type::now();
  if (run->started) {
    double const gap = std::chrono::duration<double, std::milli>(now - run->last_tick).count();
    run->longest_stall = std::max(run->longest_stall, gap);
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(run->tree));
    if (!run->loaded && model != nullptr && gtk_tree_model_iter_n_children(model, nullptr) == run->expected) {
      run->loaded = true;
      gtk_widget_queue_draw(run->tree);
    }
  }
  run->last_tick = now;
  return TRUE;
}

gboolean start_load(gpointer data) {
  run_t* run = static_cast<run_t*>(data);
  run->started = true;
  run->start = clock_type::now();
  run->view.reset(new zu::results_treeview_t(run->tree, nullptr, run->path));
  // The status panel builds the Results page by asking for this count.
  if (run->ask_count) run->pending = run->view->number_of_notifies();
  return FALSE;
}

unsigned const after_shown_ms = 3000;

gboolean stop(gpointer data) {
  g_main_loop_quit(static_cast<run_t*>(data)->loop);
  return FALSE;
}

gboolean on_expose(GtkWidget*, GdkEventExpose*, gpointer data) {
  run_t* run = static_cast<run_t*>(data);
  if (run->loaded && run->shown_ms < 0) {
    run->shown_ms = ms_since(run->start);
    // The view measures the rows out of sight after it has drawn: the stalls of that
    // count too.
    g_timeout_add(after_shown_ms, &stop, run);
  }
  return FALSE;
}

gboolean give_up(gpointer data) {
  g_main_loop_quit(static_cast<run_t*>(data)->loop);
  return FALSE;
}

}  // namespace

// One load into a fresh window; false when the list was not shown in time.
bool measure(const std::string& path, int count, bool ask_count, double floor) {
  run_t run;
  run.expected = count;
  run.path = path;
  run.ask_count = ask_count;
  run.loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  run.tree = gtk_tree_view_new();
  gtk_container_add(GTK_CONTAINER(scrolled), run.tree);
  gtk_container_add(GTK_CONTAINER(window), scrolled);
  g_signal_connect_after(run.tree, "expose-event", G_CALLBACK(on_expose), &run);
  gtk_widget_show_all(window);
  while (gtk_events_pending()) gtk_main_iteration();

  run.last_tick = clock_type::now();
  guint const probe_id = g_timeout_add(1, &probe, &run);
  g_idle_add(&start_load, &run);
  guint const give_up_id = g_timeout_add_seconds(600, &give_up, &run);
  g_main_loop_run(run.loop);
  g_source_remove(probe_id);
  if (run.shown_ms < 0) {
    std::printf("results list load, %d records: not shown within 600 s\n", count);
    return false;
  }
  g_source_remove(give_up_id);
  std::printf(
      "results list load, %d records%s: ours %.0f ms, floor (plain read into a detached GtkListStore) "
      "%.0f ms, ratio %.2f\n",
      count, ask_count ? ", count of waiting rows asked at once as the panel does" : ", the view alone", run.shown_ms,
      floor, run.shown_ms / floor);
  std::printf(
      "  longest main-loop stall from the start of the load to %u ms after the list was shown: %.0f ms "
      "(goal: under 100 ms)\n",
      after_shown_ms, run.longest_stall);
  run.view.reset();
  gtk_widget_destroy(window);
  g_main_loop_unref(run.loop);
  return true;
}

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "results_load_bench: needs a display\n");
    return 1;
  }
  int const count = argc > 1 ? std::atoi(argv[1]) : 100000;
  char pattern[] = "/tmp/results_load_bench_XXXXXX";
  std::string const dir = mkdtemp(pattern);
  std::string const path = dir + "/.results";
  write_list(path, realistic_records(count));

  double const floor = floor_ms(path);
  bool const shown = measure(path, count, false, floor) && measure(path, count, true, floor);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return shown ? 0 : 1;
}
