/*
 * Tests the statistics block against the real Quarantine interface file. Each test loads and shows
 * the form in SetUp, builds a quarantine_stats_t over it and reads the labels and progress bar
 * back. The checks cover the zero state, counting by threat kind, the delay until update_view,
 * size formatting and the clamp of the used share.
 */
#include "quarantine/quarantine_stats.h"

#include "quarantine/tests/quarantine_form.h"
#include "report_parser/entry_type.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace {

using report::entry_info_t;
using zu::quarantine_stats_t;
using zu_test::pump;

// The Quarantine page's form, shown, with its statistics block built on it.
class QuarantineStats : public zu_test::quarantine_form_test_t {
protected:
  void SetUp() override {
    quarantine_form_test_t::SetUp();
    load_form();
  }
  void TearDown() override {
    quarantine_form_test_t::TearDown();
    close_form();
  }

  std::string text(const char* label) const { return gtk_label_get_text(GTK_LABEL(w(label))); }
  // Joins the four numbers as total,infected,malicious,suspicious so one comparison checks them
  // all.
  std::string counts() const {
    return text("total_label") + "," + text("infected_label") + "," + text("malicious_label") + "," +
           text("suspicious_label");
  }
  double fraction() const { return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(w("percent_progressbar"))); }
  std::string bar_text() const { return gtk_progress_bar_get_text(GTK_PROGRESS_BAR(w("percent_progressbar"))); }
};

TEST_F(QuarantineStats, PageFileHasEveryWidgetThePageUses) {
  // Every name the page's classes look up, so a renamed widget in the interface file fails here
  // rather than as a null pointer at run time.
  for (char const* name : {"quarantine_treeview",
                           "popup_menu",
                           "action_button",
                           "action_button_label",
                           "action_image",
                           "restore_menuitem",
                           "restore_to_menuitem",
                           "remove_menuitem",
                           "restore_radioitem",
                           "restore_to_radioitem",
                           "delete_radioitem",
                           "total_label",
                           "infected_label",
                           "malicious_label",
                           "suspicious_label",
                           "quarantine_size_label",
                           "quarantine_size_unit_label",
                           "total_stripe",
                           "infected_stripe",
                           "malicious_stripe",
                           "suspicious_stripe",
                           "percent_progressbar"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(w(name), nullptr);
  }
}

TEST_F(QuarantineStats, EmptyQuarantineShowsZeros) {
  quarantine_stats_t stats(form_->xml());
  stats.clear();
  stats.set_quarantine_size(0);
  stats.set_quarantine_size_percent(0);
  // pump lets GTK process pending events before the widgets are read.
  pump();
  EXPECT_EQ(counts(), "0,0,0,0");
  EXPECT_EQ(text("quarantine_size_label"), "0.0");
  EXPECT_EQ(text("quarantine_size_unit_label"), "bytes");
  // An exact comparison holds, as 0 times 0.01 is exactly zero.
  EXPECT_EQ(fraction(), 0.0);
  EXPECT_EQ(bar_text(), "Used space: 0 %");
}

TEST_F(QuarantineStats, CountsEachEntryByItsThreatKind) {
  quarantine_stats_t stats(form_->xml());
  stats.clear();
  stats.add(entry_info_t(report::entry_virus, report::entry_virus_infected));
  stats.add(entry_info_t(report::entry_virus, report::entry_virus_adware));
  stats.add(entry_info_t(report::entry_virus, report::entry_virus_suspicious));
  // Not shown until the view is redrawn.
  EXPECT_EQ(counts(), "0,0,0,0");
  stats.update_view();
  // Adware lands in the malicious count, so three entries give one each of infected, malicious and
  // suspicious.
  EXPECT_EQ(counts(), "3,1,1,1");
  // A threat of no known kind: the file actions call it infected.
  stats.add(entry_info_t(report::entry_virus, report::entry_virus_unknown));
  stats.update_view();
  EXPECT_EQ(counts(), "4,2,1,1");
  stats.set_quarantine_size(3 * 1048576.0 + 1);
  stats.set_quarantine_size_percent(42);
  pump();
  // 3 MiB plus one byte rounds to 3.0 in megabytes.
  EXPECT_EQ(text("quarantine_size_label"), "3.0");
  EXPECT_EQ(text("quarantine_size_unit_label"), "MB");
  // A screenshot of the filled page for visual checks.
  zu_test::screenshot(w("window1"), "-page");
  stats.clear();
  // clear redraws at once, unlike add.
  EXPECT_EQ(counts(), "0,0,0,0");
}

TEST_F(QuarantineStats, UsedShareAboveAllShowsAFullBar) {
  quarantine_stats_t stats(form_->xml());
  // No clear and no counts first: the bar works apart from the counts.
  stats.set_quarantine_size_percent(250);
  // 250 is clamped to 100, so the fraction is exactly 1.0.
  EXPECT_EQ(fraction(), 1.0);
  EXPECT_EQ(bar_text(), "Used space: 100 %");
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(w("percent_progressbar")));
}

}  // namespace
