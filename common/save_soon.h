#pragma once

#include <glib.h>

#include <functional>

namespace zu {

// Runs a save at most once a second on the main loop: a page that changes with every
// scan result asks for one each time, and its file is rewritten once within the second
// instead of synced to disk at every change. A save that throws is logged, never passed
// on: saves run from a GLib timeout and from destructors. GTK thread only.
class save_soon_t {
public:
  explicit save_soon_t(std::function<void()> save) : save_(std::move(save)) {}
  // Runs a save still waiting.
  ~save_soon_t() { flush(); }
  save_soon_t(const save_soon_t&) = delete;
  save_soon_t& operator=(const save_soon_t&) = delete;

  // A save within a second, unless one already waits.
  void soon();
  // A save now, in place of any waiting one.
  void now();
  // The waiting save, if there is one, now.
  void flush();

private:
  static gboolean due(gpointer data);
  void run() noexcept;

  std::function<void()> save_;
  guint source_ = 0;
};

}  // namespace zu
