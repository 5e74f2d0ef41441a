/*
 * Drives a directory tree view, loaded from a Glade window, against a real temporary folder, and
 * checks what the tree lists, how its check boxes spread up and down, and how it answers keys and
 * clicks. The fixture builds a small file tree, wraps the view in a dir_tree_t and counts every
 * changed_signal emission, keeping the store of the last one. The helpers find rows by their path
 * column, then expand, click, select or send keys to them. After each of these actions they pump
 * the main loop, so the tree's handlers have run before the test reads the model.
 */
#include "common/dir_tree.h"
#include "common/glib_ptr.h"
#include "common/gtk_ptr.h"
#include "common/tests/log_capture.h"
#include "common/tests/widget_form.h"
#include "common/tree_cell.h"
#include "test_support/temp_dir.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Store columns of the tree, in their order.
enum { checked_col, icon_col, name_col, path_col, inconsistent_col, size_col, fixed_col };

// Writes exactly size bytes, so each file's size is the number passed; the size-column cases
// depend on this.
void make_file(const std::string& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(size, 'x');
}

class DirTree : public zu_test::window_test_t {
protected:
  void SetUp() override {
    window_test_t::SetUp();
    view_ = GTK_TREE_VIEW(open("dir_tree.glade", "tree_window")("tree_view"));
    tree_.reset(new zu::dir_tree_t(view_));
    tree_->changed_signal.connect([this](const zu::dir_tree_t::selection_t& s) {
      ++emitted_;
      last_ = s.get_store();
    });
    // Layout: directory a holds deep and note.txt, b and empty are siblings, .hidden is a dot
    // file, and the three sizes 12800, 1024 and 1535 sit around the one-kilobyte step.
    fs::create_directories(dir_ / "home/a/deep");
    fs::create_directories(dir_ / "home/b");
    fs::create_directories(dir_ / "home/empty");
    make_file(dir_ / "home/.hidden", 1);
    make_file(dir_ / "home/big.bin", 12800);
    make_file(dir_ / "home/k1024", 1024);
    make_file(dir_ / "home/k1535", 1535);
    make_file(dir_ / "home/a/note.txt", 3);
    home_ = dir_ / "home";
  }
  void TearDown() override {
    window_test_t::TearDown();
    tree_.reset();
  }

  GtkTreeModel* model() { return gtk_tree_view_get_model(view_); }
  std::string text(GtkTreeIter* row, int column) { return zu::tree_cell_text(model(), row, column); }
  // The gboolean is compared with FALSE, so any nonzero value the store holds counts as set.
  bool flag(GtkTreeIter* row, int column) {
    gboolean value = FALSE;
    gtk_tree_model_get(model(), row, column, &value, -1);
    return value != FALSE;
  }
  // The first row (depth first) whose path column is `path`; false when none.
  bool find(const std::string& path, GtkTreeIter* found, GtkTreeIter* parent = nullptr) {
    GtkTreeIter row;
    for (gboolean more = gtk_tree_model_iter_children(model(), &row, parent); more;
         more = gtk_tree_model_iter_next(model(), &row)) {
      if (text(&row, path_col) == path) {
        *found = row;
        return true;
      }
      // Only rows already in the model are searched, so entries of a directory that has not been
      // expanded are not found until expand has loaded them.
      if (find(path, found, &row)) return true;
    }
    return false;
  }
  // On a missing path the test fails but still gets a zeroed iterator back; anything read from it
  // afterwards is meaningless.
  GtkTreeIter row(const std::string& path) {
    GtkTreeIter it = {};
    EXPECT_TRUE(find(path, &it)) << path;
    return it;
  }
  std::vector<std::string> children(const std::string& path, int column = name_col) {
    GtkTreeIter parent = row(path);
    std::vector<std::string> names;
    GtkTreeIter child;
    for (gboolean more = gtk_tree_model_iter_children(model(), &child, &parent); more;
         more = gtk_tree_model_iter_next(model(), &child))
      names.push_back(text(&child, column));
    return names;
  }
  void expand(const std::string& path) {
    GtkTreeIter it = row(path);
    const zu::tree_path_ptr where(gtk_tree_model_get_path(model(), &it));
    // Passing FALSE expands this one row only; the pump that follows lets the tree fill in the
    // directory's entries.
    gtk_tree_view_expand_row(view_, where.get(), FALSE);
    zu_test::pump();
  }
  // A click on the row's check box.
  void click(const std::string& path) {
    GtkTreeIter it = row(path);
    const zu::gchar_ptr where(gtk_tree_model_get_string_from_iter(model(), &it));
    // The cell is named by the row's string path, such as "0:1" for the second child of the first
    // root, and toggled in column 0.
    zu_test::toggle_cell(view_, 0, where.get());
    zu_test::pump();
  }
  void choose(const std::string& path) {
    GtkTreeIter it = row(path);
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view_), &it);
  }
  gboolean key(guint keyval) {
    const zu::gdk_event_ptr event = zu_test::event_on(GTK_WIDGET(view_), GDK_KEY_PRESS);
    event->key.keyval = keyval;
    gboolean consumed = FALSE;
    // The return value tells whether some handler consumed the key.
    g_signal_emit_by_name(view_, "key-press-event", event.get(), &consumed);
    zu_test::pump();
    return consumed;
  }
  bool checked(const std::string& path) {
    GtkTreeIter it = row(path);
    return flag(&it, checked_col);
  }
  bool inconsistent(const std::string& path) {
    GtkTreeIter it = row(path);
    return flag(&it, inconsistent_col);
  }

  zu_test::temp_dir_t dir_;
  std::string home_;
  GtkTreeView* view_ = nullptr;
  std::unique_ptr<zu::dir_tree_t> tree_;
  // Counts changed_signal emissions; last_ holds the store of the most recent one.
  int emitted_ = 0;
  std::vector<std::string> last_;
};

TEST_F(DirTree, RootShowsItsLabelAndAPlaceholderUntilExpanded) {
  tree_->add_root_path(home_, "Home", true);
  EXPECT_EQ(emitted_, 1);
  GtkTreeIter root = row(home_);
  EXPECT_EQ(text(&root, name_col), "Home");
  EXPECT_TRUE(flag(&root, fixed_col));
  // Before expansion the root has a single "(Empty)" child whose path column is empty.
  EXPECT_EQ(children(home_), (std::vector<std::string>{"(Empty)"}));
  EXPECT_EQ(children(home_, path_col), (std::vector<std::string>{""}));
}

TEST_F(DirTree, RootThatDoesNotExistAddsNothingAndEmitsNothing) {
  tree_->add_root_path(dir_ / "missing", "Missing", false);
  EXPECT_EQ(gtk_tree_model_iter_n_children(model(), nullptr), 0);
  EXPECT_EQ(emitted_, 0);
}

TEST_F(DirTree, ExpandingListsDirectoriesFirstThenFilesAndHidesDotEntries) {
  tree_->add_root_path(home_, "Home", true);
  expand(home_);
  EXPECT_EQ(children(home_), (std::vector<std::string>{"a", "b", "empty", "big.bin", "k1024", "k1535"}));
  tree_->set_show_hidden(true);
  // The hidden flag does not relist rows that are already loaded, so a collapse and a fresh
  // expansion are needed before .hidden appears.
  EXPECT_EQ(children(home_).size(), 6u);  // only later expansions see it
  expand(dir_ / "home/a");
  gtk_tree_view_collapse_all(view_);
  expand(home_);
  EXPECT_EQ(children(home_), (std::vector<std::string>{"a", "b", "empty", ".hidden", "big.bin", "k1024", "k1535"}));
}

TEST_F(DirTree, SizesAreCutToOneDecimalAndDirectoriesHaveNone) {
  tree_->add_root_path(home_, "Home", true);
  expand(home_);
  struct {
    const char* name;
    const char* size;
  } const cases[] = {{"big.bin", "12.5 KB"}, {"k1024", "1024.0 bytes"}, {"k1535", "1.4 KB"}, {"a", ""}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    GtkTreeIter it = row(home_ + "/" + c.name);
    EXPECT_EQ(text(&it, size_col), c.size);
  }
}

TEST_F(DirTree, EmptyDirectoryShowsOnePlaceholderWithoutCheckBox) {
  tree_->add_root_path(home_, "Home", true);
  expand(home_);
  expand(dir_ / "home/empty");
  EXPECT_EQ(children(dir_ / "home/empty"), (std::vector<std::string>{"(Empty)"}));
  GtkTreeIter parent = row(dir_ / "home/empty");
  GtkTreeIter placeholder;
  ASSERT_TRUE(gtk_tree_model_iter_children(model(), &placeholder, &parent));
  GtkTreeViewColumn* column = gtk_tree_view_get_column(view_, 0);
  // Runs the column's cell-data pass for the placeholder, so the renderer's visible property
  // reflects that row.
  gtk_tree_view_column_cell_set_cell_data(column, model(), &placeholder, FALSE, FALSE);
  gboolean visible = TRUE;
  g_object_get(zu_test::first_cell(column), "visible", &visible, nullptr);
  EXPECT_FALSE(visible);
}

TEST_F(DirTree, UncheckingAChildUnchecksItsParentsAndLeavesItsSiblings) {
  tree_->add_root_path(home_, "Home", true);
  expand(home_);
  click(home_);
  EXPECT_TRUE(checked(home_));
  EXPECT_TRUE(checked(dir_ / "home/a"));
  EXPECT_TRUE(checked(dir_ / "home/b"));
  // A fully checked directory is reported as the directory itself, not as its entries.
  EXPECT_EQ(last_, (std::vector<std::string>{home_}));

  click(dir_ / "home/a");
  EXPECT_FALSE(checked(home_));
  EXPECT_FALSE(checked(dir_ / "home/a"));
  EXPECT_TRUE(checked(dir_ / "home/b"));
  EXPECT_TRUE(inconsistent(home_));
  EXPECT_FALSE(inconsistent(dir_ / "home/b"));
  std::vector<std::string> const files = {dir_ / "home/b", dir_ / "home/empty", dir_ / "home/big.bin",
                                          dir_ / "home/k1024", dir_ / "home/k1535"};
  // Unchecking a splits home into its remaining shown entries. The unexpanded empty directory is
  // listed, and .hidden is not, because hidden entries are off.
  EXPECT_EQ(last_, files);
  EXPECT_EQ(tree_->get_selected(), files);
}

TEST_F(DirTree, SubdirectoryOfACheckedDirectoryLoadedLaterShowsChecked) {
  tree_->add_root_path(home_, "Home", true);
  click(home_);
  expand(home_);
  expand(dir_ / "home/a");
  EXPECT_TRUE(checked(dir_ / "home/a/deep"));
  EXPECT_TRUE(checked(dir_ / "home/a/note.txt"));
}

TEST_F(DirTree, SelectMarksTheRowsAboveAndChecksThePathOnceLoaded) {
  tree_->add_root_path(dir_.path(), "Temp", true);
  expand(dir_.path());
  zu::dir_tree_t::selection_t wanted;
  wanted.add_path(dir_ / "home/a");
  tree_->select(wanted);
  // home is not loaded yet, so the rows above the wanted path are only marked inconsistent, and a
  // gets checked once expansion creates it.
  EXPECT_EQ(last_, (std::vector<std::string>{dir_ / "home/a"}));
  EXPECT_TRUE(inconsistent(dir_.path()));
  EXPECT_TRUE(inconsistent(home_));
  expand(home_);
  EXPECT_TRUE(checked(dir_ / "home/a"));
  EXPECT_FALSE(inconsistent(dir_ / "home/a"));
  EXPECT_FALSE(checked(dir_ / "home/b"));
}

TEST_F(DirTree, OnlyTheSelectedUserRootIsRemoved) {
  tree_->add_root_path(home_, "Home", true);
  tree_->add_root_path(dir_ / "home/a", dir_ / "home/a", false);
  tree_->add_root_path(dir_ / "home/b", dir_ / "home/b", false);
  expand(home_);
  // Three refusals in turn: nothing selected, a fixed root, and a row below the top level.
  EXPECT_EQ(tree_->remove_selected(), "");  // nothing selected
  choose(home_);
  EXPECT_EQ(tree_->remove_selected(), "");  // fixed
  choose(dir_ / "home/big.bin");
  EXPECT_EQ(tree_->remove_selected(), "");  // below the top level
  EXPECT_EQ(gtk_tree_model_iter_n_children(model(), nullptr), 3);

  GtkTreeIter user_root;
  // Index 1 is the second root, the user root for home/a.
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(model(), &user_root, nullptr, 1));
  gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view_), &user_root);
  int const before = emitted_;
  EXPECT_EQ(tree_->remove_selected(), dir_ / "home/a");
  EXPECT_EQ(emitted_, before + 1);
  EXPECT_EQ(gtk_tree_model_iter_n_children(model(), nullptr), 2);
  GtkTreeIter now;
  ASSERT_TRUE(gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view_), nullptr, &now));
  // After the removal, the selection moves to the next root.
  EXPECT_EQ(text(&now, path_col), dir_ / "home/b");
}

TEST_F(DirTree, SamePathUnderTwoRootsIsCheckedInBothPlaces) {
  tree_->add_root_path(home_, "Home", true);
  tree_->add_root_path(dir_ / "home/b", "B", false);
  expand(home_);
  // The depth-first search reaches home/b under the expanded Home root before the B root, so this
  // click lands there and the second root must mirror it.
  click(dir_ / "home/b");
  GtkTreeIter second_root;
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(model(), &second_root, nullptr, 1));
  EXPECT_TRUE(flag(&second_root, checked_col));
  EXPECT_TRUE(checked(dir_ / "home/b"));
  click(dir_ / "home/b");
  EXPECT_FALSE(flag(&second_root, checked_col));
  EXPECT_TRUE(tree_->get_selected().empty());
}

TEST_F(DirTree, WhileInsensitiveNothingIsCheckedButKeysStillReport) {
  tree_->add_root_path(home_, "Home", true);
  tree_->set_sensitive(false);
  int const before = emitted_;
  click(home_);
  // The click is ignored, yet Return and space are still consumed and each emits once, which gives
  // the count of two below.
  EXPECT_FALSE(checked(home_));
  EXPECT_EQ(emitted_, before);
  choose(home_);
  EXPECT_TRUE(key(GDK_Return));
  EXPECT_TRUE(key(GDK_space));
  EXPECT_FALSE(checked(home_));
  EXPECT_EQ(emitted_, before + 2);
}

TEST_F(DirTree, KeysToggleCollapseAndExpandTheSelectedRow) {
  tree_->add_root_path(home_, "Home", true);
  choose(home_);
  EXPECT_TRUE(key(GDK_Right));
  const zu::tree_path_ptr where(gtk_tree_path_new_first());
  // Right expands the first top-level row and loads its six entries, Left collapses it, and Tab is
  // not consumed.
  EXPECT_TRUE(gtk_tree_view_row_expanded(view_, where.get()));
  EXPECT_EQ(children(home_).size(), 6u);
  EXPECT_TRUE(key(GDK_space));
  EXPECT_TRUE(checked(home_));
  EXPECT_TRUE(key(GDK_Left));
  EXPECT_FALSE(gtk_tree_view_row_expanded(view_, where.get()));
  EXPECT_FALSE(key(GDK_Tab));
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view_));
  // With no row selected, these keys are still reported as consumed.
  for (guint k : {GDK_Return, GDK_space, GDK_Left, GDK_Right}) EXPECT_TRUE(key(k));  // nothing selected: no harm
}

TEST_F(DirTree, RightKeyOnAFileLogsTheFailureAndLeavesAnOpenPlaceholder) {
  tree_->add_root_path(home_, "Home", true);
  expand(home_);
  std::string const file = dir_ / "home/k1024";
  choose(file);
  // Errors are captured from here on; expanding a plain file logs one error naming its path, and
  // the row is left open with its placeholder.
  zu_test::log_capture_t log(zu::level_error);
  EXPECT_TRUE(key(GDK_Right));
  EXPECT_EQ(log.count(file), 1u);
  EXPECT_EQ(children(file), (std::vector<std::string>{"(Empty)"}));
  GtkTreeIter it = row(file);
  const zu::tree_path_ptr where(gtk_tree_model_get_path(model(), &it));
  EXPECT_TRUE(gtk_tree_view_row_expanded(view_, where.get()));
}

TEST_F(DirTree, RightButtonReleaseAsksForThePopup) {
  int popups = 0;
  tree_->popup_signal.connect([&] { ++popups; });
  // Button 1 and button 3 releases are both sent, and exactly one popup request must result.
  for (guint button : {1u, 3u}) {
    const zu::gdk_event_ptr event = zu_test::event_on(GTK_WIDGET(view_), GDK_BUTTON_RELEASE);
    event->button.button = button;
    gboolean consumed = FALSE;
    g_signal_emit_by_name(view_, "button-release-event", event.get(), &consumed);
  }
  EXPECT_EQ(popups, 1);
}

TEST_F(DirTree, CollapseAllWithoutRowsLogsAndDoesNothing) {
  // On an empty tree, collapse_all only writes a debug line.
  zu_test::log_capture_t log(zu::level_debug);
  tree_->collapse_all();
  EXPECT_EQ(log.count("nothing to collapse"), 1u);
}

}  // namespace
