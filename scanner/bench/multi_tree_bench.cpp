// How long the multi-root tree takes to start with many added roots in its state file:
// 1,000, 2,000 and 4,000 roots, half of them folders that exist. Start-up should grow in
// proportion to the roots (each doubling about doubles the time). Usage:
// multi_tree_bench [largest count]. Without a display it runs itself under xvfb-run.
#include "common/zu_values.h"
#include "scanner/multi_dir_tree.h"
#include "test_support/temp_dir.h"

#include <boost/archive/basic_archive.hpp>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The state file as the tree writes it, with `count` roots.
void write_state(const std::string& path, const std::string& root, int count) {
  std::string text = "22 serialization::archive " + std::to_string(boost::archive::BOOST_ARCHIVE_VERSION()) +
                     " 0 0 0 0 " + std::to_string(count) + " 0";
  for (int i = 0; i < count; ++i) {
    std::string const item = root + (i % 2 == 0 ? "/folder" : "/gone") + std::to_string(i % 100);
    text += " " + std::to_string(item.size()) + " " + item;
  }
  std::ofstream(path) << text;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    if (std::getenv("MULTI_TREE_BENCH_XVFB") != nullptr) {
      std::cerr << "multi_tree_bench: no display\n";
      return 1;
    }
    setenv("MULTI_TREE_BENCH_XVFB", "1", 1);
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::cerr << "multi_tree_bench: no display and no xvfb-run\n";
    return 1;
  }
  int const largest = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4000;
  char home[] = "/tmp/multi_tree_bench_XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;
  setenv("HOME", home, 1);
  g_mkdir_with_parents(zu::values::ravlo_dir().c_str(), 0700);
  std::string const root = std::string(home) + "/roots";
  for (int i = 0; i < 100; ++i) g_mkdir_with_parents((root + "/folder" + std::to_string(i)).c_str(), 0700);

  std::printf("multi_tree_bench: start-up with added roots\n");
  for (int count = std::max(1, largest / 4); count <= largest; count *= 2) {
    write_state(zu::values::ravlo_dir() + "/.multi_tree", root, count);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = gtk_tree_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    auto const start = std::chrono::steady_clock::now();
    {
      zu::multi_dir_tree_t tree(GTK_TREE_VIEW(view), std::string(home) + "/no-live-folder");
      std::chrono::duration<double, std::milli> const took = std::chrono::steady_clock::now() - start;
      std::printf("  %6d roots  %10.1f ms  (%zu kept)\n", count, took.count(), tree.added_roots().size());
    }
    gtk_widget_destroy(window);
  }
  zu_test::remove_tree(std::string(home));
  return 0;
}
