/*
 * Handles the main window's signals and tray items on the GTK thread: page navigation through four
 * toggles kept as one radio group, popup menus placed under their button, the about labels,
 * outside web and help pages, and closing or quitting. The extern "C" functions are the ones the
 * interface file binds by name, and most of them run their work through guarded under a label
 * naming the action. The navigation handler and zu_activate_button share the toggles array, and
 * sync_toggled keeps the handler from re-entering itself while it sets them. menu_position is
 * plain arithmetic: the GTK callbacks only gather the sizes and hand them over.
 */
#include "zulan/main_handlers.h"

#include "common/glade_xml.h"
#include "common/guarded.h"
#include "common/zu_check_ptr.h"
#include "common/zu_conf.h"
#include "common/zu_desktop.h"
#include "common/zu_dialogs.h"
#include "common/zu_log.h"
#include "common/zu_switcher.h"
#include "common/zu_time.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "ravlo_config.h"
#include "zulan/page_names.h"
#include "zulan/ravlo_bases.h"
#include "zulan/updater.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"

#include <gtk/gtk.h>
#include <libintl.h>
#include <unistd.h>

#include <exception>
#include <string>

namespace {

// The suite's web pages.
const char support_url[] = "https://support.ravlo.example/";
const char home_url[] = "https://www.ravlo.example/";
const char send_suspicious_url[] = "https://www.ravlo.example/send-suspicious/";
const char forum_url[] = "https://forum.ravlo.example/";

// The navigation toggles in the order their pages are looked for.
const char* const toggles[] = {"togglebutton1", "togglebutton3", "togglebutton5", "togglebutton6"};

// Looks a toggle up by its widget name in the main form; check_ptr stops a null name before the
// form is searched.
GtkToggleButton* toggle(const char* name) {
  return GTK_TOGGLE_BUTTON(zu::zu_main()->xml()->get(zu_utils::check_ptr(name, __LINE__, __FILE__, "name")));
}

// Set only while the navigation handler runs: the toggles it sets emit their
// signals, and the handler must not run again from inside itself.
zu::active_t sync_toggled;

// Maps a toggle name to its page: the first toggle leads to the main view and the others to their
// components, while a name not listed here changes nothing.
void show_page_of(const char* name) {
  zu::zu_main_t& app = *zu::zu_main();
  const std::string page = name;
  if (page == "togglebutton1") {
    zu::zu_panel();
    app.switch_on_main();
  } else if (page == "togglebutton3") {
    app.switch_component(zu::page_name::scanner);
  } else if (page == "togglebutton5") {
    app.switch_component(zu::page_name::quarantine);
  } else if (page == "togglebutton6") {
    app.switch_component(zu::page_name::results);
  }
}

// Shared body of both GTK menu position callbacks. The widget's window origin on screen plus its
// allocation give the widget's screen position, and the size requests of the widget and the menu
// go to menu_position. push_in is FALSE, so GTK keeps the computed place rather than pushing the
// menu into the screen.
void position_menu(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer data, bool right_aligned) {
  GtkWidget* widget = GTK_WIDGET(data);
  gint origin_x = 0, origin_y = 0;
  gdk_window_get_origin(widget->window, &origin_x, &origin_y);
  GtkRequisition widget_size, menu_size;
  gtk_widget_size_request(widget, &widget_size);
  gtk_widget_size_request(GTK_WIDGET(menu), &menu_size);
  zu::menu_position(origin_x, origin_y, widget->allocation.x, widget->allocation.y, widget_size.width,
                    widget_size.height, menu_size.width, menu_size.height, gdk_screen_height(), right_aligned, x, y);
  *push_in = FALSE;
}

void get_menu_position(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer data) {
  position_menu(menu, x, y, push_in, data, false);
}

void get_menu_position_left(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer data) {
  position_menu(menu, x, y, push_in, data, true);
}

}  // namespace

namespace zu {

// Example: origin (100,200), allocation (10,20), widget 80x30, menu 120x200, screen height 400,
// right-aligned. Then x = 110 + (80 - 120) = 70 and y = 220 + 30 = 250. Since 250 + 200 > 400, y
// becomes 250 - 230 = 20, so the menu ends at the widget's top edge.
void menu_position(int origin_x, int origin_y, int alloc_x, int alloc_y, int widget_width, int widget_height,
                   int menu_width, int menu_height, int screen_height, bool right_aligned, int* x, int* y) {
  *x = origin_x + alloc_x + (right_aligned ? widget_width - menu_width : 0);
  *y = origin_y + alloc_y + widget_height;
  // Subtracting the widget height as well as the menu height places the menu's bottom edge on the
  // widget's top edge.
  if (*y + menu_height > screen_height) *y -= menu_height + widget_height;
}

void zu_button_set_active(const char* name, bool active) { gtk_toggle_button_set_active(toggle(name), active); }

bool zu_button_get_active(const char* name) { return gtk_toggle_button_get_active(toggle(name)); }

// check_ptr runs before any toggle changes, so a null name leaves the toggles as they were. All
// four are cleared first, so the named one ends up the only active one.
void zu_activate_button(const char* name) {
  zu_utils::check_ptr(name, __LINE__, __FILE__, "name");
  for (const char* each : toggles) zu_button_set_active(each, false);
  zu_button_set_active(name, true);
}

// The bases label keeps the translated "unknown" unless the time-stamp file yields a nonzero time.
// get_time gives 0 when the file is missing or holds no number.
void update_about() {
  guarded("main/about", [] {
    std::string bases = gettext("unknown");
    const long time = ravlo_bases::get_time(values::bases_timestamp());
    if (time != 0) bases = zu_utils::get_format_local_time("%Y/%m/%d %k:%M", time);
    glade_xml_t& form = *zu_main()->xml();
    gtk_label_set_text(GTK_LABEL(form.get("about_version_label")), "6.0.0.0");
    gtk_label_set_text(GTK_LABEL(form.get("about_bases_label")), bases.c_str());
  });
}

// The button is looked up once, at the first call, and kept in a static. It is pressed only while
// sensitive, so the tray cannot do what the window currently forbids.
void tray_guard_activate() {
  static GtkWidget* button = zu_main()->xml()->get("button2");
  if (GTK_WIDGET_SENSITIVE(button)) gtk_button_clicked(GTK_BUTTON(button));
}

void tray_update_activate() {
  // Without an updater the item does nothing.
  if (updater_if* updater = zu_main()->updater()) updater->start(0);
}

}  // namespace zu

extern "C" {

void zu_switch_language() {}

void zu_open_support_ravlo() {
  zu::guarded("main/support page", [] { zu_utils::open_url(support_url); });
}

void zu_open_www_ravlo() {
  zu::guarded("main/home page", [] { zu_utils::open_url(home_url); });
}

void zu_open_send_suspicious() {
  zu::guarded("main/send suspicious", [] { zu_utils::open_url(send_suspicious_url); });
}

void zu_open_forum() {
  zu::guarded("main/forum", [] { zu_utils::open_url(forum_url); });
}

// The folder follows the translation of the key cur_lang. A catalog that translates it to
// "Russian" picks the Russian pages; any other value, the untranslated key included, picks the
// English ones.
void zu_open_help() {
  zu::guarded("help", [] {
    const std::string language = gettext("cur_lang");
    zu::log_at(zu::level_info, "cur_lang =" + language);
    const char* folder = language == "Russian" ? "HTML_RU" : "HTML_EN";
    const std::string page = std::string(RAVLO_DATADIR "/") + folder + "/index.html";
    // The opener would fail out of sight, or show a browser's own error: the user
    // learns here that the pages are missing and where they were looked for.
    if (access(page.c_str(), R_OK) != 0) {
      const std::string text =
          zu_utils::format(gettext("The help pages are not installed: %s was not found."), page.c_str());
      zu::log_at(zu::level_alert, text);
      zu_utils::show_warning(text);
      return;
    }
    // Opened as a file URL built from the data directory path checked above.
    zu_utils::open_url("file://" + page);
  });
}

// Button 0 tells GTK the menu was not opened by a mouse press; the current event time lets the
// popup take the pointer grab.
void zu_menu_alocate(GtkMenu* menu, GtkWidget* widget) {
  gtk_menu_popup(menu, nullptr, nullptr, &get_menu_position, widget, 0, gtk_get_current_event_time());
}

// Same popup, but get_menu_position_left passes right_aligned, which lines up the right edges of
// menu and widget.
void zu_menu_alocate_left(GtkMenu* menu, GtkWidget* widget) {
  gtk_menu_popup(menu, nullptr, nullptr, &get_menu_position_left, widget, 0, gtk_get_current_event_time());
}

int zu_quit(GtkWidget* widget, void* data) { return zu::zu_main_t::quit(widget, data); }

// quit is decided inside the guarded block and acted on after it, so zu_quit runs outside the
// close handler's guard.
int zu_close(GtkWidget* widget, void* data) {
  bool quit = false;
  zu::guarded("main/close", [&] {
    zu::zu_main_t& app = *zu::zu_main();
    // Close-to-tray skips the question entirely; a null conf falls through to asking.
    if (app.conf() != nullptr && app.conf()->to_tray_on_close) {
      // Hidden with no icon to bring it back, the panel would run on out of the user's
      // reach: without a notification area, closing is File, Quit.
      if (app.alerts().tray_embedded())
        app.hide();
      else
        quit = true;
      return;
    }
    // A modal OK/Cancel dialog over the main window. Closing it from the window manager gives a
    // response other than ACCEPT, which counts as staying.
    GtkWidget* dialog =
        gtk_dialog_new_with_buttons("", GTK_WINDOW(app.xml()->get("window1")), GTK_DIALOG_MODAL, GTK_STOCK_OK,
                                    GTK_RESPONSE_ACCEPT, GTK_STOCK_CANCEL, GTK_RESPONSE_REJECT, nullptr);
    GtkWidget* label = gtk_label_new(gettext("Do you want to exit?"));
    gtk_container_add(GTK_CONTAINER(GTK_DIALOG(dialog)->vbox), label);
    gtk_widget_show_all(dialog);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // Destroyed before the answer is acted on, so the dialog is gone whether or not the panel
    // quits.
    gtk_widget_destroy(dialog);
    quit = response == GTK_RESPONSE_ACCEPT;
  });
  if (quit) zu_quit(widget, data);
  // As the window's delete handler: the event is handled, the window stays.
  return TRUE;
}

void zu_icon_component_press_3() {
  zu::guarded("main/journal icon", [] { zu::zu_main()->switch_component(zu::page_name::journal); });
}

void zu_icon_component_press_4() {
  zu::guarded("main/quarantine icon", [] {
    zu::zu_main()->switch_component(zu::page_name::quarantine);
    // Unlike the other icons, this one also sets the navigation toggle, so the toggles match the
    // page just shown.
    zu::zu_activate_button("togglebutton5");
  });
}

void zu_icon_component_press_5() {
  zu::guarded("main/settings icon", [] { zu::zu_main()->switch_component(zu::page_name::settings); });
}

void zu_icon_component_clicked(GtkToggleButton* button) {
  zu::guarded("main/page toggle", [button] {
    try {
      // The guard marks sync_toggled for this call. A nested call, caused by the signals of the
      // toggles set below, ends in switcher_except_t, so only the outermost call picks the page.
      zu::switcher_t guard(sync_toggled, sync_toggled);
      for (const char* each : toggles) zu::zu_button_set_active(each, false);
      // Set on again after clearing: a click on the already active toggle turns it off, and this
      // keeps the clicked button the active one.
      gtk_toggle_button_set_active(button, TRUE);
      // The first active toggle in array order decides the page; after the two steps above that is
      // the clicked one.
      for (const char* each : toggles) {
        if (zu::zu_button_get_active(each)) {
          show_page_of(each);
          break;
        }
      }
    } catch (const zu::switcher_except_t&) {
      // The toggles set above call back in here; the outer call shows the page.
    }
  });
}

}  // extern "C"
