/*
 * Drives the journal's pop-up window. The constructor looks up the widgets, connects every signal
 * with this object as its data, and sets the wrapping and colours. notify adds to the message
 * history, and show renders the current message, moves the window back to the corner and restarts
 * the auto-hide timer; the paging buttons and scrolling move the cursor and show again.
 * update_timeout keeps at most one GLib timeout armed through timer_id. When it fires, hide_notify
 * rechecks the elapsed time and either keeps itself or hides the window.
 */
#include "journal/jr_notify.h"

#include "common/glade_xml.h"
#include "common/glib_ptr.h"
#include "common/guarded.h"
#include "common/zu_dialogs.h"
#include "common/zu_log.h"
#include "common/zu_pictures.h"
#include "journal/journal_peers.h"
#include "journal/jr_messages.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <ctime>
#include <exception>

namespace zu {

class jr_notify_t::pimpl_t {
public:
  // Records activity and restarts the one auto-hide timer; also the window's
  // "motion-notify-event" handler.
  static gboolean update_timeout(GtkWidget* widget, GdkEventMotion* event, jr_notify_t* self);
  // The auto-hide timer's callback.
  static gboolean hide_notify(jr_notify_t* self);
  // Adapts hide_notify to the untyped callback that g_timeout_add takes; the pointer given there
  // is this notifier.
  static gboolean hide_notify_source(gpointer self) { return hide_notify(static_cast<jr_notify_t*>(self)); }

  jr_messages_t messages;
  std::time_t last_activity = 0;
  // 0 means no timeout is armed; any other value is the GLib source to remove before a new one is
  // armed.
  guint timer_id = 0;
  // Where the last button press happened; one for the whole window.
  int press_x = 0;
  int press_y = 0;

  GtkWidget* window = nullptr;
  GtkWidget* eventbox = nullptr;
  GtkWidget* view = nullptr;
  GtkWidget* shield = nullptr;
  GtkWidget* type_label = nullptr;
  GtkWidget* prev_button = nullptr;
  GtkWidget* next_button = nullptr;
};

namespace {

// Every signal below is connected with this notifier as its data, so the cast gets the right
// object back.
jr_notify_t* self_of(gpointer data) { return static_cast<jr_notify_t*>(data); }

}  // namespace

// The handlers are C callbacks: nothing may unwind through GTK.
struct jr_notify_handlers {
  static void on_close(GtkButton*, gpointer data);
  static void on_prev(GtkButton*, gpointer data) {
    guarded("jr_notify/prev", [data] { self_of(data)->show_prev(); });
  }
  static void on_next(GtkButton*, gpointer data) {
    guarded("jr_notify/next", [data] { self_of(data)->show_next(); });
  }
  static void on_show_journal(GtkButton*, gpointer data) {
    guarded("jr_notify/show_journal", [data] { self_of(data)->peers_->show_journal_page(); });
  }
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data);
  static jr_notify_t::pimpl_t& impl(gpointer data);
};

jr_notify_t::jr_notify_t(const glade_xml_t* xml, boost::shared_ptr<journal_peers_if> peers)
    : pimpl_(new pimpl_t), peers_(std::move(peers)) {
  pimpl_t& p = *pimpl_;
  p.window = xml->get("notify_window");
  p.eventbox = xml->get("eventbox1");
  p.view = xml->get("notify_view");
  p.shield = xml->get("notify_shield_image");
  p.type_label = xml->get("notify_type_label");
  p.prev_button = xml->get("notify_button_prev");
  p.next_button = xml->get("notify_button_next");
  GtkWidget* close_button = xml->get("close_button");
  GtkWidget* show_journal_button = xml->get("show_journal_button");

  // Without these masks the window would not deliver the motion, press, release and scroll events
  // connected below.
  gtk_widget_add_events(p.window,
                        GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK);
  signals_.connect(p.window, "motion-notify-event", &pimpl_t::update_timeout, this);
  signals_.connect(close_button, "clicked", &jr_notify_handlers::on_close, this);
  signals_.connect(p.prev_button, "clicked", &jr_notify_handlers::on_prev, this);
  signals_.connect(p.next_button, "clicked", &jr_notify_handlers::on_next, this);
  signals_.connect(show_journal_button, "clicked", &jr_notify_handlers::on_show_journal, this);
  signals_.connect(p.window, "button-press-event", &jr_notify_handlers::on_press, this);
  signals_.connect(p.window, "button-release-event", &jr_notify_handlers::on_release, this);
  signals_.connect(p.window, "scroll-event", &jr_notify_handlers::on_scroll, this);
  // The text view takes presses made over the text itself, so it gets the same handlers to judge
  // clicks there.
  signals_.connect(p.view, "button-press-event", &jr_notify_handlers::on_press, this);
  signals_.connect(p.view, "button-release-event", &jr_notify_handlers::on_release, this);

  // The view never scrolls sideways, so a word wider than the view that may not be
  // broken widens the window, and an unbroken run of a few thousand characters makes
  // it wider than X allows: the panel then dies of an X error. Breaking such a word
  // between characters keeps the window at its size, whatever the interface file says.
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(p.view), GTK_WRAP_WORD_CHAR);

  // The text keeps the theme's background of the box while the box turns dark.
  GtkStyle* style = gtk_rc_get_style(p.eventbox);
  // This background is read before modify_bg darkens the box, and is then given to the view as its
  // base colour.
  GdkColor base =
      style != nullptr ? style->bg[GTK_STATE_NORMAL] : gtk_widget_get_style(p.eventbox)->bg[GTK_STATE_NORMAL];
  GdkColor dark;
  gdk_color_parse("#333333", &dark);
  gtk_widget_modify_bg(p.eventbox, GTK_STATE_NORMAL, &dark);
  gtk_widget_modify_base(p.view, GTK_STATE_NORMAL, &base);
}

jr_notify_t::~jr_notify_t() {
  // The armed timeout holds a raw pointer to this object, so it must not fire after destruction.
  if (pimpl_->timer_id != 0) g_source_remove(pimpl_->timer_id);
}

void jr_notify_t::notify(notify_type type, const std::string& text) {
  // add already makes the newest message current, so show_latest shows that one.
  pimpl_->messages.add(type, text, std::time(nullptr));
  show_latest();
}

void jr_notify_t::show_latest() {
  if (pimpl_->messages.empty()) return;
  show();
}

void jr_notify_t::show_prev() {
  if (pimpl_->messages.empty()) return;
  pimpl_->messages.prev();
  show();
}

void jr_notify_t::show_next() {
  if (pimpl_->messages.empty()) return;
  pimpl_->messages.next();
  show();
}

void jr_notify_t::show() {
  pimpl_t& p = *pimpl_;
  if (p.messages.empty()) return;
  // The empty check above meets the precondition of current.
  const jr_messages_t::data_t& message = p.messages.current();
  GdkPixbuf* picture = nullptr;
  const char* header = "Warning";
  // Any type other than information and neutralized, warning included, gets the warning shield and
  // header.
  switch (message.type) {
    case information:
      picture = zu_pictures::info_shield();
      header = "Information";
      break;
    case neutralized:
      picture = zu_pictures::cured_shield();
      header = "Neutralized";
      break;
    default: picture = zu_pictures::warning_shield(); break;
  }
  gtk_image_set_from_pixbuf(GTK_IMAGE(p.shield), picture);
  // The header is translated first and then escaped into the markup, so a translation containing
  // markup characters still parses.
  const gchar_ptr markup(g_markup_printf_escaped("<span color=\"white\" size=\"xx-large\">%s</span>", gettext(header)));
  gtk_label_set_markup(GTK_LABEL(p.type_label), markup.get());
  // The view gets the capped, valid UTF-8 form; the history keeps the full text.
  zu_utils::text_view_set_text(GTK_TEXT_VIEW(p.view), popup_text(message.text));
  guarded("jr_notify/show", [&p] {
    gtk_widget_set_sensitive(p.next_button, p.messages.has_next());
    gtk_widget_set_sensitive(p.prev_button, p.messages.has_prev());
  });

  // Back to the corner each time, also after the user moved or resized the window.
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(GTK_WINDOW(p.window), &width, &height);
  GdkScreen* screen = gtk_window_get_screen(GTK_WINDOW(p.window));
  // With a 1920 by 1080 screen and a 400 by 200 window, the window goes to x 1520 and y 830, 50
  // pixels above the bottom edge.
  gtk_window_move(GTK_WINDOW(p.window), gdk_screen_get_width(screen) - width,
                  gdk_screen_get_height(screen) - height - 50);
  gtk_widget_show(p.window);
  // Showing counts as activity and re-arms the auto-hide.
  pimpl_t::update_timeout(nullptr, nullptr, this);
}

gboolean jr_notify_t::pimpl_t::update_timeout(GtkWidget*, GdkEventMotion*, jr_notify_t* self) {
  pimpl_t& p = *self->pimpl_;
  p.last_activity = std::time(nullptr);
  // Removing the old source first keeps a single timer however many motion events arrive.
  if (p.timer_id != 0) g_source_remove(p.timer_id);
  p.timer_id = 0;
  int timeout = 0;
  guarded("jr_notify/timeout", [&timeout, self] { timeout = self->peers_->notify_timeout(); });
  // guarded leaves timeout at 0 if the peer throws, and a negative setting is raised to 0. A 0
  // interval fires at once, and hide_notify then removes the source without hiding anything.
  if (timeout < 0) timeout = 0;
  // Converts seconds to milliseconds.
  p.timer_id = g_timeout_add(static_cast<guint>(timeout) * 1000u, &hide_notify_source, self);
  return FALSE;
}

gboolean jr_notify_t::pimpl_t::hide_notify(jr_notify_t* self) {
  pimpl_t& p = *self->pimpl_;
  int timeout = 0;
  guarded("jr_notify/hide", [&timeout, self] { timeout = self->peers_->notify_timeout(); });
  // The setting is read again at firing time. If it grew from 5 to 10 after arming, the 5-second
  // firing finds nothing due and returns TRUE, which keeps the source for another 5 seconds.
  if (timeout != 0 && !auto_hide_due(std::time(nullptr), p.last_activity, timeout)) return TRUE;
  // With timeout 0 the window stays up. Either way, returning FALSE destroys the source, so
  // timer_id is cleared to keep a later call from removing it again.
  if (timeout != 0) gtk_widget_hide(p.window);
  p.timer_id = 0;
  return FALSE;
}

jr_notify_t::pimpl_t& jr_notify_handlers::impl(gpointer data) { return *self_of(data)->pimpl_; }

// This only hides the window; an armed timeout keeps running and later hides it again.
void jr_notify_handlers::on_close(GtkButton*, gpointer data) { gtk_widget_hide(impl(data).window); }

gboolean jr_notify_handlers::on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  // The event coordinates are truncated to whole pixels.
  impl(data).press_x = static_cast<int>(event->x);
  impl(data).press_y = static_cast<int>(event->y);
  return FALSE;
}

gboolean jr_notify_handlers::on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  jr_notify_t::pimpl_t& p = impl(data);
  // A release within 4 pixels of the press on both axes hides the window; a drag that selects text
  // does not.
  if (is_click(p.press_x, p.press_y, static_cast<int>(event->x), static_cast<int>(event->y))) gtk_widget_hide(p.window);
  return FALSE;
}

gboolean jr_notify_handlers::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  // Scrolling up pages to older messages and down to newer ones; sideways scrolls are ignored.
  if (event->direction == GDK_SCROLL_UP)
    guarded("jr_notify/scroll", [data] { self_of(data)->show_prev(); });
  else if (event->direction == GDK_SCROLL_DOWN)
    guarded("jr_notify/scroll", [data] { self_of(data)->show_next(); });
  // Returning FALSE lets other handlers still see the event.
  return FALSE;
}

}  // namespace zu
