#include "common/zu_gtk_wrappers.h"

#include <gtk/gtk.h>

void zu_gtk_widget_set_visibility(GtkWidget* widget, bool visible) {
  if (visible)
    gtk_widget_show(widget);
  else
    gtk_widget_hide(widget);
}

void zu_gtk_menu_item_set_label(GtkMenuItem* menu_item, const gchar* label) {
  // GLib's complaint quotes the expression: written as GTK's own checks write it.
  // clang-format off
  g_return_if_fail(GTK_IS_MENU_ITEM (menu_item));
  // clang-format on
  g_object_set(G_OBJECT(menu_item), "label", label, nullptr);
}

namespace {

gboolean boolean_property(GtkWidget* widget, const char* name) {
  gboolean value = 0;
  g_object_get(G_OBJECT(widget), name, &value, nullptr);
  return value;
}

}  // namespace

gboolean zu_gtk_widget_get_sensitive(GtkWidget* widget) {
  // clang-format off
  g_return_val_if_fail(GTK_IS_WIDGET (widget), FALSE);
  // clang-format on
  return boolean_property(widget, "sensitive");
}

gboolean zu_gtk_widget_get_visibility(GtkWidget* widget) {
  // clang-format off
  g_return_val_if_fail(GTK_IS_WIDGET (widget), FALSE);
  // clang-format on
  return boolean_property(widget, "visible");
}
