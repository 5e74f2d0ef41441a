/*
 * Exercises jr_notify_t on the real form: notify shows a text with the warning or information
 * look, and the pop-up pages back and forward through earlier texts with its buttons or the scroll
 * wheel, closes, hides by itself after the recorder's timeout, hides on a click but not on a drag,
 * and asks for the Journal page. Pointer and scroll events are built with event_on and emitted
 * straight on the widgets, so no window manager or real pointer is involved.
 */
#include "journal/jr_notify.h"

#include "common/gtk_ptr.h"
#include "journal/jr_messages.h"
#include "journal/tests/journal_fixture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>

namespace {

using zu::jr_notify_t;
using zu_test::pump;
using zu_test::wait_for;

class JrNotify : public zu_test::journal_gui_test_t {
protected:
  bool sensitive(const char* name) const { return GTK_WIDGET_SENSITIVE(w(name)); }

  // Sends a button press and release to the widget, as the pointer would.
  void press_release(const char* name, double x0, double y0, double x1, double y1) {
    GtkWidget* widget = w(name);
    for (auto const& step : {std::make_pair(GDK_BUTTON_PRESS, std::make_pair(x0, y0)),
                             std::make_pair(GDK_BUTTON_RELEASE, std::make_pair(x1, y1))}) {
      const zu::gdk_event_ptr event = zu_test::event_on(widget, step.first);
      event->button.button = 1;
      event->button.x = step.second.first;
      event->button.y = step.second.second;
      gboolean handled = FALSE;
      g_signal_emit_by_name(widget, step.first == GDK_BUTTON_PRESS ? "button-press-event" : "button-release-event",
                            event.get(), &handled);
    }
    pump();
  }

  void scroll(GdkScrollDirection direction) {
    GtkWidget* window = w("notify_window");
    const zu::gdk_event_ptr event = zu_test::event_on(window, GDK_SCROLL);
    event->scroll.direction = direction;
    gboolean handled = FALSE;
    g_signal_emit_by_name(window, "scroll-event", event.get(), &handled);
    pump();
  }
};

TEST_F(JrNotify, PagingButtonsFollowThePosition) {
  jr_notify_t notifier(xml(), peers());
  notifier.notify(jr_notify_t::warning, "only");
  pump();
  EXPECT_TRUE(popup_visible());
  EXPECT_FALSE(sensitive("notify_button_prev"));
  EXPECT_FALSE(sensitive("notify_button_next"));
  notifier.notify(jr_notify_t::information, "second");
  notifier.notify(jr_notify_t::information, "third");
  // No pump since the third notify: text and buttons are updated synchronously, with the newest
  // shown and nothing after it.
  EXPECT_EQ(popup_text(), "third");
  EXPECT_TRUE(sensitive("notify_button_prev"));
  EXPECT_FALSE(sensitive("notify_button_next"));

  gtk_button_clicked(GTK_BUTTON(w("notify_button_prev")));
  gtk_button_clicked(GTK_BUTTON(w("notify_button_prev")));
  EXPECT_EQ(popup_text(), "only");
  // The look follows the message paged to, not the newest: "only" came as a warning, "second" as
  // information.
  EXPECT_EQ(label_text("notify_type_label"), "Warning");
  EXPECT_FALSE(sensitive("notify_button_prev"));
  EXPECT_TRUE(sensitive("notify_button_next"));
  gtk_button_clicked(GTK_BUTTON(w("notify_button_next")));
  EXPECT_EQ(popup_text(), "second");
  EXPECT_EQ(label_text("notify_type_label"), "Information");
  pump();
  zu_test::screenshot(w("notify_window"), "-popup");
}

TEST_F(JrNotify, ScrollingStopsAtTheEnds) {
  jr_notify_t notifier(xml(), peers());
  notifier.notify(jr_notify_t::warning, "first");
  notifier.notify(jr_notify_t::warning, "last");
  pump();
  // At the newest message a scroll down changes nothing, and a sideways scroll changes nothing at
  // the first.
  scroll(GDK_SCROLL_DOWN);
  EXPECT_EQ(popup_text(), "last");
  scroll(GDK_SCROLL_UP);
  scroll(GDK_SCROLL_UP);
  EXPECT_EQ(popup_text(), "first");
  scroll(GDK_SCROLL_LEFT);
  EXPECT_EQ(popup_text(), "first");
}

TEST_F(JrNotify, RepeatedTextShowsAgainAfterClose) {
  jr_notify_t notifier(xml(), peers());
  notifier.notify(jr_notify_t::warning, "same");
  pump();
  gtk_button_clicked(GTK_BUTTON(w("close_button")));
  pump();
  EXPECT_FALSE(popup_visible());
  notifier.notify(jr_notify_t::warning, "same");
  pump();
  EXPECT_TRUE(popup_visible());
  // Prev stays insensitive, so the repeat after closing is shown again without adding a second
  // history entry.
  EXPECT_FALSE(sensitive("notify_button_prev"));
}

TEST_F(JrNotify, HidesByItselfAfterTheTimeout) {
  notify_timeout = 1;
  jr_notify_t notifier(xml(), peers());
  notifier.notify(jr_notify_t::warning, "goes away");
  pump();
  ASSERT_TRUE(popup_visible());
  auto const shown = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_for([&] { return !popup_visible(); }, std::chrono::seconds(5)));
  // Between one and two timeouts, with a generous margin above.
  EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(900));
}

// wait_for must give up: the pop-up is still there after 1.5 seconds.
TEST_F(JrNotify, ZeroTimeoutNeverHides) {
  notify_timeout = 0;
  jr_notify_t notifier(xml(), peers());
  notifier.notify(jr_notify_t::warning, "stays");
  EXPECT_FALSE(wait_for([&] { return !popup_visible(); }, std::chrono::milliseconds(1500)));
}

TEST_F(JrNotify, ClickHidesButADragDoesNot) {
  struct row {
    char const* name;
    char const* widget;
    double dx;
    double dy;
    bool hides;
  } const rows[] = {
      {"click on the window", "notify_window", 4, 4, true},
      {"drag on the window", "notify_window", 5, 0, false},
      {"click on the text", "notify_view", 0, 4, true},
      {"selection in the text", "notify_view", 0, 5, false},
  };
  jr_notify_t notifier(xml(), peers());
  // One notifier for all passes; each pass notifies a new text, its row name, so the pop-up shows
  // again after a hide. Offsets of 4 hide and 5 keep it, matching is_click.
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    notifier.notify(jr_notify_t::warning, r.name);
    pump();
    ASSERT_TRUE(popup_visible());
    press_release(r.widget, 20, 20, 20 + r.dx, 20 + r.dy);
    EXPECT_EQ(!popup_visible(), r.hides);
  }
}

TEST_F(JrNotify, ShowJournalKeepsThePopUp) {
  jr_notify_t notifier(xml(), peers());
  notifier.notify(jr_notify_t::information, "see the journal");
  pump();
  gtk_button_clicked(GTK_BUTTON(w("show_journal_button")));
  pump();
  EXPECT_EQ(journal_pages, 1);
  // The request goes to the recorder exactly once, and the pop-up is not hidden by it.
  EXPECT_TRUE(popup_visible());
}

// One unbroken run far wider than X allows a window, of narrow or of wide characters,
// wraps inside the pop-up instead of widening it past the screen (the panel died of an X
// error); a still longer text is shown only in part, ending in an ellipsis.
TEST_F(JrNotify, LongRunWrapsInsideTheScreen) {
  struct row {
    char const* name;
    std::string unit;
    std::size_t count;
  } const rows[] = {
      {"Narrow", "x", 7000},
      {"Wide", "\xe6\xbc\xa2", 2500},  // U+6F22, a CJK ideograph
      {"FarLongerThanShown", "x", 1000000},
  };
  jr_notify_t notifier(xml(), peers());
  GdkScreen* screen = gtk_window_get_screen(GTK_WINDOW(w("notify_window")));
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    std::string text;
    for (std::size_t i = 0; i < r.count; ++i) text += r.unit;
    notifier.notify(jr_notify_t::warning, text);
    pump();
    ASSERT_TRUE(popup_visible());
    EXPECT_LE(w("notify_window")->allocation.width, gdk_screen_get_width(screen));
    std::string const shown = popup_text();
    long const shown_chars = g_utf8_strlen(shown.c_str(), -1);
    // At most popup_text_limit characters plus the ellipsis; a text over the limit must be cut
    // after limit whole characters, which for the three-byte unit is limit * 3 bytes.
    EXPECT_LE(shown_chars, static_cast<long>(zu::popup_text_limit) + 1);
    if (r.count <= zu::popup_text_limit) {
      EXPECT_EQ(shown, text);
    } else {
      EXPECT_EQ(shown, text.substr(0, zu::popup_text_limit * r.unit.size()) + "\xe2\x80\xa6");  // U+2026
    }
    zu_test::screenshot(w("notify_window"), std::string("-") + r.name);
  }
}

TEST_F(JrNotify, ShowReturnsToTheCornerAfterAResize) {
  jr_notify_t notifier(xml(), peers());
  notifier.notify(jr_notify_t::warning, "corner");
  pump();
  gtk_window_resize(GTK_WINDOW(w("notify_window")), 400, 250);
  gtk_window_move(GTK_WINDOW(w("notify_window")), 10, 10);
  // Waits until the new size is applied, since the expected corner is computed from 400 by 250.
  ASSERT_TRUE(wait_for([&] {
    gint width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w("notify_window")), &width, &height);
    return width == 400 && height == 250;
  }));
  notifier.show();
  GdkScreen* screen = gtk_window_get_screen(GTK_WINDOW(w("notify_window")));
  // Bottom-right corner 50 pixels above the bottom edge; on a 1024 by 768 screen that is 624, 468.
  gint const want_x = gdk_screen_get_width(screen) - 400;
  gint const want_y = gdk_screen_get_height(screen) - 250 - 50;
  EXPECT_TRUE(wait_for([&] {
    gint x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w("notify_window")), &x, &y);
    return x == want_x && y == want_y;
  })) << "wanted "
      << want_x << "," << want_y;
}

}  // namespace
