#pragma once

#include <boost/function.hpp>
#include <boost/signals2/connection.hpp>

#include <string>

namespace zu {

// How a child ended. Exactly one of the two tells: a child that exits with status 1
// and one that a hang-up signal ended are different endings and are never folded into
// one number.
struct child_exit_t {
  int status = 0;  // the exit status after a normal exit
  int signal = 0;  // the number of the signal that ended the child; 0 after a normal exit
  // The last line the child wrote to its standard error, where its owner reads it
  // (zu_process_t, the console scanner); empty otherwise.
  std::string error_line;

  bool succeeded() const { return signal == 0 && status == 0; }
};

// The process-wide registry of exit handlers by child pid. It catches SIGCHLD (the
// handler only writes a wake-up byte) and reaps the registered children from a GLib
// watch on the default main context, i.e. on the GTK thread, where it runs their exit
// handlers with how the child ended.
// Children nobody registered are left to whoever waits for them.
class children_manager_t {
public:
  class impl;

  // Made at the first call, which installs the SIGCHLD action, the pipe and the watch.
  // Throws zu_error_t when the pipe cannot be made (a later call tries again).
  static children_manager_t& instance();

  // Any thread. Connects the handler to the pid's exit; a reaping pass follows, so a
  // child that already ended is reported too.
  boost::signals2::connection add_handler_for(const boost::function<void(const child_exit_t&)>& handler, int pid);
  // Drops every handler of the pid.
  void remove_handlers_for(const int& pid);

  ~children_manager_t();
  children_manager_t(const children_manager_t&) = delete;
  children_manager_t& operator=(const children_manager_t&) = delete;

private:
  children_manager_t();
  impl* impl_;  // never freed: the watch and the SIGCHLD handler outlive any destructor
};

}  // namespace zu
