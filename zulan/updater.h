#pragma once

#include <functional>

namespace zu {

// The updater launcher as the panel core sees it, registered with the main object
// (zu_main_t::set_updater). GTK thread only.
class updater_if {
public:
  virtual ~updater_if() = default;
  // Mode 0: the updater script; 2: the script copying the bases only.
  virtual void start(int mode) = 0;
  virtual void stop() = 0;
  virtual bool active() const = 0;
  // Calls `slot` after each start, or after each end, of the updater for as long as the
  // launcher lives; slots run in the order they were given.
  virtual void on_started(const std::function<void()>& slot) = 0;
  virtual void on_finished(const std::function<void()>& slot) = 0;
};

}  // namespace zu
