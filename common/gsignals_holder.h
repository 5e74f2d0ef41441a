#pragma once

#include <glib-object.h>

#include <memory>

namespace zu {

// Owns GObject signal connections and cuts them all when destroyed, in the order they
// were made. Every window holds one, declared after the widgets it connects. An
// instance that is disposed before the holder is skipped: the holder watches each
// instance with a weak reference, so it never touches a finalized object.
// GTK thread only.
class gsignals_holder_t {
public:
  gsignals_holder_t();
  ~gsignals_holder_t();
  gsignals_holder_t(const gsignals_holder_t&) = delete;
  gsignals_holder_t& operator=(const gsignals_holder_t&) = delete;

  // Connects `callback` to `signal` of `instance` with `data`, no destroy notifier and
  // no flags. A refused connection (id 0, e.g. an unknown signal name, which GLib
  // reports itself) is not recorded. Returns the handler id.
  template <class Widget, class Function, class Data>
  unsigned long connect(Widget* instance, const char* signal, Function callback, Data data) {
    gulong const id = g_signal_connect_data(G_OBJECT(instance), signal, G_CALLBACK(callback), (gpointer)data, nullptr,
                                            GConnectFlags(0));
    if (id != 0) record(G_OBJECT(instance), id);
    return id;
  }

  class impl;

private:
  void record(GObject* instance, unsigned long id);

  std::unique_ptr<impl> impl_;
};

}  // namespace zu
