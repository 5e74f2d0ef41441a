#pragma once

namespace zu {

// Lets long work on the GTK thread hand control to pending GTK events, but only
// when the panel was started with --iter. One per process; GTK thread only.
class do_main_iteraction_t {
public:
  static do_main_iteraction_t& instance();

  // Whether a pump pass is running.
  bool active() const { return active_; }
  // Run one pending GTK event, or all of them; nothing while switched off or
  // while a pass runs. Defined with the widget toolkit.
  void do_one();
  void do_all();

  // Set once by the command-line reader, never cleared.
  bool enabled = false;

private:
  do_main_iteraction_t() = default;
  bool active_ = false;
};

}  // namespace zu
