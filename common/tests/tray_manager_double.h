#pragma once

#include <vector>

struct _XDisplay;

namespace zu_test {

// Plays the desktop's tray manager on an X connection of its own: it owns the manager
// selection "_NET_SYSTEM_TRAY_S<screen>", announces itself to the root window with a
// "MANAGER" message, and answers each dock request ("_NET_SYSTEM_TRAY_OPCODE", opcode
// 0) by embedding the plug window into its tray window the XEmbed way. Destroying it
// is a tray that was killed: the connection closes and its windows go.
// Tests in parallel processes share the X server, so the double waits (with a
// deadline) until no other manager owns the selection.
class tray_manager_double_t {
public:
  typedef unsigned long xid_t;  // X atoms and windows; Xlib's macros stay out of tests

  tray_manager_double_t();
  ~tray_manager_double_t();
  tray_manager_double_t(const tray_manager_double_t&) = delete;
  tray_manager_double_t& operator=(const tray_manager_double_t&) = delete;

  // Handles what the X server sent this connection: the dock requests.
  void process();
  // Waits, pumping GTK and this double, until the plug window has asked to dock.
  bool wait_docked(unsigned long plug);

  // Publishes "_NET_SYSTEM_TRAY_ORIENTATION" as one value of the type given.
  void publish_orientation(long value, xid_t type);
  // Publishes the property with no value at all.
  void publish_empty_orientation();

  xid_t manager_window() const { return manager_; }
  const std::vector<xid_t>& docked() const { return docked_; }

private:
  void embed(xid_t plug);

  ::_XDisplay* display_;
  xid_t manager_ = 0;
  xid_t tray_ = 0;
  xid_t selection_;
  xid_t opcode_;
  xid_t manager_atom_;
  xid_t orientation_;
  xid_t xembed_;
  std::vector<xid_t> docked_;
};

}  // namespace zu_test
