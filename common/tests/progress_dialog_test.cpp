/*
 * Drives a progress dialog through the GTK widgets it puts on screen. Each test builds a dialog
 * with its own message and waits until a mapped toplevel with that label appears. It then calls
 * set_progress, clicks Cancel or sends a close, and reads back the bar, the window's visibility
 * and canceled(). The window is found by its label text each time, so the messages of the tests
 * must differ.
 */
#include "common/progress_dialog.h"
#include "common/tests/gui_fixture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string>

namespace {

// The dialog is built in code: find its window among the toplevels by its message.
GtkWidget* dialog_window(const char* message) {
  const zu::glist_ptr windows(gtk_window_list_toplevels());
  GtkWidget* found = nullptr;
  // Stops at the first match. A window that exists but is not mapped yet does not count, so
  // wait_for keeps polling until the dialog really shows.
  for (GList* w = windows.get(); w != nullptr && found == nullptr; w = w->next) {
    GtkWidget* label = zu_test::find_child(GTK_WIDGET(w->data), GTK_TYPE_LABEL);
    if (label != nullptr && GTK_WIDGET_MAPPED(w->data) &&
        std::strcmp(gtk_label_get_text(GTK_LABEL(label)), message) == 0)
      found = GTK_WIDGET(w->data);
  }
  return found;
}

class ProgressDialog : public zu_test::gui_test_t {};

TEST_F(ProgressDialog, BarShowsTheFractionAndNoMoreThanAFullBar) {
  zu::progress_dialog_t dialog("Moving the earlier results");
  ASSERT_TRUE(zu_test::wait_for([] { return dialog_window("Moving the earlier results") != nullptr; }));
  GtkWidget* bar = zu_test::find_child(dialog_window("Moving the earlier results"), GTK_TYPE_PROGRESS_BAR);
  ASSERT_NE(bar, nullptr);
  struct {
    double given;
    double shown;
  } const cases[] = {{0.25, 0.25}, {1.5, 1.0}, {0.0, 0.0}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.given);
    dialog.set_progress(c.given);
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)), c.shown);
  }
  dialog.set_progress(0.6);
  // The pump lets the main loop draw the bar at 0.6 before the screenshot is taken.
  zu_test::pump();
  zu_test::screenshot(dialog_window("Moving the earlier results"));
}

TEST_F(ProgressDialog, CancelRaisesTheFlagAndLeavesTheWindowOpen) {
  zu::progress_dialog_t dialog("Working");
  ASSERT_TRUE(zu_test::wait_for([] { return dialog_window("Working") != nullptr; }));
  GtkWidget* window = dialog_window("Working");
  EXPECT_FALSE(dialog.canceled());
  GtkWidget* cancel = zu_test::find_child(window, GTK_TYPE_BUTTON);
  ASSERT_NE(cancel, nullptr);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(cancel)), "Cancel");
  gtk_button_clicked(GTK_BUTTON(cancel));
  zu_test::pump();
  EXPECT_TRUE(dialog.canceled());
  // Cancel only raises the flag; the window stays visible.
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(window));
  // A second click leaves the flag raised and does not lower it.
  gtk_button_clicked(GTK_BUTTON(cancel));
  EXPECT_TRUE(dialog.canceled());
}

TEST_F(ProgressDialog, WindowManagerCloseLeavesItOpen) {
  zu::progress_dialog_t dialog("Still working");
  ASSERT_TRUE(zu_test::wait_for([] { return dialog_window("Still working") != nullptr; }));
  GtkWidget* window = dialog_window("Still working");
  zu_test::close_window(window);
  zu_test::pump();
  // A close from the window manager neither hides the window nor counts as cancel.
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(window));
  EXPECT_FALSE(dialog.canceled());
}

TEST_F(ProgressDialog, LastOwnerTakesTheWindowAway) {
  {
    zu::progress_dialog_t dialog("Short work");
    // The copy shares one window with the dialog. Only once both have left the scope, and a pump
    // has run, must no mapped window with this message remain.
    zu::progress_dialog_t copy = dialog;
    ASSERT_TRUE(zu_test::wait_for([] { return dialog_window("Short work") != nullptr; }));
  }
  zu_test::pump();
  EXPECT_EQ(dialog_window("Short work"), nullptr);
}

}  // namespace
