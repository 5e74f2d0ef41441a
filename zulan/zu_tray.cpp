/*
 * Puts the panel's icon in the desktop's notification area through one of two back ends, and
 * connects its clicks to the main window's tray menu. zu_tray_t::impl builds the GTK status icon,
 * or it builds the plug when the plug is asked for, when GTK is older than 2.16 or when the status
 * icon fails. set_pixbuf and set_tooltip go out through impl's signals to whichever back end
 * connected to them, and that back end's clicks come back through impl's signals, which zu_tray_t
 * exposes. connect_tray_menu keeps one tray_menu_t for the process, and both the clicks and the
 * menu items call its actions.
 */
#include "zulan/zu_tray.h"

#include "common/eggtrayicon.h"
#include "common/glib_ptr.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/zu_error.h"
#include "common/zu_gtk_wrappers.h"
#include "common/zu_log.h"
#include "common/zu_pictures.h"
#include "common/zu_switcher.h"
#include "zulan/dl_loader.h"
#include "zulan/zu_animation.h"
#include "zulan/zu_session.h"

#include "ravlo_config.h"

#include <glade/glade.h>
#include <gtk/gtk.h>
#include <libintl.h>

#include <memory>

namespace zu {

namespace {

typedef GtkStatusIcon* (*status_icon_new_f)();
typedef void (*status_icon_set_from_pixbuf_f)(GtkStatusIcon*, GdkPixbuf*);
typedef gboolean (*status_icon_is_embedded_f)(GtkStatusIcon*);

// Null until a zu_gtk_tray_t constructor binds them by name, so only its methods call them.
status_icon_new_f status_icon_new = nullptr;
status_icon_set_from_pixbuf_f status_icon_set_from_pixbuf = nullptr;
status_icon_is_embedded_f status_icon_is_embedded = nullptr;

}  // namespace

}  // namespace zu

// The status-icon back end: GTK's own notification-area icon, whose functions are
// bound by name so that the panel still starts on a GTK without them.
class zu_gtk_tray_t {
public:
  zu_gtk_tray_t() : loader_(nullptr) {
    loader_.bind(&zu::status_icon_new, "gtk_status_icon_new");
    loader_.bind(&zu::status_icon_set_from_pixbuf, "gtk_status_icon_set_from_pixbuf");
    loader_.bind(&zu::status_icon_is_embedded, "gtk_status_icon_is_embedded");
    // A null icon throws zu_error_t, which impl's constructor catches before it falls back to the
    // plug.
    icon_.reset(zu::status_icon_new());
    if (icon_ == nullptr) throw zu::zu_error_t("", "gtk_status_icon_new failed");
    signals_.connect(icon_.get(), "activate", &zu_gtk_tray_t::activate_cb, this);
    signals_.connect(icon_.get(), "popup-menu", &zu_gtk_tray_t::popup_menu_cb, this);
  }
  zu_gtk_tray_t(const zu_gtk_tray_t&) = delete;
  zu_gtk_tray_t& operator=(const zu_gtk_tray_t&) = delete;

  void set_pixbuf(GdkPixbuf* picture) { zu::status_icon_set_from_pixbuf(icon_.get(), picture); }
  void set_tooltip(const std::string& text) {
    g_object_set(G_OBJECT(icon_.get()), "tooltip-text", text.c_str(), nullptr);
  }
  GObject* icon() const { return G_OBJECT(icon_.get()); }
  bool embedded() const { return zu::status_icon_is_embedded(icon_.get()) != FALSE; }

  zu::zu_tray_t::activated_signal_t activated;
  zu::zu_tray_t::popup_signal_t popup_menu;

private:
  // data is the back end registered at connect time; each relay runs inside guarded under its own
  // label.
  static void activate_cb(GtkStatusIcon*, gpointer data) {
    zu::guarded("tray activate", [data] { static_cast<zu_gtk_tray_t*>(data)->activated(); });
  }
  // The button and event time reach popup_menu unchanged, for use in the menu's pop-up.
  static void popup_menu_cb(GtkStatusIcon*, guint button, guint time, gpointer data) {
    zu::guarded("tray popup", [=] { static_cast<zu_gtk_tray_t*>(data)->popup_menu(button, time); });
  }

  zu::dl_loader_t loader_;
  zu::gobject_ptr<GtkStatusIcon> icon_;
  zu::gsignals_holder_t signals_;
};

// The fallback back end: a plug of the system-tray protocol holding the picture in an
// event box that takes the clicks: a press of button 1 activates, a release of button 3
// asks for the menu; other buttons stop there.
class zu_egg_tray_t {
public:
  zu_egg_tray_t() {
    image_ = gtk_image_new_from_file(RAVLO_DATADIR "/tray.png");
    icon_ = GTK_WIDGET(egg_tray_icon_new("TrayIcon"));
    gtk_widget_set_name(icon_, "TrayIcon Name");
    gtk_widget_realize(icon_);
    gtk_window_set_default_size(GTK_WINDOW(icon_), 24, 24);
    gtk_container_set_border_width(GTK_CONTAINER(icon_), 0);
    // g_object_ref_sink takes the floating reference, so tooltips_ owns the tooltips object from
    // here.
    tooltips_.reset(GTK_TOOLTIPS(g_object_ref_sink(gtk_tooltips_new())));
    gtk_tooltips_enable(tooltips_.get());
    gtk_tooltips_set_tip(tooltips_.get(), icon_, "", "");
    events_ = gtk_event_box_new();
    gtk_container_set_border_width(GTK_CONTAINER(events_), 0);
    gtk_container_add(GTK_CONTAINER(icon_), events_);
    gtk_container_add(GTK_CONTAINER(events_), image_);
    gtk_widget_show_all(icon_);
    signals_.connect(events_, "button-press-event", &zu_egg_tray_t::button_press_cb, this);
    signals_.connect(events_, "button-release-event", &zu_egg_tray_t::button_release_cb, this);
  }
  // Destroying the plug also destroys the event box and image it contains.
  ~zu_egg_tray_t() { gtk_widget_destroy(icon_); }
  zu_egg_tray_t(const zu_egg_tray_t&) = delete;
  zu_egg_tray_t& operator=(const zu_egg_tray_t&) = delete;

  void set_pixbuf(GdkPixbuf* picture) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(image_), picture);
    gtk_widget_realize(icon_);
  }
  void set_tooltip(const std::string& text) { gtk_tooltips_set_tip(tooltips_.get(), icon_, text.c_str(), ""); }
  GtkWidget* events() const { return events_; }
  // A plug has a socket window only while a notification area has taken it in.
  bool embedded() const { return GTK_PLUG(icon_)->socket_window != nullptr; }

  zu::zu_tray_t::activated_signal_t activated;
  zu::zu_tray_t::popup_signal_t popup_menu;

private:
  static gboolean button_press_cb(GtkWidget*, GdkEventButton* event, gpointer data) {
    // Returning FALSE after activating lets the press continue to other handlers; TRUE stops it.
    if (event->button != 1) return TRUE;
    zu::guarded("tray press", [data] { static_cast<zu_egg_tray_t*>(data)->activated(); });
    return FALSE;
  }
  static gboolean button_release_cb(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button != 3) return TRUE;
    // A release carries no usable event time here, so the menu gets button 3 and time 0.
    zu::guarded("tray release", [data] { static_cast<zu_egg_tray_t*>(data)->popup_menu(3, 0); });
    return FALSE;
  }

  GtkWidget* image_ = nullptr;
  GtkWidget* icon_ = nullptr;
  zu::gobject_ptr<GtkTooltips> tooltips_;
  GtkWidget* events_ = nullptr;
  zu::gsignals_holder_t signals_;
};

namespace zu {

class zu_tray_t::impl {
public:
  explicit impl(backend_t backend) {
    if (backend == plug_icon) {
      init_use_egg_tray();
      return;
    }
    // gtk_check_version returns null when the running GTK is 2.16 or later, and a message
    // otherwise.
    if (const gchar* too_old = gtk_check_version(2, 16, 0)) {
      log_at(level_alert, std::string("gtk version too old: ") + too_old + ", " + gettext("using bad tray icon"));
      init_use_egg_tray();
      return;
    }
    try {
      init_use_gtk_tray();
    } catch (std::exception const& e) {
      // Clearing the slots and the pointer leaves only the plug's connections and makes
      // status_icon() return null.
      pixbuf_signal.disconnect_all_slots();
      tooltip_signal.disconnect_all_slots();
      gtk_tray_.reset();
      log_at(level_alert, std::string(gettext("using bad tray icon")) + " - " + e.what());
      init_use_egg_tray();
    }
  }

  // Emitted to the one back end connected in the constructor.
  void set_pixbuf(GdkPixbuf* picture) { pixbuf_signal(picture); }
  void set_tooltip(const std::string& text) { tooltip_signal(text); }

  boost::shared_ptr<zu_gtk_tray_t> gtk_tray_;
  boost::shared_ptr<zu_egg_tray_t> egg_tray_;
  boost::signals2::signal<void(GdkPixbuf*)> pixbuf_signal;
  boost::signals2::signal<void(std::string const&)> tooltip_signal;
  activated_signal_t activated;
  popup_signal_t popup_menu;

private:
  void init_use_gtk_tray() {
    gtk_tray_.reset(new zu_gtk_tray_t);
    zu_gtk_tray_t* back = gtk_tray_.get();
    pixbuf_signal.connect([back](GdkPixbuf* picture) { back->set_pixbuf(picture); });
    tooltip_signal.connect([back](std::string const& text) { back->set_tooltip(text); });
    // The back end's clicks are relayed to impl's signals, which every zu_tray_t copy references.
    back->activated.connect([this] { activated(); });
    back->popup_menu.connect([this](unsigned button, unsigned time) { popup_menu(button, time); });
  }

  void init_use_egg_tray() {
    egg_tray_.reset(new zu_egg_tray_t);
    zu_egg_tray_t* back = egg_tray_.get();
    pixbuf_signal.connect([back](GdkPixbuf* picture) { back->set_pixbuf(picture); });
    tooltip_signal.connect([back](std::string const& text) { back->set_tooltip(text); });
    back->activated.connect([this] { activated(); });
    back->popup_menu.connect([this](unsigned button, unsigned time) { popup_menu(button, time); });
  }
};

// activated and popup_menu are references into the shared impl, so a connection made through any
// copy reaches the same signals.
zu_tray_t::zu_tray_t(backend_t backend)
    : impl_(new impl(backend)), activated(impl_->activated), popup_menu(impl_->popup_menu) {}

void zu_tray_t::set_pixbuf(GdkPixbuf* picture) { impl_->set_pixbuf(picture); }

void zu_tray_t::set_tooltip(const std::string& text) { impl_->set_tooltip(text); }

// Exactly one of the two back ends is set; status_icon() and plug_events() each return null for
// the other.
GObject* zu_tray_t::status_icon() const { return impl_->gtk_tray_ ? impl_->gtk_tray_->icon() : nullptr; }

GtkWidget* zu_tray_t::plug_events() const { return impl_->egg_tray_ ? impl_->egg_tray_->events() : nullptr; }

// False when neither back end exists, or when the present one is not in a notification area.
bool zu_tray_t::embedded() const {
  if (impl_->gtk_tray_) return impl_->gtk_tray_->embedded();
  return impl_->egg_tray_ && impl_->egg_tray_->embedded();
}

zu_tray_t* tray() {
  static active_t active;
  switcher_t guard(active, active);
  static zu_tray_t* const the_tray = new zu_tray_t;  // kept to the end of the process
  return the_tray;
}

std::string tray_status_t::get_str() const {
  return all_ok() ? std::string() : std::string(gettext("Virus databases are out of date"));
}

void update_tray(zu_tray_t& tray, const tray_status_t& status) {
  // All ok shows the normal picture with the product tooltip; otherwise the warning picture with
  // get_str's text.
  tray.set_pixbuf(status.all_ok() ? zu_pictures::tray_icon() : zu_pictures::tray_warning_icon());
  tray.set_tooltip(status.all_ok() ? std::string(gettext("Ravlo Zulan for Linux")) : status.get_str());
}

namespace {

// The tray menu's wiring: one per process, replaced when wired again.
struct tray_menu_t {
  // Destroying the struct also destroys the last factory menu.
  ~tray_menu_t() { release_factory(); }
  void release_factory() {
    if (factory == nullptr) return;
    // The widget registered under the factory's path is the menu it built, and it is destroyed
    // before the factory is dropped.
    if (GtkWidget* old = gtk_item_factory_get_widget(factory.get(), "<TrayIconMenu>")) gtk_widget_destroy(old);
    factory.reset();
  }

  gobject_ptr<GtkItemFactory> factory;
  // The main form's widgets, borrowed from the form and never destroyed here.
  GtkWidget* window = nullptr;
  GtkWidget* menu = nullptr;
  GtkWidget* show_hide = nullptr;
  tray_actions_t actions;
  // Scoped, so replacing or destroying the struct disconnects it from the tray's signals.
  boost::signals2::scoped_connection activated;
  boost::signals2::scoped_connection popup;
  gsignals_holder_t signals;
};

// Empty until connect_tray_menu stores a menu; each later call replaces the stored menu.
std::unique_ptr<tray_menu_t>& tray_menu() {
  static std::unique_ptr<tray_menu_t> menu;
  return menu;
}

GtkWidget* form_widget(GladeXML* form, const char* name) {
  // A null form is treated as a missing widget, so both cases throw the same error naming the
  // widget.
  GtkWidget* widget = form != nullptr ? glade_xml_get_widget(form, name) : nullptr;
  if (widget == nullptr) throw zu_error_t("", std::string("widget ") + name + " not found");
  return widget;
}

// A visible window gives the translated "Hide" followed by the product name, and a hidden one
// gives "Show".
std::string show_hide_text(tray_menu_t& menu) {
  return std::string(zu_gtk_widget_get_visibility(menu.window) ? gettext("Hide") : gettext("Show")) + " " +
         gettext("Ravlo\302\256 for Linux");
}

void tray_toggle_main_window(tray_menu_t& menu) {
  log_at(level_debug, "tray activated");
  // An empty action does nothing, so a click with no show or hide function is ignored.
  if (zu_gtk_widget_get_visibility(menu.window)) {
    if (menu.actions.hide) menu.actions.hide();
  } else {
    if (menu.actions.show) menu.actions.show();
  }
}

void tray_popup_glade_menu(tray_menu_t& menu, unsigned button, unsigned time) {
  log_at(level_debug, "tray popup menu activated");
  // Relabelled at every pop-up so that the entry matches the window's visibility at that moment.
  zu_gtk_menu_item_set_label(GTK_MENU_ITEM(menu.show_hide), show_hide_text(menu).c_str());
  gtk_menu_popup(GTK_MENU(menu.menu), nullptr, nullptr, nullptr, nullptr, button, time);
}

void tray_exit(tray_menu_t& menu) {
  // The entry goes even when the user then declines to quit; the next start adds it.
  del_autostart();
  if (menu.actions.quit) menu.actions.quit();
}

void factory_update(gpointer data, guint, GtkWidget*) {
  guarded("tray update", [data] {
    tray_menu_t& menu = *static_cast<tray_menu_t*>(data);
    if (menu.actions.update) menu.actions.update();
  });
}
void factory_show_hide(gpointer data, guint, GtkWidget*) {
  guarded("tray show/hide", [data] { tray_toggle_main_window(*static_cast<tray_menu_t*>(data)); });
}
void factory_exit(gpointer data, guint, GtkWidget*) {
  guarded("tray exit", [data] { tray_exit(*static_cast<tray_menu_t*>(data)); });
}

GtkWidget* popup_factory_menu(tray_menu_t& menu, unsigned button, unsigned time) {
  // The translated paths of the fixed entries are made once; the show-or-hide entry
  // follows the window at every pop-up.
  static std::string const update_path = gettext("/Update");
  static std::string const exit_path = gettext("/Exit");
  std::string show_hide_path = "/" + show_hide_text(menu);
  // The path is cut to at most 255 bytes.
  if (show_hide_path.size() > 255) show_hide_path.resize(255);
  GtkItemFactoryEntry entries[] = {
      {const_cast<gchar*>(update_path.c_str()), nullptr, GtkItemFactoryCallback(&factory_update), 0,
       const_cast<gchar*>("<Item>"), nullptr},
      {const_cast<gchar*>(show_hide_path.c_str()), nullptr, GtkItemFactoryCallback(&factory_show_hide), 0,
       const_cast<gchar*>("<Item>"), nullptr},
      {const_cast<gchar*>("/---"), nullptr, nullptr, 0, const_cast<gchar*>("<Separator>"), nullptr},
      {const_cast<gchar*>(exit_path.c_str()), nullptr, GtkItemFactoryCallback(&factory_exit), 0,
       const_cast<gchar*>("<Item>"), nullptr},
  };
  // The previous factory and its menu go first, so at most one factory menu exists.
  menu.release_factory();
  menu.factory.reset(
      GTK_ITEM_FACTORY(g_object_ref_sink(gtk_item_factory_new(GTK_TYPE_MENU, "<TrayIconMenu>", nullptr))));
  // &menu becomes the callback data passed to factory_update, factory_show_hide and factory_exit.
  gtk_item_factory_create_items(menu.factory.get(), G_N_ELEMENTS(entries), entries, &menu);
  GtkWidget* popup = gtk_item_factory_get_widget(menu.factory.get(), "<TrayIconMenu>");
  gtk_menu_popup(GTK_MENU(popup), nullptr, nullptr, nullptr, nullptr, button, time);
  return popup;
}

void on_show_hide(GtkMenuItem*, gpointer data) {
  guarded("tray show/hide", [data] { tray_toggle_main_window(*static_cast<tray_menu_t*>(data)); });
}
void on_guard(GtkMenuItem*, gpointer data) {
  guarded("tray guard", [=] {
    tray_menu_t& menu = *static_cast<tray_menu_t*>(data);
    if (menu.actions.guard) menu.actions.guard();
  });
}
void on_update(GtkMenuItem*, gpointer data) {
  guarded("tray update", [data] {
    tray_menu_t& menu = *static_cast<tray_menu_t*>(data);
    if (menu.actions.update) menu.actions.update();
  });
}
void on_exit(GtkMenuItem*, gpointer data) {
  guarded("tray exit", [data] { tray_exit(*static_cast<tray_menu_t*>(data)); });
}

}  // namespace

void connect_tray_menu(GladeXML* main_form, zu_tray_t& tray, const tray_actions_t& actions) {
  std::unique_ptr<tray_menu_t> menu(new tray_menu_t);
  // Every widget is looked up before anything is connected, so a missing one throws while the
  // previous wiring stays in place.
  menu->window = form_widget(main_form, "window1");
  menu->menu = form_widget(main_form, "tray_menu");
  menu->show_hide = form_widget(main_form, "show_hide_menuitem");
  GtkWidget* guard = form_widget(main_form, "guard_menuitem");
  GtkWidget* update = form_widget(main_form, "update_menuitem");
  GtkWidget* exit = form_widget(main_form, "exit_menuitem");
  menu->actions = actions;
  // The pointer stays valid after the move below, because the unique_ptr hands over the object
  // without moving it; it lives until the next call replaces it.
  tray_menu_t* data = menu.get();
  menu->signals.connect(menu->show_hide, "activate", &on_show_hide, data);
  menu->signals.connect(guard, "activate", &on_guard, data);
  // The panel offers no start of the file monitor from the tray: the item stays wired
  // for the menu's shape but is never shown.
  gtk_widget_hide(guard);
  menu->signals.connect(update, "activate", &on_update, data);
  menu->signals.connect(exit, "activate", &on_exit, data);
  menu->activated = tray.activated.connect([data] { guarded("tray", [data] { tray_toggle_main_window(*data); }); });
  menu->popup = tray.popup_menu.connect([data](unsigned button, unsigned time) {
    guarded("tray menu", [=] {
      // A non-null result means GTK is older than 2.16, which uses the factory-built menu; newer
      // GTK pops the Glade menu.
      if (gtk_check_version(2, 16, 0) != nullptr)
        popup_factory_menu(*data, button, time);
      else
        tray_popup_glade_menu(*data, button, time);
    });
  });
  // Replacing the stored menu destroys the previous one, which drops its tray connections, its GTK
  // signals and its factory menu.
  tray_menu() = std::move(menu);
}

GtkWidget* tray_popup_factory_menu(unsigned int button, unsigned int activate_time) {
  // Without a stored menu there is no callback data for the factory entries.
  if (!tray_menu()) throw zu_error_t("", "the tray menu is not wired");
  return popup_factory_menu(*tray_menu(), button, activate_time);
}

zu_animation_t& tray_update_animation(zu_tray_t* tray) {
  // The copy shares the first caller's impl, so that tray must be non-null at the first call;
  // later calls return the same animation and ignore their argument.
  static zu_animation_t animation([copy = zu_tray_t(*tray)](GdkPixbuf* frame) mutable { copy.set_pixbuf(frame); },
                                  zu_pictures::updater_tray_pixbufs(), 100);
  return animation;
}

zu_animation_t& updater_picture_animation(GtkWidget* image) {
  // The image from the first call is kept for the process; later arguments are ignored.
  static zu_animation_t animation([image](GdkPixbuf* frame) { gtk_image_set_from_pixbuf(GTK_IMAGE(image), frame); },
                                  zu_pictures::updater_pixbufs(), 100);
  return animation;
}

}  // namespace zu
