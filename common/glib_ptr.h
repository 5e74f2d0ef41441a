#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace zu {

// Owners of GLib memory and GObject references. Wrap only what the caller owns (a new
// reference or string: g_strdup_printf, gtk_list_store_new, a gchar* from
// gtk_tree_model_get); borrowed pointers stay raw, and to keep one, g_object_ref it
// first. Not g_autoptr: GTK 2's types have no cleanup functions for it.
struct g_free_deleter {
  void operator()(gpointer p) const { g_free(p); }
};
struct g_object_unref_deleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct g_error_free_deleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct g_list_free_deleter {
  void operator()(GList* l) const { g_list_free(l); }
};
struct g_strfreev_deleter {
  void operator()(gchar** v) const { g_strfreev(v); }
};

typedef std::unique_ptr<gchar, g_free_deleter> gchar_ptr;
typedef std::unique_ptr<GError, g_error_free_deleter> gerror_ptr;
// The links of a list GLib hands over (gtk_container_get_children,
// gtk_window_list_toplevels); the items stay borrowed.
typedef std::unique_ptr<GList, g_list_free_deleter> glist_ptr;
// A null-terminated array of strings and its strings (g_uri_list_extract_uris).
typedef std::unique_ptr<gchar*, g_strfreev_deleter> gstrv_ptr;
template <class T>
using gobject_ptr = std::unique_ptr<T, g_object_unref_deleter>;

}  // namespace zu
