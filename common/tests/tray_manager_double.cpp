#include "common/tests/tray_manager_double.h"

#include "common/tests/gui_fixture.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace zu_test {

namespace {

long const request_dock = 0;
long const xembed_embedded_notify = 0;

}  // namespace

tray_manager_double_t::tray_manager_double_t() {
  display_ = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
  if (display_ == nullptr) throw std::runtime_error("the tray double cannot open the display");
  int const screen = DefaultScreen(display_);
  Window const root = RootWindow(display_, screen);
  selection_ = XInternAtom(display_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
  opcode_ = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
  manager_atom_ = XInternAtom(display_, "MANAGER", False);
  orientation_ = XInternAtom(display_, "_NET_SYSTEM_TRAY_ORIENTATION", False);
  xembed_ = XInternAtom(display_, "_XEMBED", False);

  manager_ = XCreateSimpleWindow(display_, root, -1, -1, 1, 1, 0, 0, 0);
  tray_ = XCreateSimpleWindow(display_, root, 0, 0, 120, 40, 0, 0, WhitePixel(display_, screen));
  XMapWindow(display_, tray_);

  // Check and take the selection with the server grabbed, so that two doubles in two
  // processes never both believe they own it.
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    XGrabServer(display_);
    bool const free = XGetSelectionOwner(display_, selection_) == None;
    if (free) XSetSelectionOwner(display_, selection_, manager_, CurrentTime);
    XUngrabServer(display_);
    XSync(display_, False);
    if (free) break;
    if (std::chrono::steady_clock::now() > end) throw std::runtime_error("another tray manager never went away");
    pump();
    g_usleep(20000);
  }

  XClientMessageEvent announce = {};
  announce.type = ClientMessage;
  announce.window = root;
  announce.message_type = manager_atom_;
  announce.format = 32;
  announce.data.l[0] = CurrentTime;
  announce.data.l[1] = long(selection_);
  announce.data.l[2] = long(manager_);
  XSendEvent(display_, root, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&announce));
  XSync(display_, False);
}

tray_manager_double_t::~tray_manager_double_t() { XCloseDisplay(display_); }

void tray_manager_double_t::process() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == ClientMessage && event.xclient.message_type == opcode_ && event.xclient.format == 32 &&
        event.xclient.data.l[1] == request_dock) {
      Window const plug = Window(event.xclient.data.l[2]);
      docked_.push_back(plug);
      embed(plug);
    }
  }
}

void tray_manager_double_t::embed(xid_t plug) {
  // The plug may be gone already (an icon of a test in another process that ended):
  // a real tray shrugs that off. Xlib's error handler is one per process, GDK's, so
  // GDK's trap covers this connection too.
  gdk_error_trap_push();
  // In the save-set, the plug goes back to the root window when this tray dies
  // instead of being destroyed with it.
  XAddToSaveSet(display_, plug);
  XReparentWindow(display_, plug, tray_, 0, 0);
  XEvent notify = {};
  notify.xclient.type = ClientMessage;
  notify.xclient.window = plug;
  notify.xclient.message_type = xembed_;
  notify.xclient.format = 32;
  notify.xclient.data.l[0] = CurrentTime;
  notify.xclient.data.l[1] = xembed_embedded_notify;
  notify.xclient.data.l[3] = long(tray_);
  notify.xclient.data.l[4] = 0;
  XSendEvent(display_, plug, False, NoEventMask, &notify);
  XMapWindow(display_, plug);
  XSync(display_, False);
  gdk_error_trap_pop();
}

bool tray_manager_double_t::wait_docked(unsigned long plug) {
  return wait_for([&] {
    process();
    for (xid_t w : docked_)
      if (w == plug) return true;
    return false;
  });
}

void tray_manager_double_t::publish_orientation(long value, xid_t type) {
  XChangeProperty(display_, manager_, orientation_, type, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value),
                  1);
  XSync(display_, False);
}

void tray_manager_double_t::publish_empty_orientation() {
  XChangeProperty(display_, manager_, orientation_, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
  XSync(display_, False);
}

}  // namespace zu_test
