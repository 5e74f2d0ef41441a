#include "ipc/bench/PoolBench.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvServerSession.h"
#include "ipc/RvSingleton.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/rv_pool_persistent/RvPersistentClientPoolManager.h"
#include "ipc/rv_pool_persistent/RvPersistentServerPoolManager.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using ravlo::base::RvDeadline;
using ravlo::base::RvTimeout;
using ravlo::ipc::ConnSettings;
using ravlo::ipc::RvClientSession;
using ravlo::ipc::RvIpcFactory;
using ravlo::ipc::RvPersistentServerPoolManager;
using ravlo::ipc::RvServerSession;
using ravlo::kelpd::RvAgentStatusClient;
using ravlo::kelpd::RvAgentStatusServer;
using ravlo::patterns::RvSingleton;

namespace {

int const kRequests = 8000;
int const kServingThreads = 8;

// Requests per second of `threads` callers sharing one session, kRequests in all.
double Throughput(RvClientSession& session, int threads) {
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  auto const start = std::chrono::steady_clock::now();
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < kRequests / threads; ++i) {
        RvAgentStatusClient status;
        try {
          if (!session.Execute(&status, RvDeadline(RvTimeout(10, RvTimeout::SECONDS)))) ++failures;
        } catch (std::exception const&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failures != 0) std::printf("  (%d requests failed)\n", failures.load());
  return (kRequests / threads) * threads / seconds;
}

}  // namespace

void ReportPoolThroughput(std::string const& folder, double plainMicros) {
  std::string const address = "local:" + folder + "/agent.sock";
  RvIpcFactory const& factory = *RvSingleton<RvIpcFactory>::instance();
  RvAgentStatusServer status([] { return RvAgentStatusServer::Answer(1, 0); });
  std::unique_ptr<RvServerSession> server(new RvServerSession(new RvPersistentServerPoolManager(factory)));
  server->Register(&status);
  server->Open(address, ConnSettings(0));
  std::atomic<bool> stopping{false};
  std::vector<std::thread> serving;
  for (int i = 0; i < kServingThreads; ++i) {
    serving.emplace_back([&] {
      while (!stopping) {
        try {
          server->Execute(nullptr, RvDeadline(RvTimeout(100, RvTimeout::MILLISECONDS)));
        } catch (std::exception const&) {
          // an idle slice
        }
      }
    });
  }
  std::unique_ptr<RvClientSession> client(ravlo::ipc::CreatePersistentClientSession());
  client->Open(address, ConnSettings(1, 8, 60, false));
  Throughput(*client, 1);  // warms the pool up
  double const one = Throughput(*client, 1);
  double const eight = Throughput(*client, 8);
  client.reset();
  stopping = true;
  for (std::thread& thread : serving) thread.join();
  server.reset();
  std::printf("agent status through a persistent pool (min 1, max 8), %d requests\n", kRequests);
  std::printf("  1 thread:            %10.0f req/s\n", one);
  std::printf("  8 threads:           %10.0f req/s\n", eight);
  std::printf("  plain socket floor:  %10.0f round trips/s (1 thread)\n", 1e6 / plainMicros);
}
