/*
 * Tests widget_group_t on a settings page loaded from an interface file, with one entry, scale,
 * spin button, check button and combo box, each wrapped in a widget_t. The fixture adds every
 * wrapper to one group and connects counters to its changed and unchanged signals, which also
 * switch the sensitivity of Apply. Each test then edits the controls through GTK, as a user would,
 * and checks how often each signal fires, whether Apply is enabled, and that remember, restore and
 * update bring a control back to an unchanged state.
 */
#include "common/combobox.h"
#include "common/gtk_ptr.h"
#include "common/tests/widget_form.h"
#include "common/widget.h"
#include "common/widget_group.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

// Each wrapper pairs a control with the value type it is remembered and compared as.
typedef zu::widget_t<GtkEntry, std::string> entry_t;
typedef zu::widget_t<GtkRange, double> range_t;
typedef zu::widget_t<GtkSpinButton, double> spin_t;
typedef zu::widget_t<GtkToggleButton, bool> toggle_t;
typedef zu::widget_t<zu::combobox_t, std::string> combo_t;

// A settings page bound as the settings window binds its pages: one group, Apply
// enabled on changed and disabled on unchanged.
class WidgetGroup : public zu_test::window_test_t {
protected:
  void SetUp() override {
    window_test_t::SetUp();
    zu_test::test_window_t& page = open("settings_page.glade", "page_window");
    apply_ = page("apply_button");
    std::vector<std::string> const actions = {"Report", "Cure", "Delete"};
    // The combo box is filled from the three action names before its wrapper is made, and set to
    // "Report" so that it starts with a value.
    actions_ = zu::combobox_t::create(page("action_combo"), actions.begin(), actions.end());
    actions_->set_active("Report");
    entry_ = boost::make_shared<entry_t>(page("name_entry"));
    range_ = boost::make_shared<range_t>(page("limit_scale"));
    spin_ = boost::make_shared<spin_t>(page("depth_spin"));
    toggle_ = boost::make_shared<toggle_t>(page("enable_check"));
    combo_ = boost::make_shared<combo_t>(actions_);
    for (boost::shared_ptr<zu::widget_if> w :
         std::vector<boost::shared_ptr<zu::widget_if>>{entry_, range_, spin_, toggle_, combo_})
      group_.add_widget(w);
    // The counters let tests check how many notifications fired, and the sensitivity checks
    // confirm each signal reached its handler.
    group_.changed_signal.connect([this] {
      ++changed_;
      gtk_widget_set_sensitive(apply_, TRUE);
    });
    group_.unchanged_signal.connect([this] {
      ++unchanged_;
      gtk_widget_set_sensitive(apply_, FALSE);
    });
  }

  GtkWidget* apply_ = nullptr;
  boost::shared_ptr<zu::combobox_t> actions_;
  boost::shared_ptr<entry_t> entry_;
  boost::shared_ptr<range_t> range_;
  boost::shared_ptr<spin_t> spin_;
  boost::shared_ptr<toggle_t> toggle_;
  boost::shared_ptr<combo_t> combo_;
  zu::widget_group_t group_;
  int changed_ = 0;
  int unchanged_ = 0;
};

TEST_F(WidgetGroup, FreshPageIsUnchangedAndAddingEmitsNothing) {
  EXPECT_FALSE(group_.changed());
  EXPECT_EQ(changed_ + unchanged_, 0);
  // remember emits unchanged even though nothing was edited, and that one signal disables Apply.
  group_.remember();
  EXPECT_EQ(unchanged_, 1);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(apply_));
}

TEST_F(WidgetGroup, EveryKeystrokeReportsAndTypingBackReportsUnchanged) {
  gtk_entry_set_text(GTK_ENTRY(entry_->get()), "");
  group_.remember();
  // Only the signals of the typing below are counted.
  unchanged_ = 0;
  for (const char* text : {"/", "/t", "/tm", "/tmp", "/tmp/"}) gtk_entry_set_text(GTK_ENTRY(entry_->get()), text);
  // Each set_text is one edit and gives one changed signal, even when the group was already
  // changed.
  EXPECT_EQ(changed_, 5);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(apply_));
  // Typing back to the remembered empty text gives unchanged exactly once.
  gtk_entry_set_text(GTK_ENTRY(entry_->get()), "");
  EXPECT_EQ(unchanged_, 1);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(apply_));
}

// Each kind of control, edited as the user would, then restored.
TEST_F(WidgetGroup, EachKindOfControlIsTrackedAndRestored) {
  struct control_case {
    const char* name;
    boost::shared_ptr<zu::widget_if> widget;
    std::function<void()> edit;
    std::function<void()> restore;
  } const cases[] = {
      {"entry", entry_, [&] { gtk_entry_set_text(GTK_ENTRY(entry_->get()), "/var/log/zu.log"); },
       [&] { entry_->restore(); }},
      {"range", range_, [&] { gtk_range_set_value(range_->get(), 42); }, [&] { range_->restore(); }},
      {"spin", spin_, [&] { gtk_spin_button_spin(spin_->get(), GTK_SPIN_STEP_FORWARD, 0.5); },
       [&] { spin_->restore(); }},
      {"toggle", toggle_, [&] { gtk_button_clicked(GTK_BUTTON(toggle_->get())); }, [&] { toggle_->restore(); }},
      {"combo", combo_, [&] { gtk_combo_box_set_active(actions_->get_cb(), 2); }, [&] { combo_->restore(); }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // Counters are cleared per case, because the restore of the previous case also fired signals.
    changed_ = unchanged_ = 0;
    c.edit();
    EXPECT_TRUE(c.widget->changed());
    EXPECT_TRUE(group_.changed());
    // At least one signal is required, not exactly one, since a single edit may notify more than
    // once.
    EXPECT_GE(changed_, 1);
    EXPECT_EQ(unchanged_, 0);
    c.restore();
    EXPECT_FALSE(c.widget->changed());
    EXPECT_FALSE(group_.changed());
    EXPECT_GE(unchanged_, 1);
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(apply_));
  }
  zu_test::pump();
}

TEST_F(WidgetGroup, DoublesAreComparedExactly) {
  gtk_range_set_value(range_->get(), 10.0);
  range_->remember();
  // A difference of 1e-9 already counts as a change, and setting 10.0 again compares equal.
  gtk_range_set_value(range_->get(), 10.0 + 1e-9);
  EXPECT_TRUE(range_->changed());
  gtk_range_set_value(range_->get(), 10.0);
  EXPECT_FALSE(range_->changed());
}

TEST_F(WidgetGroup, ToggleSetToItsOwnStateStillNotifiesOnceAndRunsBoundHandlers) {
  GtkWidget* entry = GTK_WIDGET(entry_->get());
  ASSERT_TRUE(toggle_->get_value());
  // Disabling the entry sets up a state that only the file's toggled handler can undo.
  gtk_widget_set_sensitive(entry, FALSE);  // as if a handler had not run yet
  changed_ = unchanged_ = 0;
  toggle_->set_value(true);
  EXPECT_EQ(changed_ + unchanged_, 1);
  EXPECT_EQ(unchanged_, 1);
  // The interface file's sensitivity handler ran on "toggled" and enabled the entry.
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(entry));
  changed_ = unchanged_ = 0;
  toggle_->set_value(false);
  EXPECT_EQ(changed_ + unchanged_, 2);  // toggled by hand, then by the change of state
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(entry));
}

TEST_F(WidgetGroup, ChangedMemberDecidesWithoutAskingTheOthers) {
  gtk_range_set_value(range_->get(), 55);
  changed_ = unchanged_ = 0;
  // Only the range differs from what was remembered, and passing it emits changed; an empty
  // pointer also gives changed, since the range still differs.
  group_.update(range_);
  EXPECT_EQ(changed_, 1);
  group_.update(boost::shared_ptr<zu::widget_if>());
  EXPECT_EQ(changed_, 2);
}

TEST_F(WidgetGroup, LeavingAnEntryReevaluatesTheGroup) {
  gtk_widget_grab_focus(GTK_WIDGET(entry_->get()));
  changed_ = unchanged_ = 0;
  const zu::gdk_event_ptr event = zu_test::event_on(GTK_WIDGET(entry_->get()), GDK_FOCUS_CHANGE);
  // in set to FALSE makes the event one of leaving the entry, not of entering it.
  event->focus_change.in = FALSE;
  gboolean handled = FALSE;
  g_signal_emit_by_name(entry_->get(), "focus-out-event", event.get(), &handled);
  // Nothing was edited, so the reevaluation caused by leaving the entry reports unchanged once.
  EXPECT_EQ(unchanged_, 1);
  EXPECT_EQ(changed_, 0);
}

// With no members there is nothing that can differ, so remember reports unchanged and changed
// stays false.
TEST(WidgetGroupAlone, EmptyGroupRemembersAsUnchanged) {
  zu::widget_group_t group;
  int unchanged = 0;
  group.unchanged_signal.connect([&] { ++unchanged; });
  group.remember();
  EXPECT_EQ(unchanged, 1);
  EXPECT_FALSE(group.changed());
}

}  // namespace
