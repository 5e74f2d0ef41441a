/*
 * Records each handler id with its instance and takes one weak reference per distinct instance.
 * The weak notify removes a disposed instance together with its ids. This way the destructor
 * disconnects only handlers whose instance is still alive, then drops the weak references that
 * remain.
 */
#include "common/gsignals_holder.h"

#include "common/zu_sync.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zu {

class gsignals_holder_t::impl {
public:
  ~impl() {
    // g_signal_handler_is_connected skips ids that were already disconnected elsewhere, since the
    // holder still lists them.
    for (auto const& connection : connections_)
      if (alive(connection.second) && g_signal_handler_is_connected(connection.second, connection.first))
        g_signal_handler_disconnect(connection.second, connection.first);
    // The weak references must go before this object is freed, or a later dispose would call gone
    // with a dangling pointer.
    for (GObject* instance : watched_) g_object_weak_unref(instance, &impl::gone, this);
  }

  void record(GObject* instance, unsigned long id) {
    // One weak reference per instance, however many handlers it has, so gone clears all of its
    // connections in one call.
    if (std::find(watched_.begin(), watched_.end(), instance) == watched_.end()) {
      g_object_weak_ref(instance, &impl::gone, this);
      watched_.push_back(instance);
    }
    connections_.emplace_back(id, instance);
  }

private:
  bool alive(GObject* instance) const {
    return std::find(watched_.begin(), watched_.end(), instance) != watched_.end();
  }

  // The instance is being disposed: its handlers go with it, and its address may be
  // reused by a later object, so forget it together with its connections.
  static void gone(gpointer data, GObject* instance) {
    impl* self = static_cast<impl*>(data);
    self->watched_.erase(std::remove(self->watched_.begin(), self->watched_.end(), instance), self->watched_.end());
    self->connections_.erase(
        std::remove_if(self->connections_.begin(), self->connections_.end(),
                       [instance](const std::pair<unsigned long, GObject*>& c) { return c.second == instance; }),
        self->connections_.end());
  }

  std::vector<std::pair<unsigned long, GObject*>> connections_;
  std::vector<GObject*> watched_;
};

gsignals_holder_t::gsignals_holder_t() : impl_(new impl) {}

gsignals_holder_t::~gsignals_holder_t() = default;

void gsignals_holder_t::record(GObject* instance, unsigned long id) {
  check_gtk_thread("gsignals_holder_t::record");
  impl_->record(instance, id);
}

}  // namespace zu
