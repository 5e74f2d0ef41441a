/*
 * Tests the Quarantine page end to end on its interface file, over a quarantine in a temporary
 * directory. fake_peers_t answers every outside call from fields of the fixture. Each test sets
 * the limits and dialog answers first, then reads back the journal lines, restored results and
 * excluded paths it collected. A typical test stores files with add, builds the page with
 * make_page and shows it to make it refresh. It then selects rows and activates a menu item, and
 * checks the tree, the files on disk and the journal.
 */
#include "quarantine/zu_quarantine.h"

#include "common/quarantine_model.h"
#include "common/tree_cell.h"
#include "quarantine/tests/quarantine_form.h"
#include "results/file_result.h"
#include "quarantine/quarantine_peers.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using zu_test::pump;
using zu_test::read_file;

class QuarantinePage;

// Stands in for the panel around the page: the settings, the file monitor, the journal,
// the Results page and the user's answers, as the test sets them.
class fake_peers_t : public zu::quarantine_peers_if {
public:
  // Keeps a reference to the fixture, which must outlive the page holding this object.
  explicit fake_peers_t(QuarantinePage& test) : test_(test) {}

  std::string quarantine_path() override;
  bool limits(int& days, unsigned& size) override;
  void exclude(const std::string& path) override;
  void journal_write(const std::string& source, zu::notify::notify_id kind, const std::string& text) override;
  void add_restored(const zu::file_result_t& result) override;
  std::string choose_original(const std::string& name) override;
  std::string choose_directory() override;
  bool ask_remove(const std::string& question, const std::string& details) override;
  bool ask_replace(const std::string& question) override;

private:
  QuarantinePage& test_;
};

// The Quarantine page on its interface file over a sandbox quarantine, with the dialogs
// answered by the test.
class QuarantinePage : public zu_test::quarantine_form_test_t {
protected:
  void SetUp() override {
    quarantine_form_test_t::SetUp();
    // Two user directories for the originals of stored files; a and b keep files of the same name
    // apart.
    ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp / "b").c_str(), 0700), 0);
    load_form();
  }

  void TearDown() override {
    quarantine_form_test_t::TearDown();
    close_form();
  }

  // Stores a user file, moved or as a backup made at `time`.
  std::string add(const std::string& path, const std::string& type = "infected", bool backup = false,
                  std::time_t time = std::time(nullptr), const std::string& report = "") {
    // Each file's content names its path, so a restore can be checked against the right source.
    std::ofstream(path) << "data of " << path;
    zu::qu_file_t record(path, false);
    record.status.type = type;
    record.status.process = "ravlo-zu";
    record.status.time = static_cast<std::int32_t>(time);
    record.status.report = report;
    // A model of its own for each call, over the same directory the page reads through
    // quarantine_path.
    zu::quarantine_model_t store(tmp / "q", 0600, -1, -1);
    if (backup)
      store.make_backup(record);
    else
      store.to_quarantine(record, false);
    return record.status.quarantine_name;
  }

  // Shows the page, which refreshes it.
  void show_page() {
    GtkWidget* page = gtk_bin_get_child(GTK_BIN(w("window1")));
    // Hiding and then showing the page's content emits its show, which makes the page refresh and
    // run its clean-up; a plain show of an already visible widget would do nothing.
    gtk_widget_hide(page);
    gtk_widget_show(page);
    pump();
  }

  // The top rows' names and the number of member rows below each.
  std::vector<std::string> top_rows() const {
    // Column 1 is the name column.
    return zu_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(w("quarantine_treeview"))), 1);
  }

  void select_all() {
    gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(w("quarantine_treeview"))));
    pump();
  }

  void select_only(const std::string& name) {
    GtkTreeView* view = GTK_TREE_VIEW(w("quarantine_treeview"));
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    gtk_tree_selection_unselect_all(selection);
    GtkTreeIter iter;
    // Walks top rows only, since iter_next stays on one level; member rows are never selected
    // here.
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
      if (zu::tree_cell_text(model, &iter, 1) == name) gtk_tree_selection_select_iter(selection, &iter);
    }
    pump();
  }

  void activate(const char* item) {
    gtk_menu_item_activate(GTK_MENU_ITEM(w(item)));
    pump();
  }

  // The page as the composition builds it, on the window's content.
  std::unique_ptr<zu::zu_quarantine_t> make_page() {
    // The page connects its handlers to these widgets, so each test keeps the returned page alive
    // until its checks end.
    return std::unique_ptr<zu::zu_quarantine_t>(
        new zu::zu_quarantine_t(form_->xml(), gtk_bin_get_child(GTK_BIN(w("window1"))),
                                boost::shared_ptr<fake_peers_t>(new fake_peers_t(*this))));
  }

  bool exists(const std::string& path) const {
    struct stat info;
    // Uses lstat so that a link counts as present even when its target does not exist.
    return ::lstat(path.c_str(), &info) == 0;
  }

  zu_test::temp_dir_t tmp;
  // The defaults are a long timeout and the whole space allowed, so tests that leave them alone
  // see no clean-up by age.
  int days = 1000;
  unsigned size = 100;
  std::vector<std::string> excluded;
  std::string chosen_original;
  std::string chosen_directory;
  int directory_asked = 0;
  std::string remove_details;
  bool remove_answer = true;
  bool replace_answer = false;
  std::vector<std::string> journal;  // "kind|text"
  std::vector<zu::file_result_t> results;

  friend class fake_peers_t;
};

std::string fake_peers_t::quarantine_path() { return test_.tmp / "q"; }

// Always reports settings, so the page always runs its clean-up with the fixture's values.
bool fake_peers_t::limits(int& days, unsigned& size) {
  days = test_.days;
  size = test_.size;
  return true;
}

void fake_peers_t::exclude(const std::string& path) { test_.excluded.push_back(path); }

void fake_peers_t::journal_write(const std::string& source, zu::notify::notify_id kind, const std::string& text) {
  // Every journal line of the page must come from the Quarantine source.
  EXPECT_EQ(source, "Quarantine");
  test_.journal.push_back(std::to_string(kind) + "|" + text);
}

void fake_peers_t::add_restored(const zu::file_result_t& result) { test_.results.push_back(result); }

std::string fake_peers_t::choose_original(const std::string&) { return test_.chosen_original; }

std::string fake_peers_t::choose_directory() {
  // Counts the calls so a test can tell whether the chooser was shown.
  ++test_.directory_asked;
  return test_.chosen_directory;
}

bool fake_peers_t::ask_remove(const std::string&, const std::string& details) {
  test_.remove_details = details;
  return test_.remove_answer;
}

bool fake_peers_t::ask_replace(const std::string&) { return test_.replace_answer; }

TEST_F(QuarantinePage, ShowingRefreshesAndCleansUpOldBackups) {
  add(tmp / "a/moved");
  add(tmp / "a/old", "adware", true, std::time(nullptr) - 3 * 86400);
  add(tmp / "a/today", "suspicious", true);
  // Set before showing, so the refresh clean-up sees a two-day timeout: the three-day-old backup
  // goes, the one made now stays and the moved entry never ages.
  days = 2;
  auto const page = make_page();
  show_page();
  EXPECT_EQ(top_rows(), (std::vector<std::string>{"moved", "today"}));
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(w("total_label")))), "2");
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(w("suspicious_label")))), "1");
  EXPECT_FALSE(exists(tmp / "q/old"));
  zu_test::screenshot(w("window1"), "-page");
}

// What an interrupted move-in or restore left is not shown, and showing the page
// removes it.
TEST_F(QuarantinePage, ShowingRemovesLeftoversOfInterruptedOperations) {
  add(tmp / "a/moved");
  // A partial copy and an information file without data: both count as leftovers.
  std::ofstream(tmp / "q/half__partial") << "half a co";
  std::ofstream(tmp / "q/gone__file_info") << "time = 1\noriginal_name = /home/u/gone\n";
  auto const page = make_page();
  show_page();
  EXPECT_EQ(top_rows(), (std::vector<std::string>{"moved"}));
  EXPECT_FALSE(exists(tmp / "q/half__partial"));
  EXPECT_FALSE(exists(tmp / "q/gone__file_info"));
  // A complete entry keeps its information file.
  EXPECT_TRUE(exists(tmp / "q/moved__file_info"));
}

TEST_F(QuarantinePage, ArchiveMembersAreChildRowsWithTheThreatMarked) {
  // The report names the archive and, on the lines starting with '>', its two members.
  std::string const report = tmp / "a/pack.zip" + " - archive\n>" + tmp / "a/pack.zip/inner.com" +
                             " infected with EICAR\n>" + tmp / "a/pack.zip/readme" + " - Ok\n";
  add(tmp / "a/pack.zip", "infected", false, std::time(nullptr), report);
  auto const page = make_page();
  show_page();
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(w("quarantine_treeview")));
  GtkTreeIter top;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &top));
  EXPECT_EQ(gtk_tree_model_iter_n_children(model, &top), 2);
  std::string const text = zu::tree_cell_text(model, &top, 3);
  EXPECT_NE(text.find(" - "), std::string::npos) << text;
  // Member rows cannot be selected.
  GtkTreeIter member;
  ASSERT_TRUE(gtk_tree_model_iter_children(model, &member, &top));
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(w("quarantine_treeview")));
  // Expanded first so the member row is shown when the selection is tried; the refusal then comes
  // from the view's rule, not from a hidden row.
  gtk_tree_view_expand_all(GTK_TREE_VIEW(w("quarantine_treeview")));
  gtk_tree_selection_select_iter(selection, &member);
  EXPECT_FALSE(gtk_tree_selection_iter_is_selected(selection, &member));
}

TEST_F(QuarantinePage, RestoreJournalsEachEntryFailuresAndASummary) {
  add(tmp / "a/x");
  ASSERT_EQ(::mkdir((tmp / "gone").c_str(), 0700), 0);
  add(tmp / "gone/y");
  // y's directory is removed after storing, so its restore fails.
  ASSERT_EQ(::rmdir((tmp / "gone").c_str()), 0);
  add(tmp / "b/z");
  auto const page = make_page();
  show_page();
  select_all();
  activate("restore_menuitem");
  auto const& j = journal;
  ASSERT_EQ(j.size(), 4u);
  // One line per entry in selection order, then a summary that counts the two restored files but
  // names every selected entry.
  EXPECT_EQ(j[0], "7|x restored to " + (tmp / "a/x"));
  EXPECT_EQ(j[1].substr(0, 17), "6|cannot restore ");
  EXPECT_EQ(j[2], "7|z restored to " + (tmp / "b/z"));
  EXPECT_EQ(j[3], "7|restored 2 files: x, y, z");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].action, "restored");
  EXPECT_EQ(results[0].path, tmp / "a/x");
  EXPECT_TRUE(results[0].infected);
  // Exclusion is asked for all three entries, including y, whose restore then failed.
  EXPECT_EQ(excluded.size(), 3u);
  // The failed entry stays in the quarantine and on the page.
  EXPECT_EQ(top_rows(), (std::vector<std::string>{"y"}));
}

TEST_F(QuarantinePage, RestoreOverAnExistingFileAsksAndKeepsItOnNo) {
  add(tmp / "a/x");
  // A newer file now sits at the original path.
  std::ofstream(tmp / "a/x") << "newer";
  auto const page = make_page();
  show_page();
  select_only("x");
  replace_answer = false;
  // Refusing the replace counts as a failed restore and leaves the entry in place, so it can be
  // selected again.
  activate("restore_menuitem");
  EXPECT_EQ(read_file(tmp / "a/x"), "newer");
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].substr(0, 17), "6|cannot restore ");
  select_only("x");
  replace_answer = true;
  activate("restore_menuitem");
  EXPECT_EQ(read_file(tmp / "a/x"), "data of " + (tmp / "a/x"));
}

TEST_F(QuarantinePage, RestoreWithoutOriginalAsksForOne) {
  // A bare file in the quarantine with no information file has no original name, so the page asks
  // the chooser for one.
  ASSERT_EQ(::mkdir((tmp / "q").c_str(), 0700), 0);
  std::ofstream(tmp / "q/lost") << "lost data";
  auto const page = make_page();
  show_page();
  select_only("lost");
  chosen_original = tmp / "b/found";
  activate("restore_menuitem");
  EXPECT_EQ(read_file(tmp / "b/found"), "lost data");
}

TEST_F(QuarantinePage, RestoreToKeepsTheNumberedNameAndCancelChangesNothing) {
  add(tmp / "a/x");
  // The second file named x is stored as x(1); its data shows that it is b/x.
  add(tmp / "b/x");
  ASSERT_EQ(::mkdir((tmp / "to").c_str(), 0700), 0);
  auto const page = make_page();
  show_page();
  select_only("x(1)");
  chosen_directory = "";
  // An empty answer cancels: the chooser was asked once and nothing was journaled or moved, so
  // x(1) stays selected for the next try.
  activate("restore_to_menuitem");
  EXPECT_EQ(directory_asked, 1);
  EXPECT_TRUE(journal.empty());
  chosen_directory = tmp / "to";
  activate("restore_to_menuitem");
  EXPECT_EQ(read_file(tmp / "to/x(1)"), "data of " + (tmp / "b/x"));
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0], "7|x(1) restored to " + (tmp / "to/x(1)"));
  // Restore to does not add the file to the Results page.
  EXPECT_TRUE(results.empty());
}

TEST_F(QuarantinePage, RemoveAsksFirst) {
  add(tmp / "a/x");
  add(tmp / "a/y");
  auto const page = make_page();
  show_page();
  select_all();
  remove_answer = false;
  activate("remove_menuitem");
  // The detail text lists each selected name on its own line.
  EXPECT_EQ(remove_details, "x\ny\n");
  // Answering no keeps both entries.
  EXPECT_EQ(top_rows().size(), 2u);
  select_all();
  remove_answer = true;
  activate("remove_menuitem");
  EXPECT_TRUE(top_rows().empty());
  EXPECT_FALSE(exists(tmp / "q/x__file_info"));
  // Like restore, one line per entry and then a summary.
  EXPECT_EQ(journal, (std::vector<std::string>{"7|x removed", "7|y removed", "7|removed 2 files: x, y"}));
}

TEST_F(QuarantinePage, ActionButtonFollowsSelectionAndTheChosenAction) {
  add(tmp / "a/x");
  auto const page = make_page();
  show_page();
  // With nothing selected the action button is disabled.
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(w("quarantine_treeview"))));
  pump();
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(w("action_button")));
  select_only("x");
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(w("action_button")));
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(w("action_button_label")))), "Restore");
  // Choosing the Remove action in the menu relabels the button, and a click then runs Remove with
  // its question.
  gtk_menu_item_activate(GTK_MENU_ITEM(w("delete_radioitem")));
  pump();
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(w("action_button_label")))), "Remove");
  remove_answer = true;
  gtk_button_clicked(GTK_BUTTON(w("action_button")));
  pump();
  EXPECT_TRUE(top_rows().empty());
}

// An entry whose information file is a link is shown as damaged, and a restore that
// would go through another user's link is refused with the path in the journal and
// nothing written.
TEST_F(QuarantinePage, DamagedEntriesAndRefusedLinksAreShown) {
  add(tmp / "a/x");
  // The link points at a forged information file naming b/planted. The checks show that the page
  // marks the entry damaged and shows no original name.
  std::ofstream(tmp / "forged") << "time = 1\noriginal_name = " << (tmp / "b/planted") << "\n";
  ASSERT_EQ(::unlink((tmp / "q/x__file_info").c_str()), 0);
  ASSERT_EQ(::symlink((tmp / "forged").c_str(), (tmp / "q/x__file_info").c_str()), 0);
  auto const page = make_page();
  show_page();
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(w("quarantine_treeview")));
  EXPECT_EQ(zu_test::column_texts(model, 3), (std::vector<std::string>{"damaged information file"}));
  EXPECT_EQ(zu_test::column_texts(model, 4), (std::vector<std::string>{""}));

  // Changing the owner of a link to another user needs root, so the second half runs only as root.
  if (::geteuid() != 0) {
    std::cout << "[  SKIPPED ] the refused link: only root can make a link of another user" << std::endl;
    return;
  }
  ASSERT_EQ(::mkdir((tmp / "b/docs").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((tmp / "root_only").c_str(), 0700), 0);
  add(tmp / "b/docs/evil.bin");
  ASSERT_EQ(::rmdir((tmp / "b/docs").c_str()), 0);
  // b/docs becomes a link to a root-only directory, owned by a user other than the one running the
  // test, in the path the restore would take.
  ASSERT_EQ(::symlink((tmp / "root_only").c_str(), (tmp / "b/docs").c_str()), 0);
  ASSERT_EQ(::lchown((tmp / "b/docs").c_str(), 54321, 54321), 0);
  // Shown again so the newly stored entry appears.
  show_page();
  select_only("evil.bin");
  activate("restore_menuitem");
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0], "6|cannot restore a link that belongs to another user is in the way: " + (tmp / "b/docs"));
  // Nothing reached the link's target, and the stored file is still in the quarantine.
  EXPECT_FALSE(exists(tmp / "root_only/evil.bin"));
  EXPECT_TRUE(exists(tmp / "q/evil.bin"));
}

}  // namespace
