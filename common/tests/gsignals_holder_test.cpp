/*
 * Tests that gsignals_holder_t disconnects every handler it connected once it is destroyed,
 * whatever pointer type the instance was passed as. It also checks that a connection to an unknown
 * signal yields id 0 and leaves nothing to undo. Finally, it checks that instances finalized while
 * the holder still lives cause no warnings when the holder goes. Widgets are owned through sunk so
 * that the tests, not a window, hold them.
 */
#include "common/gsignals_holder.h"
#include "common/tests/gui_fixture.h"

#include <gtk/gtk.h>

#include <memory>

namespace {

class GsignalsHolder : public zu_test::gui_test_t {};

// Matches the "clicked" signature, with the user data as the second argument; each call adds one
// to the counter it points at.
void count_click(GtkButton*, int* count) { ++*count; }

TEST_F(GsignalsHolder, DisconnectsEveryConnectionWhenDestroyed) {
  const zu::gobject_ptr<GtkWidget> held_button = zu_test::sunk(gtk_button_new());
  const zu::gobject_ptr<GtkWidget> held_toggle = zu_test::sunk(gtk_toggle_button_new());
  GtkWidget* button = held_button.get();
  GtkWidget* toggle = held_toggle.get();
  int clicks = 0;
  unsigned long ids[3];
  {
    zu::gsignals_holder_t holder;
    // connect takes the instance as GtkWidget*, GtkButton* or GtkToggleButton*, and each call
    // gives its own nonzero handler id.
    ids[0] = holder.connect(button, "clicked", &count_click, &clicks);
    ids[1] = holder.connect(GTK_BUTTON(button), "clicked", &count_click, &clicks);
    ids[2] = holder.connect(GTK_TOGGLE_BUTTON(toggle), "clicked", &count_click, &clicks);
    for (unsigned long id : ids) EXPECT_NE(id, 0u);
    gtk_button_clicked(GTK_BUTTON(button));
    gtk_button_clicked(GTK_BUTTON(toggle));
    // Three: two handlers run on the button's click and one on the toggle's click.
    EXPECT_EQ(clicks, 3);
  }
  EXPECT_FALSE(g_signal_handler_is_connected(button, ids[0]));
  EXPECT_FALSE(g_signal_handler_is_connected(button, ids[1]));
  EXPECT_FALSE(g_signal_handler_is_connected(toggle, ids[2]));
  gtk_button_clicked(GTK_BUTTON(button));
  gtk_button_clicked(GTK_BUTTON(toggle));
  // The count stays at 3 after the holder is gone, because no handler runs any more.
  EXPECT_EQ(clicks, 3);
}

TEST_F(GsignalsHolder, UnknownSignalIsNotRecorded) {
  const zu::gobject_ptr<GtkWidget> button = zu_test::sunk(gtk_button_new());
  int clicks = 0;
  zu_test::glib_messages_t messages;
  {
    zu::gsignals_holder_t holder;
    // An unknown signal name gives id 0; GLib's warning about it is the single message counted
    // below.
    EXPECT_EQ(holder.connect(button.get(), "no-such-signal", &count_click, &clicks), 0u);
  }
  // GLib's own complaint about the name, and nothing from the holder's destructor.
  EXPECT_EQ(messages.messages().size(), 1u);
}

TEST_F(GsignalsHolder, SkipsInstancesFinalizedBeforeIt) {
  zu_test::glib_messages_t messages;
  int clicks = 0;
  auto holder = std::make_unique<zu::gsignals_holder_t>();
  const zu::gobject_ptr<GtkWidget> keeps = zu_test::sunk(gtk_button_new());
  for (int i = 0; i < 3; ++i) {
    // Short-lived widgets, finalized at the end of each round: a later one may get the
    // address of an earlier one.
    const zu::gobject_ptr<GtkWidget> gone = zu_test::sunk(gtk_button_new());
    holder->connect(gone.get(), "clicked", &count_click, &clicks);
    // The widget is destroyed here and finalized when gone releases it at the end of the round,
    // while the holder still records the connection.
    gtk_widget_destroy(gone.get());
  }
  unsigned long const kept = holder->connect(keeps.get(), "clicked", &count_click, &clicks);
  holder.reset();
  // Nothing is logged even though the holder goes after the widgets it was connected to have been
  // finalized; front() is evaluated only on failure.
  EXPECT_TRUE(messages.messages().empty()) << messages.messages().front();
  EXPECT_FALSE(g_signal_handler_is_connected(keeps.get(), kept));
}

}  // namespace
