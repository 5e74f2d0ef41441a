#pragma once

#include "ipc/ConnSettings.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/kelpd/RvConfig.h"
#include "ipc/kelpd/RvConfigStore.h"
#include "ipc/kelpd/RvGlobalstat.h"
#include "ipc/kelpd/RvIAm.h"
#include "ipc/kelpd/RvRights.h"
#include "ipc/kelpd/RvSubscribe.h"
#include "ipc/kelpd/RvVirstat.h"
#include "ipc/kelpd/RvVirstatEx.h"
#include "test_support/server_threads.h"

#include <memory>
#include <string>
#include <vector>

namespace zu_test {

// What the agent answers, one callback a message; each test replaces the ones it needs.
// Called on the serving threads. By default every request succeeds with a plain answer.
struct agent_handlers_t {
  agent_handlers_t();
  ravlo::kelpd::RvConfigServer::Callback config;
  ravlo::kelpd::RvConfigStoreServer::Callback store;
  ravlo::kelpd::RvRightsServer::Callback rights;
  ravlo::kelpd::RvAgentStatusServer::Callback status;
  ravlo::kelpd::RvSubscribeServer::Callback subscribe;
  ravlo::kelpd::RvIAmServer::Callback iam;
  ravlo::kelpd::RvVirstatServer::Callback virstat;
  ravlo::kelpd::RvVirstatExServer::Callback virstat_ex;
  ravlo::kelpd::RvGlobalstatServer::Callback globalstat;
};

// Plays the central-protection agent: a server session over the persistent server pool
// with the IPC library's nine daemon servers registered, listening on `address` and served
// by a few threads of its own until stop. Throws when it cannot listen.
class agent_double_t {
public:
  agent_double_t(const std::string& address, const agent_handlers_t& handlers, int threads = 2,
                 const ravlo::ipc::ConnSettings& settings = ravlo::ipc::ConnSettings(0));
  ~agent_double_t();
  agent_double_t(const agent_double_t&) = delete;
  agent_double_t& operator=(const agent_double_t&) = delete;

  // Stops serving and closes the session; a handler still running is waited for.
  void stop();
  // What the serving threads' Execute calls threw, other than their idle slices.
  std::vector<std::string> failures() const;
  ravlo::ipc::RvServerSession& session() { return *session_; }

private:
  ravlo::kelpd::RvConfigServer config_;
  ravlo::kelpd::RvConfigStoreServer store_;
  ravlo::kelpd::RvRightsServer rights_;
  ravlo::kelpd::RvAgentStatusServer status_;
  ravlo::kelpd::RvSubscribeServer subscribe_;
  ravlo::kelpd::RvIAmServer iam_;
  ravlo::kelpd::RvVirstatServer virstat_;
  ravlo::kelpd::RvVirstatExServer virstat_ex_;
  ravlo::kelpd::RvGlobalstatServer globalstat_;
  std::unique_ptr<ravlo::ipc::RvServerSession> session_;
  std::unique_ptr<server_threads_t> threads_;
};

}  // namespace zu_test
