#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GladeXML GladeXML;
typedef struct _GtkWidget GtkWidget;
typedef struct _GObject GObject;

namespace zu {

class zu_animation_t;

// The panel's icon in the desktop's notification area: a picture with a tooltip that
// reports on a left click (activated) and a right click (popup_menu, with the button
// and the event time). It uses the status icon of GTK 2.16 and later, looked up at run
// time, and otherwise a notification-area plug of its own. Copies drive the same
// icon. GTK thread only.
class zu_tray_t {
public:
  enum backend_t {
    automatic,  // the status icon where GTK has one
    plug_icon,  // always the plug (the fallback, chosen directly)
  };

  typedef boost::signals2::signal<void()> activated_signal_t;
  typedef boost::signals2::signal<void(unsigned int, unsigned int)> popup_signal_t;

  explicit zu_tray_t(backend_t backend = automatic);
  zu_tray_t(const zu_tray_t& other) = default;
  zu_tray_t& operator=(const zu_tray_t&) = delete;

  void set_pixbuf(GdkPixbuf* picture);
  void set_tooltip(const std::string& text);

  // The status icon, for the desktop glue that drives it; null without one.
  GObject* status_icon() const;
  // The plug's event box, which takes the clicks; null with the status icon.
  GtkWidget* plug_events() const;
  // Whether a notification area shows the icon now; without one the user cannot
  // reach the panel through it.
  bool embedded() const;

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  activated_signal_t& activated;
  popup_signal_t& popup_menu;
};

// The process's tray, made at the first call; refuses re-entry from its own
// construction with switcher_except_t.
zu_tray_t* tray();

// Whether the protection is in order as the tray shows it: only the age of the virus
// bases counts. Set by every refresh of the status panel's updater area.
struct tray_status_t {
  bool bases_ok = false;
  bool all_ok() const { return bases_ok; }
  // "Virus databases are out of date" (translated) when not all is ok, else empty.
  std::string get_str() const;
};

// Shows the state picture and tooltip of the status on the tray.
void update_tray(zu_tray_t& tray, const tray_status_t& status);

// What the tray menu does beyond showing and hiding the main window.
struct tray_actions_t {
  boost::function<void()> show;    // shows the main window
  boost::function<void()> hide;    // hides the main window
  boost::function<void()> update;  // starts the updater in its normal mode
  boost::function<void()> guard;   // the file-monitor button's action
  boost::function<void()> quit;    // the panel's quit, which may ask first
};

// Wires the main form's "tray_menu" items and the tray's clicks; a missing widget
// throws zu_error_t naming it. Called once at start-up.
void connect_tray_menu(GladeXML* main_form, zu_tray_t& tray, const tray_actions_t& actions);

// The tray menu of a GTK older than 2.16, built anew at every pop-up with the current
// show-or-hide text: Update, show or hide, a separator, Exit. Returns the menu shown;
// the previous one is released. Needs connect_tray_menu first.
GtkWidget* tray_popup_factory_menu(unsigned int button, unsigned int activate_time);

// The two updater animations, made at the first call and kept for the process.
zu_animation_t& tray_update_animation(zu_tray_t* tray);
zu_animation_t& updater_picture_animation(GtkWidget* image);

}  // namespace zu
