/*
 * Tests the mode chooser on a glade form from the test data folder, driving it as a user would:
 * rows are chosen through the tree view's selection, names are edited by emitting the renderer's
 * edited signal, and the public methods are called directly. Each announcement on
 * mode_changed_signal is recorded in heard_ with its paths, editable flag and mode name. The state
 * file in the ravlo folder is removed before and after each test, so every test begins as a first
 * start, and tests that call open again read back what the earlier instance wrote.
 */
#include "scanner/mode_chooser.h"

#include "common/glade_xml.h"
#include "common/glib_ptr.h"
#include "common/tests/log_capture.h"
#include "common/tests/gui_fixture.h"
#include "common/zu_sync.h"
#include "common/zu_values.h"
#include "test_support/temp_dir.h"

#include <glade/glade.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef zu::path_selector_templ<std::vector> path_set_t;

// One recorded announcement; name is empty when the signal carries no mode.
struct announcement_t {
  std::vector<std::string> paths;
  bool editable;
  std::string name;
};

class ModeChooser : public ::testing::Test {
protected:
  // Runs once for the suite; without a display gtk_init_check fails and the assertion stops the
  // suite's setup.
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    zu::zu_sync_t::prepare();
  }

  // Creates the ravlo folder if needed and deletes any leftover state file, so the chooser starts
  // with no stored user modes.
  void SetUp() override {
    g_mkdir_with_parents(zu::values::ravlo_dir().c_str(), 0700);
    state_ = zu::values::ravlo_dir() + "/.mode_chooser";
    std::remove(state_.c_str());
  }

  // The chooser is reset before its window is destroyed, so it is gone before the widgets it uses;
  // pending events are pumped first so the screenshot shows the final state.
  void TearDown() override {
    if (form_ != nullptr) {
      zu_test::pump();
      zu_test::screenshot(window());
    }
    chooser_.reset();
    if (form_ != nullptr) {
      gtk_widget_destroy(window());
      form_.reset();
    }
    std::remove(state_.c_str());
  }

  // Can be called again within one test to act as a restart: the old chooser and window go first.
  // heard_ is kept, so tests clear it when they want only the new instance's announcements.
  zu::mode_chooser_t& open() {
    chooser_.reset();
    if (form_ != nullptr) gtk_widget_destroy(window());
    form_.reset(glade_xml_new(ZU_TEST_DATA_DIR "/mode_chooser.glade", nullptr, nullptr));
    EXPECT_NE(form_, nullptr);
    xml_.set_xml_form(form_.get());
    chooser_.reset(new zu::mode_chooser_t(&xml_));
    // Connected after construction, so only announcements made once the constructor has returned
    // are recorded.
    chooser_->mode_changed_signal.connect([this](const path_set_t& paths, bool editable, const zu::scan_mode_t* mode) {
      heard_.push_back({paths.get_store(), editable, mode ? mode->name() : ""});
    });
    zu_test::pump();
    return *chooser_;
  }

  GtkWidget* window() const { return xml_.get_widget("modes_window"); }
  GtkTreeView* view() const { return GTK_TREE_VIEW(xml_.get_widget("modes_treeview")); }

  std::vector<std::string> rows() const { return zu_test::column_texts(gtk_tree_view_get_model(view()), 0); }

  // Chooses the row as a click would: through the view's selection.
  void choose(int row) {
    zu_test::select_row(view(), row);
    zu_test::pump();
  }

  // Commits an edit of the row's name as the renderer does.
  void rename(int row, const char* text) {
    // Takes the first cell of column 0 as the name renderer; the row index becomes the tree path
    // string, so row 2 gives "2".
    GtkCellRenderer* cell = zu_test::first_cell(gtk_tree_view_get_column(view(), 0));
    ASSERT_NE(cell, nullptr);
    const std::string path = std::to_string(row);
    g_signal_emit_by_name(cell, "edited", path.c_str(), text);
  }

  // Reads the renderer's editable property, which the tests below expect false on Full scan and
  // true on a user mode.
  bool name_editable() const {
    gboolean editable = FALSE;
    g_object_get(zu_test::first_cell(gtk_tree_view_get_column(view(), 0)), "editable", &editable, nullptr);
    return editable;
  }

  std::string state_text() const { return zu_test::read_file(state_); }

  // Builds a mode holding one fixed path list that carries the mode's own name.
  static zu::scan_mode_ptr user_mode(const std::string& name) {
    return zu::scan_mode_ptr(new zu::scan_mode_t(
        false, true, name, std::vector<zu::path_list_t>(1, zu::path_list_t(name, zu::path_list_t::fixed))));
  }

  // An empty vector gives an empty set, which tests use to clear the custom mode again.
  static path_set_t set_of(std::vector<std::string> paths) {
    path_set_t set;
    set.add_pathes(paths);
    return set;
  }

  std::string state_;
  zu::gobject_ptr<GladeXML> form_;
  zu::glade_xml_t xml_;
  std::unique_ptr<zu::mode_chooser_t> chooser_;
  std::vector<announcement_t> heard_;
};

}  // namespace

TEST_F(ModeChooser, FirstStartOffersTheBuiltInModes) {
  zu::mode_chooser_t& chooser = open();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Full scan", "Custom scan"}));
  ASSERT_TRUE(chooser.selected());
  EXPECT_EQ(chooser.selected(), zu::scan_modes::custom());
  EXPECT_TRUE(chooser.selected()->path_lists_const().empty());
  // Nothing was written: no user mode exists yet.
  EXPECT_FALSE(std::ifstream(state_).good());
}

TEST_F(ModeChooser, FullScanAnnouncesTheRootAndIgnoresChecks) {
  zu::mode_chooser_t& chooser = open();
  choose(0);
  ASSERT_FALSE(heard_.empty());
  EXPECT_EQ(heard_.back().paths, std::vector<std::string>{"/"});
  EXPECT_FALSE(heard_.back().editable);
  EXPECT_EQ(heard_.back().name, "Full scan");
  EXPECT_FALSE(name_editable());
  // Changing the current paths while Full scan is chosen must leave its root-only path list
  // untouched.
  chooser.change_current(set_of({"/home"}));
  EXPECT_EQ(zu::scan_modes::full()->all_paths(), std::vector<std::string>{"/"});
}

// The custom mode keeps its paths across choices within the process.
TEST_F(ModeChooser, CustomScanKeepsItsPathsWhileRunning) {
  zu::mode_chooser_t& chooser = open();
  chooser.change_current(set_of({"/srv", "/opt/x"}));
  choose(0);
  choose(1);
  ASSERT_FALSE(heard_.empty());
  EXPECT_EQ(heard_.back().paths, (std::vector<std::string>{"/srv", "/opt/x"}));
  EXPECT_TRUE(heard_.back().editable);
  // The custom mode is shared by the whole process, so its paths are emptied for the tests that
  // follow.
  chooser.change_current(set_of({}));
}

// The chooser's own announcement must not feed back into the mode it announces.
TEST_F(ModeChooser, OwnAnnouncementDoesNotChangeTheMode) {
  zu::mode_chooser_t& chooser = open();
  zu::scan_mode_ptr docs = user_mode("Docs");
  chooser.add_mode(docs);
  chooser.change_current(set_of({"/home/u/doc"}));
  // This listener answers every announcement with a change; Docs keeping its own path shows the
  // chooser's announcement did not let that change reach it.
  chooser.mode_changed_signal.connect(
      [&chooser](const path_set_t&, bool, const zu::scan_mode_t*) { chooser.change_current(set_of({"/elsewhere"})); });
  choose(0);
  choose(2);
  EXPECT_EQ(docs->all_paths(), std::vector<std::string>{"/home/u/doc"});
}

// A listener that fails while a choice is announced is logged at the handler, and
// the chooser goes on following the tree afterwards.
TEST_F(ModeChooser, FailingListenerIsLoggedAndTheChooserGoesOn) {
  zu::mode_chooser_t& chooser = open();
  bool fail = true;
  chooser.mode_changed_signal.connect([&fail](const path_set_t&, bool, const zu::scan_mode_t*) {
    if (fail) throw std::runtime_error("listener failed");
  });
  // Captures alert-level log lines; both choices make the listener throw, hence two matching
  // lines.
  zu_test::log_capture_t log(zu::level_alert);
  choose(0);
  choose(1);
  EXPECT_EQ(2u, log.count("mode selection: listener failed"));
  fail = false;
  // After the failures the chooser still follows the custom row, so the change lands on custom.
  chooser.change_current(set_of({"/srv"}));
  EXPECT_EQ(zu::scan_modes::custom()->all_paths(), std::vector<std::string>{"/srv"});
  chooser.change_current(set_of({}));
}

TEST_F(ModeChooser, UserModesSurviveARestart) {
  {
    zu::mode_chooser_t& chooser = open();
    chooser.add_mode(user_mode("Docs"));
    EXPECT_EQ(chooser.selected()->name(), "Docs");
    EXPECT_TRUE(heard_.back().paths.empty());
    EXPECT_TRUE(heard_.back().editable);
    chooser.change_current(set_of({"/home/u/doc"}));
    // A second mode with an existing name gets a row of its own rather than replacing the first.
    chooser.add_mode(user_mode("Docs"));  // same name, another mode
  }
  // Names and paths are written with their length first, as in 11 /home/u/doc; on failure the
  // whole file is printed.
  EXPECT_NE(state_text().find("4 Docs 0 0 1 0 0 0 4 Docs 0 0 1 0 11 /home/u/doc 0"), std::string::npos) << state_text();
  heard_.clear();
  zu::mode_chooser_t& chooser = open();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Full scan", "Custom scan", "Docs", "Docs"}));
  // After a restart the chooser is on custom again, not on the last mode used.
  EXPECT_EQ(chooser.selected(), zu::scan_modes::custom());
  choose(2);
  EXPECT_EQ(heard_.back().paths, std::vector<std::string>{"/home/u/doc"});
  choose(3);
  EXPECT_TRUE(heard_.back().paths.empty());
}

TEST_F(ModeChooser, RemovingChoosesTheLastModeLeft) {
  zu::mode_chooser_t& chooser = open();
  zu::scan_mode_ptr a = user_mode("A");
  zu::scan_mode_ptr b = user_mode("B");
  chooser.add_mode(a);
  chooser.add_mode(b);
  // Removing a built-in mode leaves the rows as they were; removing the chosen user mode chooses
  // the last one left, and custom once none is left.
  chooser.remove_mode(zu::scan_modes::full());
  EXPECT_EQ(rows(), (std::vector<std::string>{"Full scan", "Custom scan", "A", "B"}));
  EXPECT_EQ(chooser.selected(), b);
  chooser.remove_mode(b);
  EXPECT_EQ(chooser.selected(), a);
  chooser.remove_mode(a);
  EXPECT_EQ(rows(), (std::vector<std::string>{"Full scan", "Custom scan"}));
  EXPECT_EQ(chooser.selected(), zu::scan_modes::custom());
  // A null mode is ignored.
  chooser.remove_mode(zu::scan_mode_ptr());
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(state_text().find("1 A"), std::string::npos);
}

TEST_F(ModeChooser, RenamingKeepsBuiltInNamesAndIgnoresEmptyText) {
  zu::mode_chooser_t& chooser = open();
  chooser.add_mode(user_mode("Docs"));
  EXPECT_TRUE(name_editable());
  rename(2, "Papers");
  // Empty text and a rename of the built-in row 0 are both ignored, so only Papers shows and is
  // written.
  rename(2, "");
  rename(0, "Everything");
  EXPECT_EQ(rows(), (std::vector<std::string>{"Full scan", "Custom scan", "Papers"}));
  EXPECT_NE(state_text().find("6 Papers"), std::string::npos) << state_text();
}

// A damaged file gives only the built-in modes, and what it held is kept aside before
// the first rewrite.
TEST_F(ModeChooser, DamagedStateFileGivesOnlyBuiltInModes) {
  // A truncated archive that the chooser cannot read.
  std::string const damaged = "22 serialization::archive 19 0 0 0 0 5 0 0 0 0 1 3 Do";
  std::ofstream(state_) << damaged;
  zu::mode_chooser_t& chooser = open();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Full scan", "Custom scan"}));
  chooser.add_mode(user_mode("New"));
  // The unreadable file is set aside with its bytes unchanged only when something is first
  // written, here by add_mode.
  EXPECT_EQ(zu_test::read_file(state_ + ".damaged"), damaged);
  std::remove((state_ + ".damaged").c_str());
  heard_.clear();
  // Reopening shows that the rewritten file holds the new mode beside the built-in ones.
  open();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Full scan", "Custom scan", "New"}));
}
