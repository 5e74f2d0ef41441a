/*
 * Wraps the agent double with handlers that log each request as one line and answer from values
 * the test sets. The handlers run on the double's three serving threads. One mutex guards the
 * answers, the log and the connection numbers, and one condition variable wakes both tests waiting
 * for requests and a status handler held by stall_status. The destructor lifts any hold before
 * destroying the double, so its threads can be joined.
 */
#include "test_support/recording_agent.h"

#include "test_support/agent_double.h"

#include <sstream>

namespace zu_test {

using boost::tuples::get;
using namespace ravlo::kelpd;

namespace {

// For example, head(7, "panel", 42) gives "7 panel pid=42".
std::string head(std::uint32_t app, const std::string& name, std::uint32_t pid) {
  return std::to_string(app) + " " + name + " pid=" + std::to_string(pid);
}

}  // namespace

recording_agent_t::recording_agent_t(const std::string& address) {
  agent_handlers_t handlers;
  // Each request's first field is passed to log as the connection's descriptor, which becomes the
  // c<N> prefix.
  handlers.config = [this](const RvConfigServer::Request& r) {
    log(get<0>(r), "config " + head(get<1>(r), get<2>(r), get<3>(r)) + " flag=" + (get<4>(r) ? "1" : "0"));
    // log takes and frees mutex_ itself, so the lock for the answer is taken only afterwards;
    // taking it twice on one thread would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    return RvConfigServer::Answer(true, config_);
  };
  handlers.store = [this](const RvConfigStoreServer::Request& r) {
    std::string values;
    for (const auto& kv : get<5>(r)) values += " " + kv.first + "=" + kv.second;
    log(get<0>(r), "store " + head(get<1>(r), get<2>(r), get<3>(r)) + values);
    return true;
  };
  handlers.rights = [this](const RvRightsServer::Request& r) {
    std::string ids;
    for (std::uint32_t id : get<5>(r)) ids += " " + std::to_string(id);
    log(get<0>(r), "rights " + head(get<1>(r), get<2>(r), get<3>(r)) + ids);
    std::lock_guard<std::mutex> lock(mutex_);
    return RvRightsServer::Answer(true, rights_);
  };
  handlers.status = [this] {
    std::unique_lock<std::mutex> lock(mutex_);
    requests_.push_back("status");
    changed_.notify_all();
    // The status line is logged and announced before the wait, so a test can see the request
    // arrive and then release it; stopping_ also frees it.
    changed_.wait(lock, [this] { return !stalled_ || stopping_; });
    return RvAgentStatusServer::Answer(status_, code_);
  };
  handlers.subscribe = [this](const RvSubscribeServer::Request& r) {
    log(get<0>(r), "subscribe " + head(get<1>(r), get<2>(r), get<3>(r)) + " " + get<5>(r));
    return true;
  };
  handlers.iam = [this](const RvIAmServer::Request& r) {
    log(get<0>(r), "i_am " + head(get<1>(r), get<2>(r), get<3>(r)) + " " + get<4>(r) + "|" + get<5>(r));
    return true;
  };
  handlers.virstat = [this](const RvVirstatServer::Request& r) {
    log(get<0>(r), "virstat " + get<1>(r) + " objects=" + std::to_string(get<2>(r).size()) +
                       " urls=" + std::to_string(get<3>(r).size()));
  };
  handlers.virstat_ex = [this](const RvVirstatExServer::Request& r) {
    std::ostringstream line;
    line << "virstat_ex";
    for (const ObjectInfoEx& o : get<1>(r))
      line << " " << o.objectname << "|" << o.object_type << "|" << o.username << "|" << o.infection_name << "|"
           << o.infection_type << "|" << o.treatment;
    log(get<0>(r), line.str());
  };
  handlers.globalstat = [this](const RvGlobalstatServer::Request& r) {
    std::ostringstream line;
    line << "globalstat";
    for (const StatInfo& s : get<1>(r)) line << " " << s.id << ":" << s.count;
    log(get<0>(r), line.str());
    return true;
  };
  // Three threads keep other requests served while one thread is held by a stalled status request.
  agent_.reset(new agent_double_t(address, handlers, 3));
}

recording_agent_t::~recording_agent_t() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting the flag under the lock means a held status handler cannot miss it between its check
    // and its wait.
    stopping_ = true;
  }
  // A held status request returns first, or its serving thread would never be joined.
  changed_.notify_all();
  // Destroying the double stops its serving threads and closes the session.
  agent_.reset();
}

void recording_agent_t::log(int fd, const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = connections_.find(fd);
  // Under C++17 the right side of = is evaluated first, so the size is read before operator[]
  // inserts the key. The first descriptor seen therefore gets 0 and the next gets 1. A descriptor
  // number reused later keeps its old connection number.
  const int number =
      found != connections_.end() ? found->second : (connections_[fd] = static_cast<int>(connections_.size()));
  requests_.push_back("c" + std::to_string(number) + " " + line);
  changed_.notify_all();
}

void recording_agent_t::set_status(std::uint32_t status, std::uint32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
  code_ = code;
}

void recording_agent_t::set_rights(const std::map<std::uint32_t, bool>& rights) {
  std::lock_guard<std::mutex> lock(mutex_);
  rights_ = rights;
}

void recording_agent_t::set_config(const std::map<std::string, std::string>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = values;
}

// This holds both status requests already waiting and any that arrive before release.
void recording_agent_t::stall_status() {
  std::lock_guard<std::mutex> lock(mutex_);
  stalled_ = true;
}

void recording_agent_t::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stalled_ = false;
  }
  // Notifying after the unlock wakes every held status handler, and each one rechecks the flag.
  changed_.notify_all();
}

std::vector<std::string> recording_agent_t::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Status lines count too; the result is false if `count` is not reached within `limit`.
bool recording_agent_t::wait_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

}  // namespace zu_test
