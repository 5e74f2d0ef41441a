/*
 * Tests the statistics block on a form of its own. Counts added appear in the labels after
 * update_view, survive a reopen over the same file, and clear() resets them. A damaged statistics
 * file starts from zero and is replaced by a readable one. open() drops any earlier block and
 * window before building new ones over the same path, and that is how a restart is simulated.
 */
#include "results/sc_results_stats.h"

#include "common/glade_xml.h"
#include "common/tests/gui_fixture.h"
#include "common/xml_form.h"
#include "report_parser/entry_type.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The block on a form of its own, over a statistics file in a folder of the test's own.
class ScResultsStats : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    dir_ = zu_test::make_temp_dir("sc_results_stats_");
  }
  void TearDown() override {
    // The screenshot is taken before close(), because close() destroys the window.
    if (form_) zu_test::screenshot(form_->xml()->get("window1"));
    close();
    zu_test::remove_tree(dir_);
  }
  void close() {
    // The block is released before the window whose widgets it was built over is destroyed.
    stats_.reset();
    if (form_) gtk_widget_destroy(form_->xml()->get("window1"));
    form_.reset();
  }
  // The returned reference stays valid only until the next open() or close().
  zu::sc_results_stats_t& open() {
    close();
    form_.reset(new zu::xml_form_t(std::string(ZU_TEST_FORMS_DIR) + "/sc_results_stats.glade"));
    form_->init_form();
    stats_.reset(new zu::sc_results_stats_t(form_->xml(), dir_ + "/.sc_results_stats"));
    gtk_widget_show(form_->xml()->get("window1"));
    zu_test::pump();
    return *stats_;
  }
  std::string label(const char* name) const { return gtk_label_get_text(GTK_LABEL(form_->xml()->get(name))); }

  std::string dir_;
  std::unique_ptr<zu::xml_form_t> form_;
  std::unique_ptr<zu::sc_results_stats_t> stats_;
};

// One ok, one infected, one adware and one cure give 2 threats and 1 cured. Scanned is compared
// with scanner_scanned() rather than a literal.
TEST_F(ScResultsStats, CountsShowAndSurviveRestart) {
  zu::sc_results_stats_t& stats = open();
  EXPECT_EQ(label("scanned_label"), "0");
  EXPECT_FALSE(stats.threats_found());
  stats.add(report::entry_info_t(report::entry_ok));
  stats.add(report::entry_info_t(report::entry_virus, report::entry_virus_infected));
  stats.add(report::entry_info_t(report::entry_virus, report::entry_virus_adware));
  stats.add(report::entry_info_t(report::entry_action, report::entry_action_cured));
  stats.update_view();
  EXPECT_TRUE(stats.threats_found());
  EXPECT_EQ(label("threats_label"), "2");
  EXPECT_EQ(label("cured_label"), "1");
  EXPECT_EQ(label("infected_label"), "1");
  EXPECT_EQ(label("malicious_label"), "1");
  std::string const scanned = label("scanned_label");
  EXPECT_EQ(std::to_string(stats.scanner_scanned()), scanned);
  // This open() destroys the block that `stats` referred to, so the test continues through
  // `again`.
  zu::sc_results_stats_t& again = open();
  EXPECT_EQ(label("threats_label"), "2");
  EXPECT_EQ(label("scanned_label"), scanned);
  again.clear();
  EXPECT_EQ(label("threats_label"), "0");
  open();
  EXPECT_EQ(label("threats_label"), "0");
}

TEST_F(ScResultsStats, DamagedFileStartsEmptyAndIsReplaced) {
  std::string const path = dir_ + "/.sc_results_stats";
  // Three contents the block must treat as damaged. Each must show 0 at first, and after one added
  // error, a reopen must show skipped as 1.
  for (const char* content : {"", "22 serialization::archive 17 0 0 99999999999", "not an archive"}) {
    SCOPED_TRACE(content);
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(content, f);
    std::fclose(f);
    zu::sc_results_stats_t& stats = open();
    EXPECT_EQ(label("scanned_label"), "0");
    stats.add(report::entry_info_t(report::entry_error));
    stats.update_view();
    open();
    EXPECT_EQ(label("skipped_label"), "1");
  }
}

}  // namespace
