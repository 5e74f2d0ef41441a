/*
 * Checks the results tree view: how rows are added, shown, ordered, selected and counted as
 * waiting ("notifies"), and how they are saved to a list file and read back, including a long list
 * read while the main loop runs. The fixture builds a window with a bare tree view and a one-item
 * pop-up menu. open() ends any earlier view before it builds a new one over the same widgets and
 * list file, so a second open() plays a restart of the panel. Small helpers read cell text by
 * column and collect the row names, the top-level rows and the selected paths.
 */
#include "results/results_treeview.h"

#include "common/glib_ptr.h"
#include "common/gtk_ptr.h"
#include "common/tests/gui_fixture.h"
#include "common/tree_cell.h"
#include "common/zu_time.h"
#include "results/file_result.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using zu::file_result_t;
using zu::results_treeview_t;

// Column indices of the view's model as the tests read them; the order must match the model the
// view builds. col_record holds the row's record pointer, which is null for archive member rows.
enum { col_source, col_name, col_icon, col_details, col_action, col_time, col_record };

// An infected scanner result at time 1000. An empty report gives a single row, and a report with
// ">" lines gives member rows below it.
file_result_t result(const std::string& path, const std::string& action, const std::string& report = "") {
  file_result_t r;
  r.path = path;
  r.action = action;
  r.report = report;
  r.event_src = file_result_t::event_src_scanner;
  r.infected = true;
  r.virus_type = "infected";
  r.time = 1000;
  return r;
}

std::string text(GtkTreeModel* model, GtkTreeIter* row, int column) { return zu::tree_cell_text(model, row, column); }

// A window holding the tree view and a pop-up menu, as the pages give them, over a
// list file in a folder of the test's own.
class ResultsTreeview : public zu_test::gui_test_t {
protected:
  // The tree view starts with no model, because the view supplies it. The menu item is shown so
  // that a popped-up menu counts as visible.
  void SetUp() override {
    gui_test_t::SetUp();
    dir_ = zu_test::make_temp_dir("results_treeview_");
    file_ = dir_ + "/.results";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 700, 300);
    tree_ = gtk_tree_view_new();
    gtk_container_add(GTK_CONTAINER(window_), tree_);
    menu_ = gtk_menu_new();
    GtkWidget* item = gtk_menu_item_new_with_label("Cure");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    gtk_widget_show(item);
  }
  // The view is ended first, while the tree and menu it was built over still exist.
  void TearDown() override {
    zu_test::screenshot(window_);
    view_.reset();
    gtk_widget_destroy(menu_);
    gtk_widget_destroy(window_);
    zu_test::remove_tree(dir_);
  }
  // The earlier view is ended before the new one is built, so what it writes at its end is already
  // in the file the new one reads. The pump lets a load that runs in the main loop finish before
  // open() returns.
  results_treeview_t& open() {
    view_.reset();
    view_.reset(new results_treeview_t(tree_, menu_, file_));
    gtk_widget_show_all(window_);
    zu_test::pump();
    return *view_;
  }
  GtkTreeModel* model() const { return gtk_tree_view_get_model(GTK_TREE_VIEW(tree_)); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    GtkTreeIter row;
    for (bool more = gtk_tree_model_get_iter_first(model(), &row); more; more = gtk_tree_model_iter_next(model(), &row))
      out.push_back(text(model(), &row, col_name));
    return out;
  }
  // A missing index fails the EXPECT, but the iterator returned is then unset, so callers should
  // not use it.
  GtkTreeIter top(int index) const {
    GtkTreeIter row;
    EXPECT_TRUE(gtk_tree_model_iter_nth_child(model(), &row, nullptr, index));
    return row;
  }
  std::vector<std::string> selected_paths() const {
    std::vector<std::string> out;
    for (const file_result_t& r : view_->get_selected()) out.push_back(r.path);
    return out;
  }
  std::string dir_;
  std::string file_;
  GtkWidget* window_ = nullptr;
  GtkWidget* tree_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::unique_ptr<results_treeview_t> view_;
};

// With time 100 and time2 200, the time column shows the later one, 200, in the format given here,
// which ends in a space. An empty report gives no details text and no child rows.
TEST_F(ResultsTreeview, EmptyReportGivesOneRowWithLaterTime) {
  results_treeview_t& view = open();
  file_result_t r = result("/home/u/f", "moved");
  r.time = 100;
  r.time2 = 200;
  view.add_new(r, false);
  ASSERT_EQ(gtk_tree_model_iter_n_children(model(), nullptr), 1);
  GtkTreeIter row = top(0);
  EXPECT_EQ(gtk_tree_model_iter_n_children(model(), &row), 0);
  EXPECT_EQ(text(model(), &row, col_name), "/home/u/f");
  EXPECT_EQ(text(model(), &row, col_details), "");
  EXPECT_EQ(text(model(), &row, col_time), zu_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", 200));
  GdkPixbuf* icon = nullptr;
  gtk_tree_model_get(model(), &row, col_source, &icon, -1);
  // gtk_tree_model_get returns a new reference for an object column, so the pixbuf must be
  // released here.
  const zu::gobject_ptr<GdkPixbuf> owned(icon);
  EXPECT_NE(icon, nullptr);
}

// Blanks, dashes and "!" around the word are stripped, for example "  cured ! " becomes "cured".
TEST_F(ResultsTreeview, ActionCellShowsCleanedWordOrErrorText) {
  struct row_t {
    const char* name;
    const char* action;
    int error;
    std::string shown;
  } const rows[] = {
      {"BlanksAndBang", "  cured ! ", 0, "cured"},
      {"FramedByDashes", " - moved - ", 0, "moved"},
      // The system's text wins over the word whenever an error number is set.
      {"ErrorNumber", "moved", 13, std::strerror(13)},
  };
  results_treeview_t& view = open();
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    // One view serves every row, and clear() empties it so the new row is always top(0).
    view.clear();
    file_result_t r = result("/f", row.action);
    r.error = row.error;
    view.add_new(r, false);
    GtkTreeIter first = top(0);
    EXPECT_EQ(text(model(), &first, col_action), row.shown);
  }
}

// The first report line names the archive and each ">" line names a member.
// "/home/u/a.zip/dir/file" is shown relative to its parent as "dir/file".
TEST_F(ResultsTreeview, ArchiveMembersHangBelowWithRelativeNames) {
  results_treeview_t& view = open();
  view.add_new(result("/home/u/a.zip", "",
                      "/home/u/a.zip - archive\n>/home/u/a.zip/dir/file infected with EICAR\n>/other/x - Ok\n\n"),
               false);
  GtkTreeIter root = top(0);
  EXPECT_EQ(text(model(), &root, col_name), "/home/u/a.zip");
  std::string const details = text(model(), &root, col_details);
  EXPECT_NE(details.find(" - threat detected"), std::string::npos) << details;
  ASSERT_EQ(gtk_tree_model_iter_n_children(model(), &root), 2);
  GtkTreeIter member;
  gtk_tree_model_iter_nth_child(model(), &member, &root, 0);
  EXPECT_EQ(text(model(), &member, col_name), "dir/file");
  // A member path outside its parent shows only its last component.
  gtk_tree_model_iter_nth_child(model(), &member, &root, 1);
  EXPECT_EQ(text(model(), &member, col_name), "x");
  // The pointer starts out non-null, so the check proves the getter wrote null for a member row.
  gpointer record = &member;
  gtk_tree_model_get(model(), &member, col_record, &record, -1);
  EXPECT_EQ(record, nullptr);
}

// add_new puts each row at the top. Only the blank-action row "/d" waits, so it is the one
// selected. Adding "/e" leaves the selection on "/d".
TEST_F(ResultsTreeview, AddNewPutsNewestFirstAndSelectsOldestPending) {
  results_treeview_t& view = open();
  view.add_new(result("/a", "moved"), false);
  view.add_new(result("/b", "deleted"), false);
  view.add_new(result("/c", "cured"), false);
  view.add_new(result("/d", ""), true);
  EXPECT_EQ(names(), (std::vector<std::string>{"/d", "/c", "/b", "/a"}));
  EXPECT_EQ(selected_paths(), std::vector<std::string>{"/d"});
  view.add_new(result("/e", ""), true);
  EXPECT_EQ(names().front(), "/e");
  // The older pending row was the first pending row while the new one was still at the bottom.
  EXPECT_EQ(selected_paths(), std::vector<std::string>{"/d"});
}

// add() changes a listed path in place, and the action "report" makes that row wait again. An
// unlisted path goes to the bottom, not to the top as with add_new.
TEST_F(ResultsTreeview, ReportWordMakesRowPendingAgain) {
  results_treeview_t& view = open();
  view.add_new(result("/a", "moved"), false);
  EXPECT_EQ(view.number_of_notifies(), 0);
  view.add(result("/a", "report"));
  EXPECT_EQ(view.number_of_notifies(), 1);
  EXPECT_EQ(names(), std::vector<std::string>{"/a"});
  // A path not listed yet is added at the bottom.
  view.add(result("/b", ""));
  EXPECT_EQ(names(), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(view.number_of_notifies(), 2);
}

// A top-level row waits when its action is blank or contains "error". "/m" is done, so it is not
// counted. get_notifies returns the waiting rows in top-to-bottom order: /c, /e, /p.
TEST_F(ResultsTreeview, NotifiesCountTopLevelPendingAndListErrors) {
  results_treeview_t& view = open();
  view.add_new(result("/p", "", "/p infected with V\n>/p/m - Ok\n\n"), false);
  view.add_new(result("/e", "error"), false);
  view.add_new(result("/c", "contains an error"), false);
  view.add_new(result("/m", "moved"), false);
  EXPECT_EQ(view.number_of_notifies(), 1);  // the member row of /p is no notify
  std::vector<std::string> notified;
  for (const file_result_t& r : view.get_notifies()) notified.push_back(r.path);
  EXPECT_EQ(notified, (std::vector<std::string>{"/c", "/e", "/p"}));
}

// select_all ends with only "/wait" selected, because rows that already have an action and member
// rows are refused by the selection.
TEST_F(ResultsTreeview, RowsWithActionsAndMembersCannotBeSelected) {
  results_treeview_t& view = open();
  view.add_new(result("/done", "moved"), false);
  view.add_new(result("/wait", "", "/wait - archive\n>/wait/x infected with V\n\n"), false);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_));
  gtk_tree_selection_unselect_all(selection);
  gtk_tree_selection_select_all(selection);
  EXPECT_EQ(selected_paths(), std::vector<std::string>{"/wait"});
  GtkTreeIter root = top(0);
  GtkTreeIter member;
  gtk_tree_model_iter_nth_child(model(), &member, &root, 0);
  gtk_tree_view_expand_all(GTK_TREE_VIEW(tree_));
  gtk_tree_selection_select_iter(selection, &member);
  EXPECT_FALSE(gtk_tree_selection_iter_is_selected(selection, &member));
}

// Only the last two emissions are checked: true once the new waiting row is selected, then false
// after unselect_all. Other emissions may come before them.
TEST_F(ResultsTreeview, SelectionSignalTellsWhetherRowsAreSelected) {
  results_treeview_t& view = open();
  std::vector<bool> seen;
  view.selection_signal.connect([&seen](bool any) { seen.push_back(any); });
  view.add_new(result("/a", ""), true);
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(seen[seen.size() - 2]);
  EXPECT_FALSE(seen.back());
}

// The click lands inside row 0's cell, in the tree's bin-window coordinates. The press is handled
// without dropping the two-row selection, and the menu opens on the release.
TEST_F(ResultsTreeview, RightClickKeepsSelectionAndOpensMenuOnRelease) {
  results_treeview_t& view = open();
  view.add_new(result("/a", ""), false);
  view.add_new(result("/b", ""), false);
  gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)));
  zu_test::pump();
  GdkRectangle cell;
  const zu::tree_path_ptr path(gtk_tree_path_new_from_string("0"));
  gtk_tree_view_get_cell_area(GTK_TREE_VIEW(tree_), path.get(), nullptr, &cell);
  GdkEventButton event{};
  event.window = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(tree_));
  event.button = 3;
  event.x = cell.x + 5;
  event.y = cell.y + cell.height / 2;
  gboolean handled = FALSE;
  event.type = GDK_BUTTON_PRESS;
  g_signal_emit_by_name(tree_, "button-press-event", &event, &handled);
  EXPECT_TRUE(handled);
  event.type = GDK_BUTTON_RELEASE;
  g_signal_emit_by_name(tree_, "button-release-event", &event, &handled);
  EXPECT_TRUE(handled);
  zu_test::pump();
  EXPECT_EQ(view.get_selected().size(), 2u);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(menu_));
  // The menu is closed again so that teardown finds no pop-up open.
  gtk_menu_popdown(GTK_MENU(menu_));
}

TEST_F(ResultsTreeview, RestartKeepsSavedRowsThenNewOnesOldestFirst) {
  {
    results_treeview_t& view = open();
    for (const char* p : {"/1", "/2", "/3", "/4", "/5"}) view.add(result(p, "moved"));
    // Updating "/3" in place rewrites the whole list of five rows. The add_new rows after it are
    // stored after them, so after a restart they follow, oldest first.
    view.add(result("/3", "deleted"));  // a full save of the five rows
    view.add_new(result("/6", "moved"), false);
    view.add_new(result("/7", "moved"), false);
    EXPECT_EQ(names(), (std::vector<std::string>{"/7", "/6", "/1", "/2", "/3", "/4", "/5"}));
  }
  open();
  EXPECT_EQ(names(), (std::vector<std::string>{"/1", "/2", "/3", "/4", "/5", "/6", "/7"}));
  // An updated row shows its new action after a restart too.
  GtkTreeIter third = top(2);
  EXPECT_EQ(text(model(), &third, col_action), "deleted");
}

// The file is cut inside the third record. Loading keeps the whole records before the cut and
// drops the partial one without reporting an error.
TEST_F(ResultsTreeview, CutFileKeepsWholeRecordsSilently) {
  {
    results_treeview_t& view = open();
    for (const char* p : {"/first", "/second", "/third/long/path"}) view.add(result(p, "moved"));
  }
  std::string const content = zu_test::read_file(file_);
  std::size_t const cut = content.find("third/long");
  ASSERT_NE(cut, std::string::npos);
  // The cut falls inside the third path, so that record is left incomplete.
  std::ofstream(file_, std::ios::trunc) << content.substr(0, cut);
  open();
  EXPECT_EQ(names(), (std::vector<std::string>{"/first", "/second"}));
}

// An empty file and one that is not a saved list both give an empty view. The first save then
// replaces the file, so a reopen shows the new row.
TEST_F(ResultsTreeview, EmptyOrForeignFileStartsEmptyAndIsReplaced) {
  for (const char* content : {"", "not an archive at all\n"}) {
    SCOPED_TRACE(content);
    std::ofstream(file_, std::ios::trunc) << content;
    results_treeview_t& view = open();
    EXPECT_TRUE(names().empty());
    view.add_new(result("/new", "moved"), false);
    open();
    EXPECT_EQ(names(), std::vector<std::string>{"/new"});
  }
}

// clear_actions empties both the list and the file, which leaves no waiting row before the reopen.
TEST_F(ResultsTreeview, ClearEmptiesListAndFile) {
  results_treeview_t& view = open();
  view.add_new(result("/a", ""), false);
  view.add_new(result("/b", "moved"), false);
  view.clear_actions();
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(view.number_of_notifies(), 0);
  open();
  EXPECT_TRUE(names().empty());
}

// Writes a list of `count` rows "/f0" to "/f<count-1>" through a view; every fifth is
// an archive with one member, and the rows named in `pending` have no action.
void write_long_list(const std::string& file, GtkWidget* tree, int count, const std::vector<int>& pending) {
  // The view has no menu. Its end at the close of this function writes the file the tests then
  // load.
  results_treeview_t view(tree, nullptr, file);
  zu_test::pump();
  for (int i = 0; i < count; ++i) {
    std::string const path = "/f" + std::to_string(i);
    bool const waits = std::find(pending.begin(), pending.end(), i) != pending.end();
    // Every index divisible by five is an archive with one member "x", so top(5) is the archive
    // "/f5".
    view.add_new(result(path, waits ? "" : "moved",
                        i % 5 == 0 ? path + " - archive\n>" + path + "/x infected with EICAR\n\n" : ""),
                 false);
  }
}

// A long list is read while the main loop runs: the view shows no row until the list
// is whole, then every row in the file's order, archive members below their rows, and
// the first waiting row selected; the count of waiting rows is right all along.
TEST_F(ResultsTreeview, LongListLoadsWhileTheLoopRunsInFileOrder) {
  int const count = 400;
  write_long_list(file_, tree_, count, {170, 250});
  gtk_widget_show_all(window_);
  // Built without a pump, so the list is read later, in the main loop.
  view_.reset(new results_treeview_t(tree_, menu_, file_));
  // Callers decide on the count of waiting rows, so it is whole at once.
  EXPECT_EQ(view_->number_of_notifies(), 2);
  // No model is set on the tree until the whole list has been read.
  EXPECT_EQ(model(), nullptr);
  zu_test::pump();
  std::vector<std::string> const shown = names();
  ASSERT_EQ(shown.size(), std::size_t(count));
  for (int i : {0, 1, 169, 170, 399}) EXPECT_EQ(shown[std::size_t(i)], "/f" + std::to_string(i));
  GtkTreeIter archive = top(5);
  ASSERT_EQ(gtk_tree_model_iter_n_children(model(), &archive), 1);
  GtkTreeIter member;
  gtk_tree_model_iter_children(model(), &member, &archive);
  EXPECT_EQ(text(model(), &member, col_name), "x");
  EXPECT_EQ(view_->number_of_notifies(), 2);
  // The first waiting row in file order, "/f170", is the one selected.
  EXPECT_EQ(selected_paths(), std::vector<std::string>{"/f170"});
}

// A change that comes before the list is whole waits for the rest of it, so no row of
// the file is lost when the file is written again.
TEST_F(ResultsTreeview, ChangeDuringTheLoadKeepsEveryRow) {
  write_long_list(file_, tree_, 300, {});
  gtk_widget_show_all(window_);
  view_.reset(new results_treeview_t(tree_, menu_, file_));
  // A change before the load has ended first completes the load, which is why all 301 rows show at
  // once, with the new row on top and selected.
  view_->add_new(result("/new", ""), true);
  std::vector<std::string> shown = names();
  ASSERT_EQ(shown.size(), 301u);
  EXPECT_EQ(shown.front(), "/new");
  EXPECT_EQ(shown[1], "/f0");
  EXPECT_EQ(selected_paths(), std::vector<std::string>{"/new"});
  // After the reopen the new row is last, because new rows are stored after the ones already
  // saved.
  open();
  shown = names();
  ASSERT_EQ(shown.size(), 301u);
  EXPECT_EQ(shown.front(), "/f0");
  EXPECT_EQ(shown.back(), "/new");
}

// Closing the view before its list is whole writes nothing: the file keeps every row.
TEST_F(ResultsTreeview, ClosingDuringTheLoadLeavesTheFileWhole) {
  write_long_list(file_, tree_, 300, {});
  // The view is ended at once, before the main loop has read any of the list.
  view_.reset(new results_treeview_t(tree_, menu_, file_));
  view_.reset();
  zu_test::pump();
  open();
  EXPECT_EQ(names().size(), 300u);
}

}  // namespace
