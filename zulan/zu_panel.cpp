/*
 * Builds the status panel of the main window out of four areas, each an object derived from
 * panel_widget_if that borrows its widgets from the main form and routes its button's click to its
 * own clicked(). impl_t owns the areas in a fixed order, paints their backgrounds once at
 * construction, and refreshes them from a 10-second timer and from the window's expose event. Each
 * area's update() reads current state from the main object (scanner status and rights, result
 * counts, virus database age, updater activity) and pushes it into its badge, status line and
 * block widgets. zu_panel() builds the single instance lazily on the main object's form.
 */
#include "zulan/zu_panel.h"

#include "common/do_main_iteraction.h"
#include "common/glade_xml.h"
#include "common/glib_ptr.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/rights.h"
#include "common/zu_color.h"
#include "common/zu_conf.h"
#include "common/zu_log.h"
#include "common/zu_pictures.h"
#include "common/zu_switcher.h"
#include "common/zu_time.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "zulan/main_handlers.h"
#include "zulan/page_names.h"
#include "zulan/ravlo_bases.h"
#include "zulan/updater.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <gtk/gtk.h>
#include <libintl.h>

#include <ctime>
#include <exception>
#include <vector>

namespace {

// Escapes the text into the printf-style format with g_markup_printf_escaped, so characters such
// as < or & in a count or message cannot break the markup; the result is copied into a std::string
// before escaped goes out of scope.
std::string markup(const char* format, const std::string& text) {
  const zu::gchar_ptr escaped(g_markup_printf_escaped(format, text.c_str()));
  return escaped.get();
}

}  // namespace

// One area of the status panel. The widget pointers are borrowed from the main
// form, looked up when the area is built, and stay null in areas that lack those
// widgets.
class panel_widget_if {
public:
  // The area passes itself as callback data, so it must stay at one address for as long as the
  // button exists; this is why copying is deleted and the areas are held by pointer. button_ is
  // declared before signals_, so it is already looked up when the connection is made.
  explicit panel_widget_if(const zu::glade_xml_t& form, const char* button) : button_(form.get(button)) {
    signals_.connect(button_, "clicked", G_CALLBACK(&panel_widget_if::clicked_callback), this);
  }
  virtual void update() = 0;
  virtual void clicked() = 0;
  virtual ~panel_widget_if() = default;
  panel_widget_if(const panel_widget_if&) = delete;
  panel_widget_if& operator=(const panel_widget_if&) = delete;

  // The badge: hidden for an empty (or all-blank) text, else the trimmed text over
  // the picture sized for its length.
  void set_label(const std::string& text) {
    // Trimming decides both visibility and the picture: " 3 " becomes "3", and an all-blank text
    // hides the badge just like an empty one.
    const std::string trimmed = boost::algorithm::trim_copy(text);
    if (trimmed.empty()) {
      gtk_widget_hide(m_notify_area);
      gtk_widget_hide(m_notify_label);
      return;
    }
    gtk_label_set_markup(GTK_LABEL(m_notify_label),
                         markup("<span color=\"white\" size=\"10000\"><b>%s</b></span>", trimmed).c_str());
    // The picture is chosen by the trimmed length, so "12" asks for the two-character picture and
    // "!" for the one-character picture.
    gtk_image_set_from_pixbuf(GTK_IMAGE(m_notify_area), zu_pictures::notify_area(trimmed.size()));
    gtk_widget_show(m_notify_area);
    gtk_widget_show(m_notify_label);
  }

  // The text is markup of our own making.
  void set_status(const std::string& text) {
    // The text is passed to GTK as markup without escaping, so callers must escape any plain text
    // they insert, as the updater area does.
    if (text.empty()) {
      gtk_widget_hide(m_status_label);
      return;
    }
    gtk_label_set_markup(GTK_LABEL(m_status_label), text.c_str());
    gtk_widget_show(m_status_label);
  }

  // Only the scanner and updater areas set m_block_label, and only they call this (through
  // show_block).
  void set_block_status(bool blocked) {
    if (blocked)
      gtk_widget_show(m_block_label);
    else
      gtk_widget_hide(m_block_label);
  }

  static void clicked_callback(GtkButton*, gpointer data) {
    // The click runs inside zu::guarded with this label, so an exception thrown by clicked() is
    // handled there instead of passing out through GTK's C signal handler.
    zu::guarded("status panel/click", [data] { static_cast<panel_widget_if*>(data)->clicked(); });
  }

protected:
  // The area's navigation button; show_block also uses it to make the area insensitive.
  GtkWidget* const button_;
  // Badge picture and badge text; both remain null in the quarantine area, which never sets a
  // label.
  GtkWidget* m_notify_area = nullptr;
  GtkWidget* m_notify_label = nullptr;
  // Status line shown under the area; it is null where the area has no status line.
  GtkWidget* m_status_label = nullptr;
  GtkWidget* m_block_label = nullptr;
  // Holds the button's "clicked" connection for the lifetime of the area.
  zu::gsignals_holder_t signals_;
};

namespace {

// Shows the page of a component and leaves its navigation toggle the only active one.
void show_page(const char* component, const char* toggle) {
  // Switches the main window to the component's page first, then updates the navigation toggles to
  // match it.
  zu::zu_main()->switch_component(component);
  zu::zu_activate_button(toggle);
}

// Shared by the scanner and updater areas: a blocked area shows its block picture
// and label and its button is insensitive.
void show_block(panel_widget_if& area, GtkWidget* picture, GtkWidget* button, bool blocked) {
  // One call keeps the picture, the button's sensitivity and the block label consistent with each
  // other.
  if (blocked)
    gtk_widget_show(picture);
  else
    gtk_widget_hide(picture);
  gtk_widget_set_sensitive(button, !blocked);
  area.set_block_status(blocked);
}

class panel_scanner_t : public panel_widget_if {
public:
  explicit panel_scanner_t(const zu::glade_xml_t& form)
      : panel_widget_if(form, "button5"), picture_(form.get("scanner_block_area")) {
    m_notify_area = form.get("scanner_notify_area");
    m_notify_label = form.get("scanner_notify_label");
    m_status_label = form.get("scanner_status_label");
    m_block_label = form.get("scanner_block_label");
    set_label("");
  }

  void update() override {
    zu::zu_main_t& app = *zu::zu_main();
    zu::scanner_if& scanner = app.scanner();
    // The scanner's status text is shown only while it is paused; in every other state the status
    // line is hidden.
    set_status(scanner.get_status() == zu::scanner_if::status_paused ? scanner.get_status_str() : std::string());
    // A missing configuration counts as permission to scan. The area is blocked only when scanning
    // is both forbidden and not already running, so a running scan keeps its button usable.
    const bool may_scan = app.conf() == nullptr || app.conf()->get_rights().get(zu_rights::rights_run_scan);
    set_block(!scanner.scan_active() && !may_scan);
    // A count of zero or less hides the badge; 5 shows "5".
    const int count = app.sc_results().number_of_notifies();
    set_label(count > 0 ? std::to_string(count) : std::string());
  }

  void clicked() override { show_page(zu::page_name::scanner, "togglebutton3"); }

private:
  void set_block(bool blocked) { show_block(*this, picture_, button_, blocked); }

  GtkWidget* const picture_;
};

class panel_quarantine_t : public panel_widget_if {
public:
  // Quarantine has no badge or status widgets, so update() does nothing and the button only
  // navigates.
  explicit panel_quarantine_t(const zu::glade_xml_t& form) : panel_widget_if(form, "button6") {}
  void update() override {}
  void clicked() override { show_page(zu::page_name::quarantine, "togglebutton5"); }
};

class panel_updater_t : public panel_widget_if {
public:
  explicit panel_updater_t(const zu::glade_xml_t& form)
      : panel_widget_if(form, "button7"), picture_(form.get("updater_block_area")) {
    m_notify_area = form.get("updater_notify_area");
    m_notify_label = form.get("updater_notify_label");
    m_status_label = form.get("updater_status_label");
    m_block_label = form.get("updater_block_label");
    set_label("");
    // Without an updater no callbacks are registered, so the button keeps the form's label and
    // running_ stays false.
    if (zu::updater_if* updater = zu::zu_main()->updater()) {
      // The panel and the updater both live until the process ends.
      updater->on_started([this] { update_button(); });
      updater->on_finished([this] { update_button(); });
    }
  }

  void update() override {
    // A timestamp of 0 means no recorded update; the time text is then left empty while the state
    // message is still shown.
    const long last = ravlo_bases::get_time(zu::values::bases_timestamp());
    const int state = ravlo_bases::get_state(last);
    const std::string when = last != 0 ? zu_utils::get_format_local_time("%Y/%m/%d %k:%M", last) : std::string();
    const char* message = state == ravlo_bases::state_fresh ? gettext("Last update")
                          : state == ravlo_bases::state_future
                              ? gettext("Check system clock. Last update time is in future")
                              : gettext("Virus databases are out of date");
    zu::zu_main_t& app = *zu::zu_main();
    // The tray treats only outdated bases as a problem, so a "future" timestamp still counts as OK
    // there, while the badge below still flags it.
    app.get_tray_status().bases_ok = state != ravlo_bases::state_outdated;
    app.update_tray();
    // Both the message and the time are escaped because set_status takes its text as markup
    // unchanged.
    set_status(zu_utils::escape_markup(message) + " <span >" + zu_utils::escape_markup(when) + "</span>");
    // Any state other than fresh, whether future or outdated, shows "!" on the badge.
    set_label(state != ravlo_bases::state_fresh ? "!" : "");
    set_block(zu::agent()->get_hq_mode());
  }

  void clicked() override {
    zu::updater_if* updater = zu::zu_main()->updater();
    if (updater == nullptr) {
      zu::log_at(zu::level_alert, "updater is not available");
      return;
    }
    // running_ is the value update_button recorded last, so the same button both starts and stops
    // the updater.
    if (running_)
      updater->stop();
    else
      updater->start(0);
  }

  void update_button() {
    zu::updater_if* updater = zu::zu_main()->updater();
    // With no updater, running_ is false and the button reads "Update".
    running_ = updater != nullptr && updater->active();
    gtk_button_set_label(GTK_BUTTON(button_), running_ ? gettext("Cancel") : gettext("Update"));
  }

private:
  void set_block(bool blocked) { show_block(*this, picture_, button_, blocked); }

  GtkWidget* const picture_;
  bool running_ = false;
};

class panel_results_t : public panel_widget_if {
public:
  explicit panel_results_t(const zu::glade_xml_t& form) : panel_widget_if(form, "button8") {
    m_notify_area = form.get("results_notify_area");
    m_notify_label = form.get("results_notify_label");
    set_label("");
  }
  void update() override {
    const int count = zu::zu_main()->results().number_of_notifies();
    set_label(count > 0 ? std::to_string(count) : std::string());
  }
  void clicked() override { show_page(zu::page_name::results, "togglebutton6"); }
};

}  // namespace

namespace zu {

class zu_panel_t::impl_t {
public:
  explicit impl_t(const glade_xml_t& form) : window_(form.get("window1")), status_bar_(form.get("status_bar")) {
    zu::log_at(level_verbose, "## construct zu panel ##");
    // The areas are refreshed in this order: scanner, quarantine, updater, results.
    areas_.emplace_back(std::make_shared<panel_scanner_t>(form));
    areas_.emplace_back(std::make_shared<panel_quarantine_t>(form));
    areas_.emplace_back(std::make_shared<panel_updater_t>(form));
    areas_.emplace_back(std::make_shared<panel_results_t>(form));
    // The guard area is hidden here, but paint still gives it a background colour.
    gtk_widget_hide(form.get("guard_eventbox"));
    paint(form);
    // The panel lives until the process ends, so the timer is never removed.
    g_timeout_add(10000, &impl_t::update_callback, this);
    signals_.connect(window_, "expose-event", G_CALLBACK(&impl_t::on_expose_event), this);
  }

  void update() {
    for (auto& area : areas_) {
      // The check is repeated for each area, so areas are skipped only while do_main_iteraction_t
      // reports itself active.
      if (do_main_iteraction_t::instance().active()) continue;
      // One area that fails leaves the others updated.
      zu::guarded("status panel/update", [&] { area->update(); });
    }
  }

  void set_status_text(const std::string& text) {
    GtkStatusbar* bar = GTK_STATUSBAR(status_bar_);
    // The old message on context 0 is popped before the new one is pushed, so the bar holds a
    // single message and the texts do not pile up.
    gtk_statusbar_pop(bar, 0);
    // Line breaks become blanks, so "a\nb" is shown as "a b".
    gtk_statusbar_push(bar, 0, boost::algorithm::replace_all_copy(text, "\n", " ").c_str());
  }

  static gboolean update_callback(gpointer data) {
    auto* self = static_cast<impl_t*>(data);
    // While the window is hidden, ticks do no work but the timer stays installed.
    if (GTK_WIDGET_VISIBLE(self->window_)) self->update();
    return TRUE;
  }

  static gboolean on_expose_event(GtkWidget*, GdkEventExpose*, gpointer data) {
    auto* self = static_cast<impl_t*>(data);
    // The static last is shared by all calls and set at the first expose, so that first expose
    // does not update. After that, updates happen at most once per wall-clock second. FALSE lets
    // GTK's normal drawing go ahead.
    static std::time_t last = std::time(nullptr);
    const std::time_t now = std::time(nullptr);
    if (now <= last) return FALSE;
    last = now;
    if (GTK_WIDGET_VISIBLE(self->window_)) self->update();
    return FALSE;
  }

private:
  // The areas alternate between two tones derived from the theme's background.
  void paint(const glade_xml_t& form) {
    GtkStyle* style = gtk_rc_get_style(form.get("scanner_eventbox"));
    const GdkColor base = style->bg[GTK_STATE_NORMAL];
    // shaded is derived from base and deep from shaded, so all three tones follow the theme's
    // background.
    const GdkColor shaded = to_light(base, -0.05);
    const GdkColor deep = to_light(shaded, -0.1);
    const GdkColor ink = to_light(style->fg[GTK_STATE_NORMAL], 0.5);
    const struct {
      const char* name;
      const GdkColor& colour;
    } backgrounds[] = {{"guard_eventbox", shaded}, {"scanner_eventbox", base},   {"quarantine_eventbox", shaded},
                       {"results_eventbox", base}, {"updater_eventbox", shaded}, {"eventbox6", deep}};
    for (const auto& row : backgrounds) gtk_widget_modify_bg(form.get(row.name), GTK_STATE_NORMAL, &row.colour);
    // Entry i styles textview(i+1), so textview1, textview3 and textview5 get shaded and textview2
    // and textview4 get base, matching the alternation of the areas.
    const GdkColor* bases[] = {&shaded, &base, &shaded, &base, &shaded};
    for (int i = 0; i < 5; ++i) {
      const std::string name = "textview" + std::to_string(i + 1);
      GtkWidget* const text = form.get(name.c_str());
      gtk_widget_modify_text(text, GTK_STATE_NORMAL, &ink);
      gtk_widget_modify_base(text, GTK_STATE_NORMAL, bases[i]);
    }
  }

  GtkWidget* const window_;
  GtkWidget* const status_bar_;
  // The areas are the callback data of their buttons, so each is kept alive here for the panel's
  // lifetime.
  std::vector<std::shared_ptr<panel_widget_if>> areas_;
  gsignals_holder_t signals_;
};

// Building impl_t looks up every widget, wires the signals and starts the timer.
zu_panel_t::zu_panel_t(const glade_xml_t& form) : impl_(new impl_t(form)) {}

zu_panel_t::~zu_panel_t() = default;

void zu_panel_t::update() { impl_->update(); }

void zu_panel_t::set_status_text(const std::string& text) { impl_->set_status_text(text); }

zu_panel_t* zu_panel() {
  static active_t active;
  // The guard is taken on every call; while the static panel is being constructed, a nested call
  // to zu_panel() is refused instead of re-entering that construction.
  switcher_t guard(active, active);
  static zu_panel_t panel(*zu_main()->xml());
  return &panel;
}

}  // namespace zu
