/*
 * Runs a test agent: a server session over a persistent server pool with nine daemon servers,
 * served by worker threads. The constructor copies the handlers into the servers, registers them,
 * opens the address and only then starts the threads. Each thread runs Execute in 100 ms slices
 * until Stop sets the flag; Stop then joins the threads and destroys the session, which owns the
 * pool. Gate holds callers until Open.
 */
#include "ipc/tests/AgentServer.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"
#include "ipc/rv_pool_persistent/RvPersistentServerPoolManager.h"

#include <chrono>
#include <stdexcept>

namespace ravlo {
namespace ipc {
namespace test {

using namespace kelpd;
using base::RvDeadline;
using base::RvTimeout;

// Default handlers: the config handler answers with one pair, "k" to "v"; the others accept or
// answer fixed values.
AgentHandlers::AgentHandlers()
    : config([](RvConfigServer::Request const&) { return RvConfigServer::Answer(true, {{"k", "v"}}); }),
      store([](RvConfigStoreServer::Request const&) { return true; }),
      rights([](RvRightsServer::Request const&) { return RvRightsServer::Answer(true, {}); }),
      status([] { return RvAgentStatusServer::Answer(1, 0); }),
      subscribe([](RvSubscribeServer::Request const&) { return true; }),
      iam([](RvIAmServer::Request const&) { return true; }),
      virstat([](RvVirstatServer::Request const&) {}),
      virstatEx([](RvVirstatExServer::Request const&) {}),
      globalstat([](RvGlobalstatServer::Request const&) { return true; }) {}

// pool_ is declared before session_, so the pool exists before the session takes it over.
AgentServer::AgentServer(std::string const& address, AgentHandlers const& handlers, int threads,
                         ConnSettings const& settings)
    : config_(handlers.config),
      store_(handlers.store),
      rights_(handlers.rights),
      status_(handlers.status),
      subscribe_(handlers.subscribe),
      iam_(handlers.iam),
      virstat_(handlers.virstat),
      virstatEx_(handlers.virstatEx),
      globalstat_(handlers.globalstat),
      pool_(new RvPersistentServerPoolManager(*patterns::RvSingleton<RvIpcFactory>::instance())),
      session_(new RvServerSession(pool_)) {
  // A refused registration throws before Open, so no serving thread is ever started.
  for (RvServerProtocol* protocol : std::vector<RvServerProtocol*>{
           &config_, &store_, &rights_, &status_, &subscribe_, &iam_, &virstat_, &virstatEx_, &globalstat_}) {
    if (!session_->Register(protocol)) throw std::runtime_error("register refused");
  }
  session_->Open(address, settings);
  // The threads start last, after every member they use is ready.
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

// Joins the threads before the members they use are destroyed.
AgentServer::~AgentServer() { Stop(); }

void AgentServer::Serve() {
  // The flag is only checked between slices, so Stop waits up to about one 100 ms slice per
  // thread.
  while (!stopping_) {
    try {
      session_->Execute(nullptr, RvDeadline(RvTimeout(100, RvTimeout::MILLISECONDS)));
    } catch (base::RvThreadCanceled const&) {
      // A slice without a request, or the session closing.
    } catch (std::exception const& e) {
      // Several threads can fail at once, so the list is guarded.
      std::lock_guard<std::mutex> lock(failures_mutex_);
      failures_.push_back(e.what());
    }
  }
}

void AgentServer::Stop() {
  // A null session means Stop already ran, so a second call, such as the destructor's after an
  // explicit Stop, does nothing.
  if (!session_) return;
  stopping_ = true;
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  // Destroys the session, and the pool with it, only after no thread can use them.
  session_.reset();
}

std::vector<std::string> AgentServer::Failures() {
  std::lock_guard<std::mutex> lock(failures_mutex_);
  // Returns a copy taken under the lock.
  return failures_;
}

void Gate::Pass() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts the caller and wakes WaitForWaiting, which shares the same condition variable, before
  // blocking until Open.
  ++waiting_;
  cond_.notify_all();
  cond_.wait(lock, [this] { return open_; });
}

bool Gate::WaitForWaiting(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Gives up after five seconds, so a caller that never arrives fails the test instead of hanging
  // it.
  return cond_.wait_for(lock, std::chrono::seconds(5), [&] { return waiting_ >= count; });
}

void Gate::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The gate stays open, and later callers of Pass go straight through.
  open_ = true;
  cond_.notify_all();
}

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
