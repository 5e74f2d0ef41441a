/*
 * Gathers save requests into one GLib timeout; a non-zero source_ means a save is waiting.
 */
#include "common/save_soon.h"

#include "common/guarded.h"

namespace zu {

void save_soon_t::soon() {
  if (source_ == 0) source_ = g_timeout_add(1000, &save_soon_t::due, this);
}

void save_soon_t::now() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  run();
}

void save_soon_t::flush() {
  if (source_ != 0) now();
}

gboolean save_soon_t::due(gpointer data) {
  save_soon_t* self = static_cast<save_soon_t*>(data);
  // Cleared before the save, so a soon() made during it schedules a new one; returning FALSE drops
  // the source.
  self->source_ = 0;
  self->run();
  return FALSE;
}

void save_soon_t::run() noexcept {
  guarded("save soon/save", [this] { save_(); });
}

}  // namespace zu
