#include "scanner/sc_panel.h"

#include "common/glade_xml.h"
#include "common/tests/gui_fixture.h"
#include "common/xml_form.h"
#include "common/zu_pictures.h"
#include "common/zu_values.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Plays the scan results page, the scanner front-end and the journal.
class fake_peers_t : public zu::sc_panel_peers_if {
public:
  struct scan_t {
    std::vector<std::string> paths;
    bool automatic;
    bool root;
  };
  void make_results_page() override { ++results_pages; }
  int number_of_notifies() override { return notifies; }
  void scan(const std::vector<std::string>& paths, bool automatic, bool root) override {
    scans.push_back({paths, automatic, root});
  }
  void cont() override { ++conts; }
  void journal_write(const std::string&, zu::notify::notify_id kind, const std::string& text) override {
    journal.push_back(std::to_string(kind) + ":" + text);
  }
  GtkWindow* main_window() override { return nullptr; }

  int results_pages = 0;
  int notifies = 0;
  int conts = 0;
  std::vector<scan_t> scans;
  std::vector<std::string> journal;
};

// The scanner page on its own interface file; the folder tree's fixed roots come from
// a sandbox folder, so the tests check real rows.
class ScPanel : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    dir_ = zu_test::make_temp_dir("sc_panel_");
    for (const char* sub : {"/win/a", "/win/b"}) g_mkdir_with_parents((dir_ + sub).c_str(), 0700);
    g_mkdir_with_parents(zu::values::ravlo_dir().c_str(), 0700);
    std::system(("rm -f '" + zu::values::ravlo_dir() + "/.mode_chooser' '" + zu::values::ravlo_dir() + "/.multi_tree'")
                    .c_str());
    peers_.reset(new fake_peers_t);
  }
  void TearDown() override {
    if (form_) zu_test::screenshot(w("window1"));
    page_.reset();
    if (form_) gtk_widget_destroy(w("window1"));
    zu_test::remove_tree(dir_);
  }
  zu::sc_panel_t& open() {
    form_.reset(new zu::xml_form_t(std::string(ZU_FORMS_DIR) + "/scanner_window2.glade"));
    form_->init_form();
    page_.reset(new zu::sc_panel_t(form_->xml(), peers_, dir_ + "/win"));
    gtk_widget_show(w("window1"));
    zu_test::pump();
    return *page_;
  }
  GtkWidget* w(const char* name) const { return form_->xml()->get(name); }
  bool sensitive(const char* name) const { return GTK_WIDGET_SENSITIVE(w(name)); }
  bool shown(const char* name) const { return GTK_WIDGET_VISIBLE(w(name)); }
  // A click on the check box of the tree's top-level row.
  void check_row(int index) {
    GtkTreeView* view = GTK_TREE_VIEW(w("multi_treeview"));
    g_signal_emit_by_name(zu_test::first_cell(gtk_tree_view_get_column(view, 0)), "toggled",
                          std::to_string(index).c_str());
    zu_test::pump();
  }
  void choose_mode(int index) {
    zu_test::select_row(GTK_TREE_VIEW(w("modes_treeview")), index);
    zu_test::pump();
  }
  void click(const char* name) {
    gtk_button_clicked(GTK_BUTTON(w(name)));
    zu_test::pump();
  }
  std::string label(const char* name) const { return gtk_label_get_text(GTK_LABEL(w(name))); }

  std::string dir_;
  boost::shared_ptr<fake_peers_t> peers_;
  std::unique_ptr<zu::xml_form_t> form_;
  std::unique_ptr<zu::sc_panel_t> page_;
};

// A fresh page: modes panel, manual mode, nothing checked so no start, the administrator
// box hidden, the results page made and the scanner let run.
TEST_F(ScPanel, StartsInManualModeAndLetsScannerRun) {
  open();
  EXPECT_TRUE(shown("modes_panel"));
  EXPECT_FALSE(shown("results_panel"));
  EXPECT_FALSE(shown("admin_hbox"));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w("menuitem_manual"))));
  EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(w("action_mode_image"))), zu_pictures::manual_icon());
  EXPECT_FALSE(sensitive("start_button"));
  EXPECT_EQ(label("scan_mode_label"), "Custom scan");
  EXPECT_EQ(peers_->conts, 1);
  EXPECT_GE(peers_->results_pages, 1);

  page_->show_modes_panel(false);
  EXPECT_FALSE(shown("modes_panel"));
  EXPECT_TRUE(shown("results_panel"));
}

// Start scans the checked paths that exist and journals the others; with none left
// nothing starts. Checking and unchecking drives the button.
TEST_F(ScPanel, StartScansPresentPathsAndJournalsAbsentOnes) {
  open();
  check_row(0);
  EXPECT_TRUE(sensitive("start_button"));
  check_row(0);
  EXPECT_FALSE(sensitive("start_button"));
  check_row(0);
  check_row(1);
  std::string const a = dir_ + "/win/a";
  std::string const b = dir_ + "/win/b";
  rmdir(b.c_str());
  click("start_button");
  ASSERT_EQ(peers_->scans.size(), 1u);
  EXPECT_EQ(peers_->scans[0].paths, std::vector<std::string>{a});
  EXPECT_FALSE(peers_->scans[0].automatic);
  EXPECT_FALSE(peers_->scans[0].root);
  EXPECT_EQ(peers_->journal, std::vector<std::string>{"6:these paths are absent: " + b});
  EXPECT_TRUE(sensitive("start_button"));

  rmdir(a.c_str());
  click("start_button");
  EXPECT_EQ(peers_->scans.size(), 1u);
  EXPECT_EQ(peers_->journal.back(), "6:these paths are absent: " + a + ", " + b);
}

// The action-mode menu and the administrator toggle reach the scan.
TEST_F(ScPanel, AutomaticModeAndRootFlagReachTheScan) {
  open();
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w("menuitem_automatic")), TRUE);
  zu_test::pump();
  EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w("menuitem_manual"))));
  EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(w("action_mode_image"))), zu_pictures::automatic_icon());
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w("root_togglebutton")), TRUE);
  check_row(0);
  click("start_button");
  ASSERT_EQ(peers_->scans.size(), 1u);
  EXPECT_TRUE(peers_->scans[0].automatic);
  EXPECT_TRUE(peers_->scans[0].root);
}

// "Full scan" shows "/" checked and locked; Start scans "/".
TEST_F(ScPanel, FullScanChecksTheRootFolder) {
  open();
  choose_mode(0);
  EXPECT_EQ(label("scan_mode_label"), "Full scan");
  EXPECT_TRUE(sensitive("start_button"));
  check_row(0);  // locked: changes nothing
  click("start_button");
  ASSERT_EQ(peers_->scans.size(), 1u);
  EXPECT_EQ(peers_->scans[0].paths, std::vector<std::string>{"/"});
}

// A new mode is named by the user; its name is shown as text, never read as markup.
// Cancelling the question adds nothing.
TEST_F(ScPanel, NewModeNameIsShownAsTyped) {
  open();
  auto answer = [](const char* text, gint response) {
    zu_test::when_shown([](GtkWidget* window) { return GTK_IS_DIALOG(window); },
                        [text, response](GtkWidget* window) {
                          GtkWidget* entry = zu_test::find_child(window, GTK_TYPE_ENTRY);
                          gtk_entry_set_text(GTK_ENTRY(entry), text);
                          gtk_dialog_response(GTK_DIALOG(window), response);
                        });
  };
  answer("ignored", GTK_RESPONSE_CANCEL);
  click("mode_add_button");
  GtkTreeModel* modes = gtk_tree_view_get_model(GTK_TREE_VIEW(w("modes_treeview")));
  EXPECT_EQ(gtk_tree_model_iter_n_children(modes, nullptr), 2);

  answer("<b>R&D</b>", GTK_RESPONSE_OK);
  click("mode_add_button");
  ASSERT_EQ(gtk_tree_model_iter_n_children(modes, nullptr), 3);
  EXPECT_EQ(label("scan_mode_label"), "<b>R&D</b>");
  EXPECT_FALSE(sensitive("start_button")) << "a new mode holds no paths";
  check_row(1);
  click("mode_remove_button");
  EXPECT_EQ(gtk_tree_model_iter_n_children(modes, nullptr), 2);
  EXPECT_EQ(label("scan_mode_label"), "Custom scan");
}

// With threats still waiting for a decision the page opens on the results panel.
TEST_F(ScPanel, OpensOnResultsWhenThreatsWait) {
  peers_->notifies = 2;
  open();
  EXPECT_FALSE(shown("modes_panel"));
  EXPECT_TRUE(shown("results_panel"));
}

// The tree's pop-up offers Remove only over a selected row, and its items work.
TEST_F(ScPanel, PopupMenuFollowsTheSelection) {
  open();
  GdkEventButton event = {};
  event.type = GDK_BUTTON_RELEASE;
  event.button = 3;
  event.window = w("multi_treeview")->window;
  gboolean handled = FALSE;
  g_signal_emit_by_name(w("multi_treeview"), "button-release-event", &event, &handled);
  zu_test::pump();
  EXPECT_TRUE(GTK_WIDGET_MAPPED(w("dir_tree_menu")));
  EXPECT_FALSE(sensitive("dir_tree_remove_menuitem"));
  gtk_menu_popdown(GTK_MENU(w("dir_tree_menu")));
  // A fixed root is not removed from the menu either.
  zu_test::select_row(GTK_TREE_VIEW(w("multi_treeview")), 0);
  g_signal_emit_by_name(w("multi_treeview"), "button-release-event", &event, &handled);
  zu_test::pump();
  EXPECT_TRUE(sensitive("dir_tree_remove_menuitem"));
  gtk_menu_popdown(GTK_MENU(w("dir_tree_menu")));
  gtk_menu_item_activate(GTK_MENU_ITEM(w("dir_tree_remove_menuitem")));
  zu_test::pump();
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(w("multi_treeview")));
  EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 2);
}

}  // namespace
