/*
 * Stands in for the agent in tests: eight server protocols are registered on one server session,
 * and each handler logs its request as a line and answers from values the test has set. Three
 * threads poll the session in 100 ms slices until the destructor sets stopping_. One mutex guards
 * the answers, the log and the connection numbers. The condition variable changed_ wakes
 * wait_requests on every logged line, and it wakes a stalled status handler on release or stop.
 */
#include "zulan/tests/agent_double.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"
#include "ipc/rv_pool_persistent/RvPersistentServerPoolManager.h"

#include <sstream>
#include <stdexcept>

namespace zu_test {

using boost::tuples::get;
using namespace ravlo::kelpd;

namespace {

// Shared prefix of most logged lines: app 5, name "zu" and pid 42 give "5 zu pid=42".
std::string head(std::uint32_t app, const std::string& name, std::uint32_t pid) {
  return std::to_string(app) + " " + name + " pid=" + std::to_string(pid);
}

}  // namespace

agent_double_t::agent_double_t(const std::string& address)
    : config_server_([this](const RvConfigServer::Request& r) {
        // log takes the mutex itself, so each handler logs before it locks to read its answer;
        // locking first would deadlock on the non-recursive mutex.
        log(get<0>(r), "config " + head(get<1>(r), get<2>(r), get<3>(r)) +
                           " flag=" + (get<4>(r) ? "1" : "0"));
        std::lock_guard<std::mutex> lock(mutex_);
        return RvConfigServer::Answer(true, config_);
      }),
      store_server_([this](const RvConfigStoreServer::Request& r) {
        std::string values;
        for (const auto& kv : get<5>(r)) values += " " + kv.first + "=" + kv.second;
        log(get<0>(r), "store " + head(get<1>(r), get<2>(r), get<3>(r)) + values);
        return true;
      }),
      rights_server_([this](const RvRightsServer::Request& r) {
        std::string ids;
        for (std::uint32_t id : get<5>(r)) ids += " " + std::to_string(id);
        log(get<0>(r), "rights " + head(get<1>(r), get<2>(r), get<3>(r)) + ids);
        std::lock_guard<std::mutex> lock(mutex_);
        return RvRightsServer::Answer(true, rights_);
      }),
      status_server_([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        requests_.push_back("status");
        changed_.notify_all();
        // The wait releases the mutex while blocked, so setters and requests() still run.
        // stopping_ also ends the wait, so the destructor's join cannot hang on a stalled handler.
        changed_.wait(lock, [this] { return !stalled_ || stopping_; });
        return RvAgentStatusServer::Answer(status_, code_);
      }),
      subscribe_server_([this](const RvSubscribeServer::Request& r) {
        log(get<0>(r), "subscribe " + head(get<1>(r), get<2>(r), get<3>(r)) + " " + get<5>(r));
        return true;
      }),
      iam_server_([this](const RvIAmServer::Request& r) {
        log(get<0>(r), "i_am " + head(get<1>(r), get<2>(r), get<3>(r)) + " " + get<4>(r) + "|" +
                           get<5>(r));
        return true;
      }),
      virstat_ex_server_([this](const RvVirstatExServer::Request& r) {
        std::ostringstream line;
        line << "virstat_ex";
        for (const ObjectInfoEx& o : get<1>(r))
          line << " " << o.objectname << "|" << o.object_type << "|" << o.username << "|"
               << o.infection_name << "|" << o.infection_type << "|" << o.treatment;
        log(get<0>(r), line.str());
      }),
      globalstat_server_([this](const RvGlobalstatServer::Request& r) {
        std::ostringstream line;
        line << "globalstat";
        for (const StatInfo& s : get<1>(r)) line << " " << s.id << ":" << s.count;
        log(get<0>(r), line.str());
        return true;
      }) {
  ravlo::ipc::RvPersistentServerPoolManager* pool = new ravlo::ipc::RvPersistentServerPoolManager(
      *ravlo::patterns::RvSingleton<ravlo::ipc::RvIpcFactory>::instance());
  session_.reset(new ravlo::ipc::RvServerSession(pool));
  // All protocols are registered before Open. A refusal or a failure to listen throws from the
  // constructor before any thread starts, so there is nothing to join.
  for (ravlo::ipc::RvServerProtocol* protocol : std::vector<ravlo::ipc::RvServerProtocol*>{
           &config_server_, &store_server_, &rights_server_, &status_server_, &subscribe_server_,
           &iam_server_, &virstat_ex_server_, &globalstat_server_}) {
    if (!session_->Register(protocol)) throw std::runtime_error("agent double: register refused");
  }
  if (!session_->Open(address, ravlo::ipc::ConnSettings(0)))
    throw std::runtime_error("agent double: cannot listen on " + address);
  // With three threads, a status answer held by stall_status occupies one thread while the other
  // two go on serving.
  for (int i = 0; i < 3; ++i) threads_.emplace_back([this] { serve(); });
}

agent_double_t::~agent_double_t() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stopping_ is set under the mutex so that a status handler between its predicate check and
    // its wait cannot miss the notify that follows.
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // The session is dropped only after every thread has joined, since serve uses it.
  session_.reset();
}

void agent_double_t::serve() {
  // stopping_ is atomic and read without the mutex. Each Execute returns by its 100 ms deadline,
  // so a thread sees the stop within about one slice.
  while (!stopping_) {
    try {
      session_->Execute(nullptr, ravlo::base::RvDeadline(
                                     ravlo::base::RvTimeout(100, ravlo::base::RvTimeout::MILLISECONDS)));
    } catch (const std::exception&) {
      // An idle slice, a client gone, or the session closing: serve on.
    }
  }
}

void agent_double_t::log(int fd, const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = connections_.find(fd);
  // A descriptor seen for the first time gets a number from the map's size and keeps it on later
  // lines.
  const int number =
      found != connections_.end() ? found->second
                                  : (connections_[fd] = static_cast<int>(connections_.size()));
  requests_.push_back("c" + std::to_string(number) + " " + line);
  changed_.notify_all();
}

void agent_double_t::set_status(std::uint32_t status, std::uint32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
  code_ = code;
}

void agent_double_t::set_rights(const std::map<std::uint32_t, bool>& rights) {
  std::lock_guard<std::mutex> lock(mutex_);
  rights_ = rights;
}

void agent_double_t::set_config(const std::map<std::string, std::string>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = values;
}

void agent_double_t::stall_status() {
  std::lock_guard<std::mutex> lock(mutex_);
  stalled_ = true;
}

void agent_double_t::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stalled_ = false;
  }
  changed_.notify_all();
}

std::vector<std::string> agent_double_t::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller reads it after the lock is gone.
  return requests_;
}

bool agent_double_t::wait_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Woken by each logged line. Returns the predicate's last value: true once count lines exist,
  // false if limit passed first.
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

}  // namespace zu_test
