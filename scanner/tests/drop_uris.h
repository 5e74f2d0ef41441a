#pragma once

#include "common/glib_ptr.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

namespace zu_test {

// Delivers a URI list ("\r\n" after each URI) to a realised widget as a drop from
// another of the user's windows does.
inline void drop_uris(GtkWidget* widget, const std::string& uri_list) {
  GtkSelectionData data;
  std::memset(&data, 0, sizeof data);
  data.selection = gdk_atom_intern_static_string("XdndSelection");
  data.target = data.type = gdk_atom_intern_static_string("text/uri-list");
  data.format = 8;
  data.data = reinterpret_cast<guchar*>(const_cast<char*>(uri_list.c_str()));
  data.length = static_cast<gint>(uri_list.size());
  data.display = gdk_display_get_default();
  const zu::gobject_ptr<GdkDragContext> held(gdk_drag_context_new());
  GdkDragContext* context = held.get();
  context->protocol = GDK_DRAG_PROTO_LOCAL;
  context->source_window = GDK_WINDOW(g_object_ref(widget->window));
  context->dest_window = GDK_WINDOW(g_object_ref(widget->window));
  g_signal_emit_by_name(widget, "drag-data-received", context, 0, 0, &data, 0u, 0u);
}

}  // namespace zu_test
