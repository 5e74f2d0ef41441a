// The event pump's passes: they need GTK, so they live in the widget toolkit while the
// switch itself stays in the GTK-free library for the command-line reader.
#include "common/do_main_iteraction.h"

#include <gtk/gtk.h>

namespace zu {
namespace {

// Clears the running mark however the pass ends.
class pass_t {
public:
  explicit pass_t(bool& active) : active_(active) { active_ = true; }
  ~pass_t() { active_ = false; }
  pass_t(const pass_t&) = delete;
  pass_t& operator=(const pass_t&) = delete;

private:
  bool& active_;
};

}  // namespace

void do_main_iteraction_t::do_one() {
  if (active_) return;
  pass_t pass(active_);
  if (enabled && gtk_events_pending()) gtk_main_iteration();
}

void do_main_iteraction_t::do_all() {
  if (active_) return;
  pass_t pass(active_);
  if (enabled)
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace zu
