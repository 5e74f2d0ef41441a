/*
 * Defines a GtkPlug subtype that docks into a system tray by the tray's X protocol. On realize it
 * interns the tray's atoms for its screen, takes the selection owner as the manager window, sends
 * that window a dock request with the plug's window id and reads its orientation. One event
 * filter, on the root window and on the manager window, docks again when a new manager announces
 * itself, rereads a changed orientation and looks for a new manager when the old one is destroyed;
 * unrealize removes it. Windowed children draw over the tray's background.
 */
#include "common/eggtrayicon.h"

#include "common/glib_ptr.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <libintl.h>

#include <cstdio>
#include <ctime>

namespace {

// Property ids start after PROP_0, since GObject takes no property id zero.
enum { PROP_0, PROP_ORIENTATION };

// The opcode of the request to dock, the first of the tray protocol's opcodes.
long const system_tray_request_dock = 0;

// Set in class_init; realize, unrealize and add chain up through it.
GtkPlugClass* parent_class = nullptr;

// Declared ahead because the filter and update_manager_window each call the other.
GdkFilterReturn egg_tray_icon_manager_filter(GdkXEvent* xevent, GdkEvent* event, gpointer user_data);

Display* default_xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// GDK's object for the manager window, or null when GDK has none for the foreign
// window; a filter added for null sees the events of every window, which is how the
// manager's events reach us.
GdkWindow* manager_gdk_window(EggTrayIcon* icon) {
  return gdk_window_lookup_for_display(gtk_widget_get_display(GTK_WIDGET(icon)), icon->manager_window);
}

void egg_tray_icon_get_property(GObject* object, guint prop_id, GValue* value, GParamSpec* pspec) {
  EggTrayIcon* icon = EGG_TRAY_ICON(object);
  switch (prop_id) {
    case PROP_ORIENTATION: g_value_set_enum(value, icon->orientation); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
  }
}

// Needs the realized window for the server timestamp, which is why callers send it only on or
// after realize.
void egg_tray_icon_send_dock_request(EggTrayIcon* icon) {
  Display* display = default_xdisplay();
  XClientMessageEvent ev = {};
  ev.type = ClientMessage;
  ev.window = icon->manager_window;
  ev.message_type = icon->system_tray_opcode_atom;
  // Format 32 makes the five data slots longs: timestamp, opcode, the plug's window id and two
  // zeros.
  ev.format = 32;
  ev.data.l[0] = long(gdk_x11_get_server_time(GTK_WIDGET(icon)->window));
  ev.data.l[1] = system_tray_request_dock;
  ev.data.l[2] = long(gtk_plug_get_id(GTK_PLUG(icon)));
  ev.data.l[3] = 0;
  ev.data.l[4] = 0;
  // A manager that vanished meanwhile, or none at all, is an X error we let pass.
  gdk_error_trap_push();
  // With no event mask the event goes to the client that created the manager window.
  XSendEvent(display, icon->manager_window, False, NoEventMask, reinterpret_cast<XEvent*>(&ev));
  // XSync makes any error arrive before the trap is popped.
  XSync(display, False);
  gdk_error_trap_pop();
}

void egg_tray_icon_get_orientation_property(EggTrayIcon* icon) {
  g_return_if_fail(icon->manager_window != None);
  Display* display = default_xdisplay();
  Atom type = None;
  int format = 0;
  unsigned long nitems = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  gdk_error_trap_push();
  // Asks for as much of the property as there is; an error or failed request leaves the
  // orientation as it was.
  int const result = XGetWindowProperty(display, icon->manager_window, icon->orientation_atom, 0, 0x7FFFFFFF, False,
                                        XA_CARDINAL, &type, &format, &nitems, &bytes_after, &data);
  int const error = gdk_error_trap_pop();
  if (error != 0 || result != Success) return;
  if (type == XA_CARDINAL && format == 32 && nitems >= 1 && data != nullptr) {
    long const value = reinterpret_cast<long*>(data)[0];
    // A value of 0 means horizontal and any other vertical; the notify is sent only on a change.
    GtkOrientation const orientation = value == 0 ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL;
    if (icon->orientation != orientation) {
      icon->orientation = orientation;
      g_object_notify(G_OBJECT(icon), "orientation");
    }
  }
  // Freed whenever data came back, even for a property of the wrong type.
  if (data != nullptr) XFree(data);
}

void egg_tray_icon_update_manager_window(EggTrayIcon* icon, bool dock_if_realized) {
  Display* display = default_xdisplay();
  // The filter on the old manager goes first, since the window may be replaced below.
  if (icon->manager_window != None)
    gdk_window_remove_filter(manager_gdk_window(icon), egg_tray_icon_manager_filter, icon);

  // The grab keeps the owner from changing or vanishing between the lookup and the input
  // selection; StructureNotify brings its DestroyNotify, PropertyChange its orientation updates.
  XGrabServer(display);
  icon->manager_window = XGetSelectionOwner(display, icon->selection_atom);
  if (icon->manager_window != None)
    XSelectInput(display, icon->manager_window, StructureNotifyMask | PropertyChangeMask);
  XUngrabServer(display);
  XFlush(display);

  // Without a manager nothing more is watched here; the root-window filter still sees a later
  // announcement.
  if (icon->manager_window == None) return;
  gdk_window_add_filter(manager_gdk_window(icon), egg_tray_icon_manager_filter, icon);
  // realize passes false because it sends its own dock request right after.
  if (dock_if_realized && GTK_WIDGET_REALIZED(icon)) egg_tray_icon_send_dock_request(icon);
  egg_tray_icon_get_orientation_property(icon);
}

void egg_tray_icon_manager_window_destroyed(EggTrayIcon* icon) {
  g_return_if_fail(icon->manager_window != None);
  gdk_window_remove_filter(manager_gdk_window(icon), egg_tray_icon_manager_filter, icon);
  // Cleared first so update_manager_window does not remove the filter again; it then looks for a
  // new owner and docks if realized.
  icon->manager_window = None;
  egg_tray_icon_update_manager_window(icon, true);
}

GdkFilterReturn egg_tray_icon_manager_filter(GdkXEvent* xevent, GdkEvent*, gpointer user_data) {
  EggTrayIcon* icon = static_cast<EggTrayIcon*>(user_data);
  XEvent const* xev = static_cast<XEvent*>(xevent);
  // A MANAGER message naming our selection atom announces a new tray; otherwise only the current
  // manager window's orientation changes and destruction count.
  if (xev->xany.type == ClientMessage && xev->xclient.message_type == icon->manager_atom &&
      Atom(xev->xclient.data.l[1]) == icon->selection_atom) {
    egg_tray_icon_update_manager_window(icon, true);
  } else if (icon->manager_window != None && xev->xany.window == icon->manager_window) {
    if (xev->xany.type == PropertyNotify && xev->xproperty.atom == icon->orientation_atom)
      egg_tray_icon_get_orientation_property(icon);
    if (xev->xany.type == DestroyNotify) egg_tray_icon_manager_window_destroyed(icon);
  }
  // Always CONTINUE, so GDK still handles every event itself.
  return GDK_FILTER_CONTINUE;
}

gboolean transparent_expose_event(GtkWidget* widget, GdkEventExpose* event, gpointer) {
  // Clearing the exposed area to the parent-relative background lets the tray show through; FALSE
  // lets normal drawing follow.
  gdk_window_clear_area(widget->window, event->area.x, event->area.y, event->area.width, event->area.height);
  return FALSE;
}

void make_transparent_again(GtkWidget* widget, GtkStyle*, gpointer) {
  // A style change resets the window background, so the parent-relative one is set again after it.
  gdk_window_set_back_pixmap(widget->window, nullptr, TRUE);
}

// Paints the widget with the tray's own background: its window takes the parent's.
void make_transparent(GtkWidget* widget, gpointer) {
  // Windowless widgets draw into their parent; app-paintable doubles as the done mark, so the
  // handlers are never connected twice.
  if (GTK_WIDGET_NO_WINDOW(widget) || GTK_WIDGET_APP_PAINTABLE(widget)) return;
  gtk_widget_set_app_paintable(widget, TRUE);
  gtk_widget_set_double_buffered(widget, FALSE);
  gdk_window_set_back_pixmap(widget->window, nullptr, TRUE);
  g_signal_connect(widget, "expose_event", G_CALLBACK(transparent_expose_event), nullptr);
  g_signal_connect_after(widget, "style_set", G_CALLBACK(make_transparent_again), nullptr);
}

void egg_tray_icon_realize(GtkWidget* widget) {
  EggTrayIcon* icon = EGG_TRAY_ICON(widget);
  // Chained first so the X window exists for the transparency and the timestamp.
  if (GTK_WIDGET_CLASS(parent_class)->realize != nullptr) GTK_WIDGET_CLASS(parent_class)->realize(widget);
  make_transparent(widget, nullptr);

  GdkScreen* screen = gtk_widget_get_screen(widget);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_screen_get_display(screen));
  char buffer[256];
  // The selection name carries the screen number, e.g. screen 0 gives _NET_SYSTEM_TRAY_S0.
  std::snprintf(buffer, sizeof buffer, "_NET_SYSTEM_TRAY_S%d", gdk_screen_get_number(screen));
  icon->selection_atom = XInternAtom(display, buffer, False);
  icon->manager_atom = XInternAtom(display, "MANAGER", False);
  icon->system_tray_opcode_atom = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  icon->orientation_atom = XInternAtom(display, "_NET_SYSTEM_TRAY_ORIENTATION", False);

  egg_tray_icon_update_manager_window(icon, false);
  egg_tray_icon_send_dock_request(icon);

  // New managers announce themselves on the root window, so the filter watches it too.
  gdk_window_add_filter(gdk_screen_get_root_window(screen), egg_tray_icon_manager_filter, icon);
}

void egg_tray_icon_unrealize(GtkWidget* widget) {
  EggTrayIcon* icon = EGG_TRAY_ICON(widget);
  // Both filters go before chaining up.
  if (icon->manager_window != None)
    gdk_window_remove_filter(manager_gdk_window(icon), egg_tray_icon_manager_filter, icon);
  gdk_window_remove_filter(gdk_screen_get_root_window(gtk_widget_get_screen(widget)), egg_tray_icon_manager_filter,
                           icon);
  if (GTK_WIDGET_CLASS(parent_class)->unrealize != nullptr) GTK_WIDGET_CLASS(parent_class)->unrealize(widget);
}

// GtkPlug takes the loss of its socket (the tray manager died and the X server put the
// plug back on the root window) as a close request, and a close that nobody handles
// destroys the plug. The icon stays, so that it docks again when a manager comes back.
gboolean egg_tray_icon_delete_event(GtkWidget*, GdkEventAny*) { return TRUE; }

// Each added child is made transparent once it realizes.
void egg_tray_icon_add(GtkContainer* container, GtkWidget* widget) {
  g_signal_connect(widget, "realize", G_CALLBACK(make_transparent), nullptr);
  GTK_CONTAINER_CLASS(parent_class)->add(container, widget);
}

void egg_tray_icon_init(GTypeInstance* instance, gpointer) {
  EggTrayIcon* icon = EGG_TRAY_ICON(instance);
  icon->orientation = GTK_ORIENTATION_HORIZONTAL;
  // Horizontal until the manager's property says otherwise.
  gtk_widget_add_events(GTK_WIDGET(icon), GDK_PROPERTY_CHANGE_MASK);
}

void egg_tray_icon_class_init(gpointer klass, gpointer) {
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  GtkContainerClass* container_class = GTK_CONTAINER_CLASS(klass);
  // Stored for chaining up before any instance exists.
  parent_class = GTK_PLUG_CLASS(g_type_class_peek_parent(klass));

  gobject_class->get_property = egg_tray_icon_get_property;
  widget_class->realize = egg_tray_icon_realize;
  widget_class->unrealize = egg_tray_icon_unrealize;
  widget_class->delete_event = egg_tray_icon_delete_event;
  container_class->add = egg_tray_icon_add;

  g_object_class_install_property(
      gobject_class, PROP_ORIENTATION,
      g_param_spec_enum("orientation", gettext("Orientation"), gettext("Orientation of the tray icon."),
                        GTK_TYPE_ORIENTATION, GTK_ORIENTATION_HORIZONTAL, G_PARAM_READABLE));
}

}  // namespace

GType egg_tray_icon_get_type() {
  static GType our_type = 0;
  // Registered on the first call; later calls give the same type.
  if (our_type == 0) {
    // Only class size, class init, instance size and instance init are filled in.
    GTypeInfo const our_info = {
        sizeof(EggTrayIconClass), nullptr, nullptr, egg_tray_icon_class_init, nullptr, nullptr, sizeof(EggTrayIcon), 0,
        egg_tray_icon_init,       nullptr,
    };
    // The stamp keeps the name free when another copy of this type is already
    // registered in the process.
    const zu::gchar_ptr name(g_strdup_printf("EggTrayIcon%d", int(std::time(nullptr))));
    our_type = g_type_register_static(GTK_TYPE_PLUG, name.get(), &our_info, GTypeFlags(0));
  }
  return our_type;
}

EggTrayIcon* egg_tray_icon_new(const char* name) {
  // title is a GtkWindow property, which a GtkPlug inherits.
  return EGG_TRAY_ICON(g_object_new(EGG_TYPE_TRAY_ICON, "title", name, nullptr));
}
