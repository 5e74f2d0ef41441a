#pragma once

#include <glib.h>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkMenuItem GtkMenuItem;

// Widget properties read and set through the generic GObject interface. A null or
// wrong object gets GLib's critical message and no effect (the getters give FALSE).
void zu_gtk_widget_set_visibility(GtkWidget* widget, bool visible);
void zu_gtk_menu_item_set_label(GtkMenuItem* menu_item, const gchar* label);
gboolean zu_gtk_widget_get_sensitive(GtkWidget* widget);
gboolean zu_gtk_widget_get_visibility(GtkWidget* widget);
