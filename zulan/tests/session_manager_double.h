#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zu_test {

// Plays the desktop's session manager: a small XSMP server on libSM and libICE that
// takes one client, records what it registers and sets, and sends it SaveYourself and
// Die when the test asks. libICE is not thread-safe, so every libICE and libSM call
// runs on the double's own thread; the test talks to it through a queue and a wake-up
// pipe. The client must be another process (libICE's connection watches are global).
class session_manager_double_t {
public:
  struct property_t {
    std::string type;
    std::vector<std::string> values;
  };

  // Refuses the first previous id a client offers, as a manager that never knew it.
  session_manager_double_t();
  ~session_manager_double_t();
  session_manager_double_t(const session_manager_double_t&) = delete;
  session_manager_double_t& operator=(const session_manager_double_t&) = delete;

  // The value of SESSION_MANAGER that leads a client here.
  std::string address() const { return address_; }

  void save_yourself();
  void die();
  // Closes the client's connection without a word, as a manager that crashed.
  void drop();

  // The previous ids offered at registration, "" for none, in order.
  std::vector<std::string> offered_ids() const;
  // The id handed out; empty while no client registered.
  std::string client_id() const;
  std::map<std::string, property_t> properties() const;
  // The answers to SaveYourself, true for success.
  std::vector<bool> saves_done() const;
  bool closed() const;

  // Waits until the condition holds, looking again after each thing the client does.
  bool wait(const std::function<bool()>& condition, std::chrono::milliseconds limit) const;

  struct state_t;  // what the libSM callbacks reach

private:
  void run();
  void post(std::function<void()> work);

  std::string address_;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::function<void()>> queue_;
  bool stopping_ = false;
  state_t* state_;
  std::thread thread_;
};

}  // namespace zu_test
