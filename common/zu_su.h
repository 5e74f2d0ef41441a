#pragma once

#include "common/zu_process.h"
#include "common/zu_su_choice.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>

namespace zu {

// Runs one command line as administrator through a graphical password front-end chosen
// by the password kind and the desktop (directly when the panel runs as root). A small
// handle: copies share one state. GTK thread only; each start asks the kind source
// again, and a second start while a front-end runs starts another one.
class zu_su_t {
public:
  typedef su_choice::su_type su_type;
  static constexpr su_type su = su_choice::su_su;
  static constexpr su_type sudo = su_choice::su_sudo;

  typedef boost::signals2::signal<void()> starting_signal_t;
  typedef boost::function<void(const std::string&)> warning_t;

  zu_su_t(const std::string& command, const boost::function<su_type()>& kind_source);
  // `warning` shows the text asking to install a front-end (the error box by default).
  zu_su_t(const std::string& command, const boost::function<su_type()>& kind_source, const warning_t& warning);

  void set_command(const std::string& command);
  std::string get_command() const;

  // Fires starting_signal, asks the kind (its exception leaves here; nothing runs),
  // then starts the front-end's command line with force. With no front-end installed
  // it shows the warning and runs nothing. Throws what the lookups and the process
  // start throw.
  void start();
  bool active() const;
  void stop();
  zu_process_t get_process();

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  starting_signal_t& starting_signal;
  zu_process_t::started_signal_t& started_signal;
  zu_process_t::exited_signal_t& exited_signal;
};

}  // namespace zu
