#pragma once

#include "ipc/RvServerSession.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/kelpd/RvConfig.h"
#include "ipc/kelpd/RvConfigStore.h"
#include "ipc/kelpd/RvGlobalstat.h"
#include "ipc/kelpd/RvIAm.h"
#include "ipc/kelpd/RvRights.h"
#include "ipc/kelpd/RvSubscribe.h"
#include "ipc/kelpd/RvVirstatEx.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zu_test {

// Plays the central-protection agent with the IPC library's own server-side
// messages on a server session. Every request it receives is logged as one
// line, "c<N> " (the connection it came on, numbered in order of appearance)
// followed by the request's kind and fields. Answers are set by the test;
// status requests can be held until released, to play an agent that stalls.
class agent_double_t {
 public:
  explicit agent_double_t(const std::string& address);
  ~agent_double_t();
  agent_double_t(const agent_double_t&) = delete;
  agent_double_t& operator=(const agent_double_t&) = delete;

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
  void serve();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint32_t status_ = 2;
  std::uint32_t code_ = 0;
  std::map<std::uint32_t, bool> rights_;
  std::map<std::string, std::string> config_;
  bool stalled_ = false;
  std::map<int, int> connections_;
  std::vector<std::string> requests_;

  ravlo::kelpd::RvConfigServer config_server_;
  ravlo::kelpd::RvConfigStoreServer store_server_;
  ravlo::kelpd::RvRightsServer rights_server_;
  ravlo::kelpd::RvAgentStatusServer status_server_;
  ravlo::kelpd::RvSubscribeServer subscribe_server_;
  ravlo::kelpd::RvIAmServer iam_server_;
  ravlo::kelpd::RvVirstatExServer virstat_ex_server_;
  ravlo::kelpd::RvGlobalstatServer globalstat_server_;
  std::unique_ptr<ravlo::ipc::RvServerSession> session_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace zu_test
