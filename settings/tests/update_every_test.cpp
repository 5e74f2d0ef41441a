/*
 * Checks how the period widget turns a (type, minutes) pair into a radio button, a count and a
 * unit, and back again. It also checks how a fractional count is read and that the bound widget
 * reports an edit made through the unit box alone.
 */
#include "settings/update_every.h"

#include "common/tests/gui_fixture.h"
#include "settings/tests/settings_fixture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

class UpdateEvery : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    period.reset(new zu::update_every_t(
        GTK_RADIO_BUTTON(form.get("auto_radiobutton")), GTK_RADIO_BUTTON(form.get("every_radiobutton")),
        GTK_RADIO_BUTTON(form.get("disable_radiobutton")), GTK_SPIN_BUTTON(form.get("every_spinbutton")),
        GTK_COMBO_BOX(form.get("every_combobox"))));
  }
  double count() const { return gtk_spin_button_get_value(GTK_SPIN_BUTTON(form.get("every_spinbutton"))); }
  int unit() const { return gtk_combo_box_get_active(GTK_COMBO_BOX(form.get("every_combobox"))); }
  bool active(const char* name) const { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(form.get(name))); }

  settings_test::form_t form;
  std::unique_ptr<zu::update_every_t> period;
};

TEST_F(UpdateEvery, ShowsTheLargestExactUnit) {
  // Each row holds the pair to set, the expected count and unit index, and the radio button that
  // must be on. For example, 4320 minutes is 72 hours, then 3 days, and 3 is under 7 so it stays
  // in days. 20160 becomes 14 days, then 2 weeks, and 90 is no multiple of 60 so it stays in
  // minutes.
  struct row_t {
    int type, minutes;
    double count;
    int unit;
    char const* button;
  } const rows[] = {
      {1, 30, 30, 0, "every_radiobutton"},   {1, 14, 14, 0, "every_radiobutton"},  {1, 48, 48, 0, "every_radiobutton"},
      {1, 90, 90, 0, "every_radiobutton"},   {1, 180, 3, 1, "every_radiobutton"},  {1, 4320, 3, 2, "every_radiobutton"},
      {1, 20160, 2, 3, "every_radiobutton"}, {1, 1440, 1, 2, "every_radiobutton"}, {0, 60, 1, 1, "auto_radiobutton"},
      {-1, 0, 0, 0, "disable_radiobutton"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.minutes));
    period->set(std::make_pair(row.type, row.minutes));
    EXPECT_EQ(row.count, count());
    EXPECT_EQ(row.unit, unit());
    EXPECT_TRUE(active(row.button));
    // Every shown value must read back as the pair it came from.
    EXPECT_EQ(std::make_pair(row.type, row.minutes), period->get());
  }
}

TEST_F(UpdateEvery, DropsTheFractionBeforeTheFactor) {
  period->set(std::make_pair(1, 120));
  // One decimal digit lets the spin button hold 2.7. With the unit at hours, get truncates that to
  // 2 before multiplying, giving 120 rather than 162.
  gtk_spin_button_set_digits(GTK_SPIN_BUTTON(form.get("every_spinbutton")), 1);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(form.get("every_spinbutton")), 2.7);
  EXPECT_EQ(std::make_pair(1, 120), period->get());
}

TEST_F(UpdateEvery, UnitChangeAloneIsAnEdit) {
  // widget_t takes a boost::shared_ptr, so the fixture's unique_ptr gives up ownership.
  boost::shared_ptr<zu::update_every_t> shared(period.release());
  zu::widget_t<zu::update_every_t, std::pair<int, int>> bound(shared);
  shared->set(std::make_pair(1, 120));
  // remember records 120 minutes as the value that changed() compares against.
  bound.remember();
  int edits = 0;
  bound.changed_signal.connect([&edits] { ++edits; });
  // Switching the unit from hours to days keeps the count at 2, so the value becomes 2 × 1440 =
  // 2880 and exactly one edit is signalled.
  gtk_combo_box_set_active(GTK_COMBO_BOX(form.get("every_combobox")), 2);
  EXPECT_EQ(1, edits);
  EXPECT_EQ(std::make_pair(1, 2880), shared->get());
  EXPECT_TRUE(bound.changed());
}

}  // namespace
