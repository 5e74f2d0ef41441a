#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkMenu GtkMenu;
typedef struct _GtkToggleButton GtkToggleButton;

namespace zu {

// The navigation toggles of the main window behave as one radio group: this makes
// the named one the only active one, which shows its page. A null name throws
// std::logic_error. GTK thread only, like the rest of this file.
void zu_activate_button(const char* name);
void zu_button_set_active(const char* name, bool active);
bool zu_button_get_active(const char* name);
// Fills the about page's version and virus-base labels.
void update_about();

// Tray menu items: the file-monitor item presses the main window's file-monitor
// button while that is sensitive; the update item starts an update.
void tray_guard_activate();
void tray_update_activate();

// Where a menu popped up under `widget` goes: under it (left edges aligned, or right
// edges with right_aligned), or above it when it would leave the screen.
void menu_position(int origin_x, int origin_y, int alloc_x, int alloc_y, int widget_width, int widget_height,
                   int menu_width, int menu_height, int screen_height, bool right_aligned, int* x, int* y);

}  // namespace zu

// The main window's handlers, bound by name from its interface file.
extern "C" {
void zu_switch_language();
void zu_open_support_ravlo();
void zu_open_www_ravlo();
void zu_open_send_suspicious();
void zu_open_forum();
void zu_open_help();
void zu_menu_alocate(GtkMenu* menu, GtkWidget* widget);
void zu_menu_alocate_left(GtkMenu* menu, GtkWidget* widget);
int zu_quit(GtkWidget* widget, void* data);
int zu_close(GtkWidget* widget, void* data);
void zu_icon_component_press_3();
void zu_icon_component_press_4();
void zu_icon_component_press_5();
void zu_icon_component_clicked(GtkToggleButton* button);
}
