#pragma once
#include "ipc/ConnSettings.h"
#include "ipc/RvServerSession.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/kelpd/RvConfig.h"
#include "ipc/kelpd/RvConfigStore.h"
#include "ipc/kelpd/RvGlobalstat.h"
#include "ipc/kelpd/RvIAm.h"
#include "ipc/kelpd/RvRights.h"
#include "ipc/kelpd/RvSubscribe.h"
#include "ipc/kelpd/RvVirstat.h"
#include "ipc/kelpd/RvVirstatEx.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravlo {
namespace ipc {

class RvPersistentServerPoolManager;

namespace test {

// What the agent's callbacks do; each test replaces the parts it needs. Called on the
// serving threads.
struct AgentHandlers {
  AgentHandlers();
  kelpd::RvConfigServer::Callback config;
  kelpd::RvConfigStoreServer::Callback store;
  kelpd::RvRightsServer::Callback rights;
  kelpd::RvAgentStatusServer::Callback status;
  kelpd::RvSubscribeServer::Callback subscribe;
  kelpd::RvIAmServer::Callback iam;
  kelpd::RvVirstatServer::Callback virstat;
  kelpd::RvVirstatExServer::Callback virstatEx;
  kelpd::RvGlobalstatServer::Callback globalstat;
};

// A stand-in for the central-protection agent: a server session over the persistent server
// pool with the nine daemon servers registered, served by a few threads running Execute in
// short slices until Stop.
class AgentServer {
 public:
  AgentServer(std::string const& address, AgentHandlers const& handlers, int threads = 2,
              ConnSettings const& settings = ConnSettings(0));
  ~AgentServer();
  AgentServer(AgentServer const&) = delete;
  AgentServer& operator=(AgentServer const&) = delete;

  void Stop();
  // What the serving threads' Execute calls threw, other than the idle slices.
  std::vector<std::string> Failures();
  RvPersistentServerPoolManager& pool() { return *pool_; }
  RvServerSession& session() { return *session_; }

 private:
  void Serve();

  kelpd::RvConfigServer config_;
  kelpd::RvConfigStoreServer store_;
  kelpd::RvRightsServer rights_;
  kelpd::RvAgentStatusServer status_;
  kelpd::RvSubscribeServer subscribe_;
  kelpd::RvIAmServer iam_;
  kelpd::RvVirstatServer virstat_;
  kelpd::RvVirstatExServer virstatEx_;
  kelpd::RvGlobalstatServer globalstat_;
  RvPersistentServerPoolManager* pool_;  // owned by the session
  std::unique_ptr<RvServerSession> session_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
  std::mutex failures_mutex_;
  std::vector<std::string> failures_;
};

// Lets a number of callers in, then holds them until Open is called.
class Gate {
 public:
  void Pass();
  // Waits until `count` callers wait at the gate; false after five seconds.
  bool WaitForWaiting(int count);
  void Open();

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  int waiting_ = 0;
  bool open_ = false;
};

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
