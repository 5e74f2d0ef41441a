#pragma once

#include <gtk/gtk.h>

// A small window in the desktop's notification area, by the freedesktop.org system-tray
// protocol: it finds the tray manager of its screen through the manager selection, asks
// it to dock the icon, follows the manager across restarts and reads the orientation it
// publishes. The embedding itself is GtkPlug's XEmbed. GTK thread only.
struct EggTrayIcon {
  GtkPlug parent_instance;

  // X atoms and window ids (XIDs); the X headers stay out of this header, their
  // macros clash with ordinary names.
  unsigned long selection_atom;
  unsigned long manager_atom;
  unsigned long system_tray_opcode_atom;
  unsigned long orientation_atom;
  unsigned long manager_window;  // None (0) while no tray manager is known
  GtkOrientation orientation;
};

struct EggTrayIconClass {
  GtkPlugClass parent_class;
};

#define EGG_TYPE_TRAY_ICON (egg_tray_icon_get_type())
#define EGG_TRAY_ICON(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), EGG_TYPE_TRAY_ICON, EggTrayIcon))
#define EGG_IS_TRAY_ICON(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), EGG_TYPE_TRAY_ICON))

// Registered on the first call as "EggTrayIcon" followed by the seconds since the epoch.
GType egg_tray_icon_get_type();
// A new top-level plug titled `name`, not yet embedded.
EggTrayIcon* egg_tray_icon_new(const char* name);
