#include "scanner/multi_dir_tree.h"

#include "common/tests/gui_fixture.h"
#include "common/zu_values.h"
#include "scanner/tests/drop_uris.h"
#include "test_support/temp_dir.h"

#include <boost/archive/basic_archive.hpp>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef zu::multi_dir_tree_t::selection_t selection_t;

using zu_test::read_file;

// The tree over a view of its own, with folders and a fixed-roots folder in a sandbox.
class MultiDirTree : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    dir_ = zu_test::make_temp_dir("multi_tree_");
    for (const char* sub : {"/a", "/a/inner", "/c", "/sp ace", "/win", "/win/disk1", "/win/disk2"})
      g_mkdir_with_parents((dir_ + sub).c_str(), 0700);
    g_mkdir_with_parents(zu::values::ravlo_dir().c_str(), 0700);
    state_ = zu::values::ravlo_dir() + "/.multi_tree";
    std::system(("rm -f '" + state_ + "'*").c_str());
  }
  void TearDown() override {
    if (window_ != nullptr) {
      zu_test::pump();
      zu_test::screenshot(window_);
    }
    close();
    zu_test::remove_tree(dir_);
    std::system(("rm -f '" + state_ + "'*").c_str());
  }
  void close() {
    tree_.reset();
    if (window_ != nullptr) gtk_widget_destroy(window_);
    window_ = nullptr;
  }
  zu::multi_dir_tree_t& open(const std::string& fixed = "") {
    close();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 500, 300);
    view_ = GTK_TREE_VIEW(gtk_tree_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    tree_.reset(new zu::multi_dir_tree_t(view_, fixed.empty() ? dir_ + "/no-such-folder" : fixed));
    tree_->changed_signal.connect([this](const selection_t& paths) { heard_ = paths.get_store(); });
    gtk_widget_show_all(window_);
    zu_test::pump();
    return *tree_;
  }
  std::vector<std::string> labels() const { return zu_test::column_texts(gtk_tree_view_get_model(view_), 2); }
  void select_row(int index) { zu_test::select_row(view_, index); }
  void drop(const std::string& uri_list) {
    zu_test::drop_uris(GTK_WIDGET(view_), uri_list);
    zu_test::pump();
  }

  std::string dir_;
  std::string state_;
  GtkWidget* window_ = nullptr;
  GtkTreeView* view_ = nullptr;
  std::unique_ptr<zu::multi_dir_tree_t> tree_;
  std::vector<std::string> heard_;
};

// Added roots are kept in order, duplicates included, in the documented archive layout;
// a restart brings them back and removing one row erases one entry.
TEST_F(MultiDirTree, AddedRootsRoundTripThroughStateFile) {
  zu::multi_dir_tree_t& tree = open();
  std::string const a = dir_ + "/a";
  std::string const gone = dir_ + "/gone";
  tree.add_path(a);
  tree.add_path(gone);
  tree.add_path(a);
  EXPECT_EQ(labels(), (std::vector<std::string>{"/", a, a})) << "a path that names nothing gets no row";
  std::string const file = read_file(state_);
  std::string const tokens = "0 0 0 0 3 0 " + std::to_string(a.size()) + " " + a + " " + std::to_string(gone.size()) +
                             " " + gone + " " + std::to_string(a.size()) + " " + a;
  EXPECT_NE(file.find(tokens), std::string::npos) << file;

  open();
  EXPECT_EQ(tree_->added_roots(), (std::vector<std::string>{a, gone, a}));
  EXPECT_EQ(labels(), (std::vector<std::string>{"/", a, a}));
  select_row(0);
  tree_->remove_selected();
  EXPECT_EQ(labels().size(), 3u) << "the fixed root stays";
  select_row(1);
  EXPECT_TRUE(tree_->row_selected());
  tree_->remove_selected();
  EXPECT_EQ(tree_->added_roots(), (std::vector<std::string>{gone, a}));
  open();
  EXPECT_EQ(tree_->added_roots(), (std::vector<std::string>{gone, a}));
}

// The stored roots join the tree in one pass: the rows the store reports changed while
// the tree starts grow with the number of roots, not with its square (a rebuild per root
// made 1,000 roots take seconds and 4,000 minutes). The rows are those that adding the
// roots one by one gives.
TEST_F(MultiDirTree, StoredRootsJoinTheTreeInOnePass) {
  std::size_t const count = 200;
  std::vector<std::string> stored;
  std::string archive = "22 serialization::archive " + std::to_string(boost::archive::BOOST_ARCHIVE_VERSION()) +
                        " 0 0 0 0 " + std::to_string(count) + " 0";
  for (std::size_t i = 0; i < count; ++i) {
    stored.push_back(dir_ + (i % 3 == 0 ? "/a" : i % 3 == 1 ? "/c" : "/gone"));
    archive += " " + std::to_string(stored.back().size()) + " " + stored.back();
  }
  std::ofstream(state_) << archive;

  std::size_t changes = 0;
  guint const signal = g_signal_lookup("row-changed", GTK_TYPE_TREE_MODEL);
  gulong const hook = g_signal_add_emission_hook(
      signal, 0,
      [](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
        ++*static_cast<std::size_t*>(data);
        return TRUE;
      },
      &changes, nullptr);
  open();
  g_signal_remove_emission_hook(signal, hook);

  EXPECT_EQ(tree_->added_roots(), stored);
  std::vector<std::string> expected{"/"};
  for (const std::string& path : stored)
    if (path != dir_ + "/gone") expected.push_back(path);
  EXPECT_EQ(labels(), expected);
  EXPECT_LE(changes, 10 * count) << "rows changed while " << count << " roots were loaded";
}

// Each entry of the live-system folder is a fixed root: first in the view, labelled by
// its name, never removed and never stored. Without the folder "/" is the fixed root.
TEST_F(MultiDirTree, FixedRootsAreNeitherRemovedNorStored) {
  zu::multi_dir_tree_t& tree = open(dir_ + "/win");
  tree.add_path(dir_ + "/c");
  EXPECT_EQ(labels(), (std::vector<std::string>{"disk1", "disk2", dir_ + "/c"}));
  EXPECT_FALSE(tree.row_selected());
  tree.remove_selected();
  select_row(0);
  tree.remove_selected();
  EXPECT_EQ(labels().size(), 3u);
  EXPECT_EQ(read_file(state_).find("disk1"), std::string::npos);
  select_row(2);
  tree.remove_selected();
  EXPECT_EQ(labels(), (std::vector<std::string>{"disk1", "disk2"}));
}

// A damaged state file starts the tree without added roots and is kept aside, once,
// before the first rewrite.
TEST_F(MultiDirTree, DamagedStateFileIsKeptAside) {
  std::ofstream(state_) << "22 serialization::archive 17 0 0 0 0 4000000000 0 3 /xy";
  zu::multi_dir_tree_t& tree = open();
  EXPECT_TRUE(tree.added_roots().empty());
  tree.add_path(dir_ + "/c");
  EXPECT_EQ(read_file(state_ + ".damaged"), "22 serialization::archive 17 0 0 0 0 4000000000 0 3 /xy");
  tree.add_path(dir_ + "/a");
  EXPECT_FALSE(std::ifstream(state_ + ".damaged.1").good());
  open();
  EXPECT_EQ(tree_->added_roots(), (std::vector<std::string>{dir_ + "/c", dir_ + "/a"}));
}

// Dropped folders come in checked beside what was checked before; a folder under
// another dropped one and a name that would break the scanner's one-path-per-line
// input are left out; percent escapes are decoded.
TEST_F(MultiDirTree, DropAddsCheckedRootsAndRefusesLineBreaks) {
  zu::multi_dir_tree_t& tree = open();
  tree.add_path(dir_ + "/c");
  selection_t first;
  first.add_path(dir_ + "/c");
  tree.select(first, true);
  drop("file://" + dir_ + "/a\r\nfile://" + dir_ + "/a/inner\r\nfile://" + dir_ + "/evil%0A/etc\r\nfile://" + dir_ +
       "/sp%20ace\r\n");
  EXPECT_EQ(tree.added_roots(), (std::vector<std::string>{dir_ + "/c", dir_ + "/a", dir_ + "/sp ace"}));
  EXPECT_EQ(tree.get_pathes(), (std::vector<std::string>{dir_ + "/c", dir_ + "/a", dir_ + "/sp ace"}));
  EXPECT_EQ(heard_, tree.get_pathes());
  open();
  EXPECT_EQ(tree_->added_roots().size(), 3u);
}

// select() checks exactly the given paths; while insensitive a click on a check box
// changes nothing.
TEST_F(MultiDirTree, SelectWhileInsensitiveIgnoresClicks) {
  zu::multi_dir_tree_t& tree = open();
  tree.add_path(dir_ + "/a");
  tree.add_path(dir_ + "/c");
  selection_t only;
  only.add_path(dir_ + "/c");
  tree.select(only, false);
  EXPECT_EQ(tree.get_pathes(), std::vector<std::string>{dir_ + "/c"});
  GtkCellRenderer* toggle = zu_test::first_cell(gtk_tree_view_get_column(view_, 0));
  g_signal_emit_by_name(toggle, "toggled", "1");
  EXPECT_EQ(tree.get_pathes(), std::vector<std::string>{dir_ + "/c"});
  tree.select(only, true);
  g_signal_emit_by_name(toggle, "toggled", "1");
  EXPECT_EQ(tree.get_pathes(), (std::vector<std::string>{dir_ + "/a", dir_ + "/c"}));
}

}  // namespace
