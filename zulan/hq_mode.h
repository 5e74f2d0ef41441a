#pragma once

#include <boost/function.hpp>

#include <ctime>
#include <string>

// The panel's side of central-protection mode. The agent client's mode flag stays
// off, so every apply takes the off path; the steps of the on path take the agent
// and the flag as arguments. GTK thread only.
namespace zu {

class zu_agent_t;
class zu_su_t;

// The launcher of the agent configuration program, run as root through the
// front-end the user picks (get_zu_su); built at the first call.
zu_su_t* agent_config_gui();

// Asks the agent for its status when the stored condition wants the mode at start
// and warns the user when the agent cannot serve it.
void check_agent_at_start();
void check_agent_at_start(zu_agent_t& agent, const boost::function<void(const std::string&)>& warn);
// Connects the agent client's status changes to on_agent_status_changed.
void connect_agent_status();
// Brings the stored condition, the main window's title and update item, the
// rights, the settings and the file monitor's mode in line with the panel's client
// and its flag. Errors go to the journal.
void apply_hq_mode();
void on_agent_status_changed();
void on_agent_status_changed(zu_agent_t& agent, bool hq_mode);
// Refreshes the panel's and the monitor's settings from the agent when it says that
// central protection works, refilling the settings window; failures are logged.
void reload_agent_config(zu_agent_t& agent);

// The announcement of the panel's two applications to the agent and the subscription
// to their events: one attempt at once, then one every 10 seconds for two minutes,
// then one every 30 seconds, until an attempt gets through. Timers run on the GTK
// main loop; tests give their own timer and clock.
class agent_subscription_t {
public:
  // Calls the function after that many milliseconds for as long as it returns true.
  typedef boost::function<void(unsigned, const boost::function<bool()>&)> add_timeout_t;

  agent_subscription_t(zu_agent_t& agent, add_timeout_t add_timeout = add_timeout_t(),
                       boost::function<std::time_t()> now = boost::function<std::time_t()>());

  void start();
  // One attempt; true keeps the timer that called it.
  bool try_subscribe();

  bool subscribed = false;
  std::time_t started = 0;
  bool timer_running = false;

private:
  zu_agent_t& agent_;
  add_timeout_t add_timeout_;
  boost::function<std::time_t()> now_;
};

// The panel's own, over zu::agent().
agent_subscription_t& agent_subscription();

// The apply over a given client with the mode given, the subscription started while
// the mode is on. A failing step ends it; its text goes to the journal.
void apply_hq_mode(zu_agent_t& agent, bool hq_mode, agent_subscription_t& subscription);
// While the mode is on, asks the agent for the user's rights (a failure throws and
// leaves the rest undone); then the status panel and the settings pages follow the
// rights in force: the agent's while the mode is on, else all granted.
void apply_agent_rights(zu_agent_t& agent, bool hq_mode);

}  // namespace zu
