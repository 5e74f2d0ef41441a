#include "test_support/agent_double.h"

#include "base/RvTimeout.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvServerSession.h"
#include "ipc/RvSingleton.h"
#include "ipc/rv_pool_persistent/RvPersistentServerPoolManager.h"
#include "test_support/server_threads.h"

#include <stdexcept>

namespace zu_test {

using namespace ravlo::kelpd;

// With these defaults a test overrides only the messages it cares about, and every other request
// gets an accepted answer.
agent_handlers_t::agent_handlers_t()
    : config([](const RvConfigServer::Request&) {
        return RvConfigServer::Answer(true, {{"k", "v"}});
      }),
      store([](const RvConfigStoreServer::Request&) { return true; }),
      rights([](const RvRightsServer::Request&) { return RvRightsServer::Answer(true, {}); }),
      status([] { return RvAgentStatusServer::Answer(1, 0); }),
      subscribe([](const RvSubscribeServer::Request&) { return true; }),
      iam([](const RvIAmServer::Request&) { return true; }),
      virstat([](const RvVirstatServer::Request&) {}),
      virstat_ex([](const RvVirstatExServer::Request&) {}),
      globalstat([](const RvGlobalstatServer::Request&) { return true; }) {}

agent_double_t::agent_double_t(const std::string& address, const agent_handlers_t& handlers, int threads,
                               const ravlo::ipc::ConnSettings& settings)
    : config_(handlers.config),
      store_(handlers.store),
      rights_(handlers.rights),
      status_(handlers.status),
      subscribe_(handlers.subscribe),
      iam_(handlers.iam),
      virstat_(handlers.virstat),
      virstat_ex_(handlers.virstat_ex),
      globalstat_(handlers.globalstat),
      session_(new ravlo::ipc::RvServerSession(new ravlo::ipc::RvPersistentServerPoolManager(
          *ravlo::patterns::RvSingleton<ravlo::ipc::RvIpcFactory>::instance()))) {
  for (ravlo::ipc::RvServerProtocol* protocol : std::vector<ravlo::ipc::RvServerProtocol*>{
           &config_, &store_, &rights_, &status_, &subscribe_, &iam_, &virstat_, &virstat_ex_, &globalstat_}) {
    // A refused registration throws before anything listens, so no test runs against an agent that
    // lacks some servers.
    if (!session_->Register(protocol)) throw std::runtime_error("agent double: register refused");
  }
  // The slices bound the wait for a request. A request taken late in a slice still gets time
  // of its own to be read, and a peer that stops inside its request holds a thread no longer.
  session_->SetServerTimeout(ravlo::base::RvTimeout(1, ravlo::base::RvTimeout::SECONDS));
  if (!session_->Open(address, settings)) throw std::runtime_error("agent double: cannot listen on " + address);
  // The serving threads start only after the session is open on the address.
  threads_.reset(new server_threads_t(*session_, threads));
}

agent_double_t::~agent_double_t() { stop(); }

void agent_double_t::stop() {
  // A null session means stop already ran, so calling it explicitly and again from the destructor
  // is harmless.
  if (!session_) return;
  // The threads stop first, so none is still inside the session when it is destroyed.
  threads_->stop();
  session_.reset();
}

// threads_ is kept after stop, so failures can still be read once serving has ended.
std::vector<std::string> agent_double_t::failures() const { return threads_->failures(); }

}  // namespace zu_test
