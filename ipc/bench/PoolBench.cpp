/*
 * Times the persistent pooled client and server sessions against plain POSIX sockets doing the
 * same byte exchange. ServeAgent runs in a server process and answers agent-status requests on
 * several threads. PoolRows, on the client side, measures one caller, then eight concurrent
 * callers, then each side of the library paired with a plain peer. Each printed row is the median
 * of kRounds repetitions, with ours and the plain measurement taken alternately within every
 * repetition.
 */
#include "ipc/bench/PoolBench.h"

#include "base/RvDeadline.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvClientSession.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvServerSession.h"
#include "ipc/RvSingleton.h"
#include "ipc/bench/BenchSupport.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/rv_pool_persistent/RvPersistentClientPoolManager.h"
#include "ipc/rv_pool_persistent/RvPersistentServerPoolManager.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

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

int const kRounds = 7;
int const kOneCallerRequests = 5000;
int const kCallers = 8;
int const kPerCaller = 2000;
int const kServingThreads = 8;

void Request(RvClientSession& session) {
  RvAgentStatusClient status;
  // A failed exchange or an unexpected status exits the run, so timings only ever count successful
  // requests.
  if (!session.Execute(&status, RvDeadline(RvTimeout(10, RvTimeout::SECONDS))) || status.GetAgentStatus() != 1) {
    std::fprintf(stderr, "agent request failed\n");
    std::exit(1);
  }
}

// Requests per second of kCallers threads, each running `round` kPerCaller times.
template <class Round>
double Throughput(Round const& round) {
  std::vector<std::thread> callers;
  // The clock starts before the threads are created, so thread start-up is part of the measured
  // rate.
  auto const start = std::chrono::steady_clock::now();
  for (int t = 0; t < kCallers; ++t) {
    // Capturing round by reference is fine because every thread is joined before the function
    // returns.
    callers.emplace_back([&round, t] {
      for (int i = 0; i < kPerCaller; ++i) round(t);
    });
  }
  for (std::thread& caller : callers) caller.join();
  double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // 8 callers × 2000 requests gives 16000 requests divided by the elapsed seconds.
  return kCallers * kPerCaller / seconds;
}

double OneCaller(RvClientSession& session) {
  return rvbench::MicrosPerRound(kOneCallerRequests, [&] { Request(session); });
}

}  // namespace

// The raw request bytes a plain client sends to our server in the server-side breakdown row.
char const kAgentRequest[] = {0, 0, 0x20, 0x11};

// The explicit length keeps the embedded NUL bytes; constructing from the literal alone would stop
// at the first NUL.
std::string AgentAnswer() { return std::string("\0\0\0\2\0\0\0\1\0\0\0\1\0\0\0\0", kAgentResponseBytes); }

void ServeAgent(std::string const& path) {
  RvIpcFactory const& factory = *RvSingleton<RvIpcFactory>::instance();
  // Static, so the registered handler outlives this frame for the serving threads that never
  // finish.
  static RvAgentStatusServer status([] { return RvAgentStatusServer::Answer(1, 0); });
  RvServerSession* server = new RvServerSession(new RvPersistentServerPoolManager(factory));
  server->Register(&status);
  server->Open("local:" + path, ConnSettings(0));
  std::vector<std::thread> serving;
  for (int i = 0; i < kServingThreads; ++i) {
    serving.emplace_back([server] {
      for (;;) {
        try {
          // The one-second deadline makes each Execute return regularly. Exceptions from a wait
          // with no request are swallowed and the loop goes on.
          server->Execute(nullptr, RvDeadline(RvTimeout(1, RvTimeout::SECONDS)));
        } catch (std::exception const&) {
          // an idle slice
        }
      }
    });
  }
  // The serving loops never end, so the process waits here until it is killed.
  for (std::thread& thread : serving) thread.join();
}

void PoolRows(std::string const& agentPath, std::string const& plainPath) {
  std::unique_ptr<RvClientSession> session(ravlo::ipc::CreatePersistentClientSession());
  // One session is shared by every caller, so the pool is what spreads the concurrent requests.
  session->Open("local:" + agentPath, ConnSettings(1, kCallers, 60, false));
  std::vector<int> plain;
  // Each caller thread gets its own plain connection, so the floor is eight independent pairs.
  for (int i = 0; i < kCallers; ++i) plain.push_back(rvbench::ConnectPlain(plainPath));

  auto const ours = [&] { Request(*session); };
  auto const floor = [&] { rvbench::PlainRound(plain[0], kAgentRequestBytes, kAgentResponseBytes); };
  // The warm-up timings are discarded.
  rvbench::MicrosPerRound(1000, ours);  // connects and warms up
  rvbench::MicrosPerRound(1000, floor);
  std::vector<double> oursTimes, floorTimes;
  // Ours and the floor are measured alternately in every round, so drift in machine load affects
  // both sides alike.
  for (int round = 0; round < kRounds; ++round) {
    oursTimes.push_back(rvbench::MicrosPerRound(kOneCallerRequests, ours));
    floorTimes.push_back(rvbench::MicrosPerRound(kOneCallerRequests, floor));
  }
  rvbench::PrintRow("agent request through the persistent pool, 1 caller", "us", rvbench::Median(oursTimes),
                    rvbench::Median(floorTimes), "<= 2");

  // All eight threads share the one session, while the floor indexes each thread's own connection
  // by its caller number.
  auto const oursShared = [&](int) { Request(*session); };
  auto const floorPairs = [&](int caller) {
    rvbench::PlainRound(plain[caller], kAgentRequestBytes, kAgentResponseBytes);
  };
  Throughput(oursShared);  // grows the pool to its eight connections
  std::vector<double> oursRates, floorRates;
  for (int round = 0; round < kRounds; ++round) {
    oursRates.push_back(Throughput(oursShared));
    floorRates.push_back(Throughput(floorPairs));
  }
  rvbench::PrintRow("agent requests, 8 callers on one pool vs 8 plain pairs", "req/s", rvbench::Median(oursRates),
                    rvbench::Median(floorRates), ">= 0.5");

  // Where the time goes: each side of ours against a plain peer, beside the plain pair.
  std::unique_ptr<RvClientSession> toPlain(ravlo::ipc::CreatePersistentClientSession());
  // Our client pool talks to the plain server, isolating the client side's cost.
  toPlain->Open("local:" + plainPath, ConnSettings(1));
  // A plain client talks to our server pool, isolating the server side's cost.
  int const toOurs = rvbench::ConnectPlain(agentPath);
  auto const plainToOurs = [&] { rvbench::PlainRound(toOurs, kAgentRequestBytes, kAgentResponseBytes, kAgentRequest); };
  // This call and the next only warm up both paths; their results are discarded.
  OneCaller(*toPlain);
  rvbench::MicrosPerRound(1000, plainToOurs);
  std::vector<double> clientSide, serverSide, pairs;
  for (int round = 0; round < kRounds; ++round) {
    clientSide.push_back(OneCaller(*toPlain));
    serverSide.push_back(rvbench::MicrosPerRound(kOneCallerRequests, plainToOurs));
    // The plain pair is measured again in the same loop, so both breakdown rows compare against
    // the same baseline.
    pairs.push_back(rvbench::MicrosPerRound(kOneCallerRequests, floor));
  }
  rvbench::PrintRow("  of which: our client pool against a plain agent", "us", rvbench::Median(clientSide),
                    rvbench::Median(pairs), "-");
  rvbench::PrintRow("  of which: a plain client against our server pool", "us", rvbench::Median(serverSide),
                    rvbench::Median(pairs), "-");
  // The sessions are released before the plain descriptors are closed.
  toPlain.reset();
  ::close(toOurs);
  session.reset();
  for (int fd : plain) ::close(fd);
}
