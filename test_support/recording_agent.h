#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zu_test {

class agent_double_t;

// The agent double as the panel's tests meet it: every request it receives is logged as
// one line, "c<N> " (the connection it came on, numbered in order of appearance) followed
// by the request's kind and fields; status requests are logged as "status". Answers are
// set by the test; status requests can be held until released, to play an agent that
// stalls.
class recording_agent_t {
public:
  explicit recording_agent_t(const std::string& address);
  ~recording_agent_t();
  recording_agent_t(const recording_agent_t&) = delete;
  recording_agent_t& operator=(const recording_agent_t&) = delete;

  void set_status(std::uint32_t status, std::uint32_t code);
  void set_rights(const std::map<std::uint32_t, bool>& rights);
  void set_config(const std::map<std::string, std::string>& values);
  // Status requests wait until release (or the double's end).
  void stall_status();
  void release();

  std::vector<std::string> requests() const;
  // Waits until `count` requests were logged, at most `limit`.
  bool wait_requests(std::size_t count, std::chrono::milliseconds limit) const;

private:
  void log(int fd, const std::string& line);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint32_t status_ = 2;
  std::uint32_t code_ = 0;
  std::map<std::uint32_t, bool> rights_;
  std::map<std::string, std::string> config_;
  bool stalled_ = false;
  bool stopping_ = false;
  std::map<int, int> connections_;
  std::vector<std::string> requests_;
  std::unique_ptr<agent_double_t> agent_;
};

}  // namespace zu_test
