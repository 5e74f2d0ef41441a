/*
 * Runs a one-client XSMP server on its own thread. The constructor sets up libSM with new_client,
 * opens the ICE listeners and starts run. run polls a wake pipe, the listeners and the open
 * connections. Work posted by save_yourself, die and drop runs on that thread, and so do the libSM
 * callbacks triggered by IceProcessMessages. Callbacks store what the client sends in state_t
 * through record, under the object's mutex. record also bumps a generation counter, which wait
 * watches. The accessors return copies taken under the same mutex.
 */
#include "zulan/tests/session_manager_double.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zu_test {

// The fields above the "Under *lock" line are touched only by the double's thread, so they take no
// lock. lock and changed point at the owner's mutex_ and changed_, which the constructor wires
// before any callback can run.
struct session_manager_double_t::state_t {
  std::mutex* lock = nullptr;
  std::condition_variable* changed = nullptr;
  // The double's thread alone.
  int listen_count = 0;
  IceListenObj* listeners = nullptr;
  std::vector<IceConn> connections;
  SmsConn client = nullptr;
  bool refused_once = false;
  // Under *lock.
  std::vector<std::string> offered;
  std::string id;
  std::map<std::string, property_t> properties;
  std::vector<bool> saves;
  bool closed = false;
  // Counts every record call, so wait can tell that something changed even when the values it
  // checks look the same.
  unsigned long generation = 0;

  // Applies the change and bumps generation under the lock, then notifies after releasing it, so
  // woken waiters do not block straight away on the mutex.
  template <class F>
  void record(F&& change) {
    {
      std::lock_guard<std::mutex> hold(*lock);
      change();
      ++generation;
    }
    changed->notify_all();
  }
};

namespace {

typedef session_manager_double_t::state_t state_t;

// Clients come from this machine only, and the double keeps no authentication data.
Bool accept_any_host(char*) { return True; }

Status register_client(SmsConn connection, SmPointer data, char* previous_id) {
  state_t* s = static_cast<state_t*>(data);
  // A null previous id is recorded as "", so offered_ids keeps one entry per registration attempt.
  std::string const previous = previous_id != nullptr ? previous_id : "";
  std::free(previous_id);
  s->record([&] { s->offered.push_back(previous); });
  // An id this manager never handed out is refused; the client then registers anew.
  if (!previous.empty() && !s->refused_once) {
    s->refused_once = true;
    return 0;
  }
  char* id = SmsGenerateClientID(connection);
  // Returning 0 without a reply refuses the registration.
  if (id == nullptr) return 0;
  std::string const text = id;
  SmsRegisterClientReply(connection, id);
  std::free(id);
  // client is touched only on this thread, so it is set outside record.
  s->client = connection;
  s->record([&] { s->id = text; });
  return 1;
}

// These handlers ignore their requests, but binding them lets new_client advertise every callback
// in its mask.
void interact_request(SmsConn, SmPointer, int) {}
void interact_done(SmsConn, SmPointer, Bool) {}
void save_yourself_request(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void save_yourself_phase2_request(SmsConn, SmPointer) {}

void save_yourself_done(SmsConn, SmPointer data, Bool success) {
  state_t* s = static_cast<state_t*>(data);
  s->record([&] { s->saves.push_back(success != False); });
}

// The ICE connection is fetched before SmsCleanUp releases the SmsConn. It is then removed from
// connections so that run's check skips it. Shutdown negotiation is turned off so the close takes
// effect at once.
void close_connection(SmsConn connection, SmPointer data, int count, char** reasons) {
  state_t* s = static_cast<state_t*>(data);
  SmFreeReasons(count, reasons);
  IceConn ice = SmsGetIceConnection(connection);
  SmsCleanUp(connection);
  if (s->client == connection) s->client = nullptr;
  s->connections.erase(std::remove(s->connections.begin(), s->connections.end(), ice), s->connections.end());
  IceSetShutdownNegotiation(ice, False);
  IceCloseConnection(ice);
  s->record([&] { s->closed = true; });
}

void set_properties(SmsConn, SmPointer data, int count, SmProp** properties) {
  state_t* s = static_cast<state_t*>(data);
  for (int i = 0; i < count; ++i) {
    SmProp* p = properties[i];
    session_manager_double_t::property_t value;
    value.type = p->type;
    for (int v = 0; v < p->num_vals; ++v)
      value.values.emplace_back(static_cast<const char*>(p->vals[v].value), std::size_t(p->vals[v].length));
    std::string const name = p->name;
    // Each property is recorded on its own, so a waiter may see a partly applied set.
    s->record([&] { s->properties[name] = value; });
    SmFreeProperty(p);
  }
  std::free(properties);
}

// Deletions are not applied to properties; the names are only freed.
void delete_properties(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

// Answers every request with an empty property list.
void get_properties(SmsConn connection, SmPointer) { SmsReturnProperties(connection, 0, nullptr); }

template <class Slot, class Callback>
void bind_callback(Slot& slot, Callback callback, SmPointer data) {
  slot.callback = callback;
  slot.manager_data = data;
}

// The struct is zeroed first so that no slot keeps stray bytes. Every client gets the same state
// pointer, so a later registration replaces client.
Status new_client(SmsConn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**) {
  std::memset(callbacks, 0, sizeof *callbacks);
  bind_callback(callbacks->register_client, &register_client, data);
  bind_callback(callbacks->interact_request, &interact_request, data);
  bind_callback(callbacks->interact_done, &interact_done, data);
  bind_callback(callbacks->save_yourself_request, &save_yourself_request, data);
  bind_callback(callbacks->save_yourself_phase2_request, &save_yourself_phase2_request, data);
  bind_callback(callbacks->save_yourself_done, &save_yourself_done, data);
  bind_callback(callbacks->close_connection, &close_connection, data);
  bind_callback(callbacks->set_properties, &set_properties, data);
  bind_callback(callbacks->delete_properties, &delete_properties, data);
  bind_callback(callbacks->get_properties, &get_properties, data);
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  return 1;
}

}  // namespace

session_manager_double_t::session_manager_double_t() : state_(new state_t) {
  // These must be set before SmsInitialize, which takes state_ as the data passed to every
  // callback.
  state_->lock = &mutex_;
  state_->changed = &changed_;
  char error[256] = {};
  if (!SmsInitialize("ravlo-test", "1.0", &new_client, state_, &accept_any_host, sizeof error, error))
    throw std::runtime_error(std::string("session manager double: ") + error);
  if (!IceListenForConnections(&state_->listen_count, &state_->listeners, sizeof error, error))
    throw std::runtime_error(std::string("session manager double: ") + error);
  for (int i = 0; i < state_->listen_count; ++i) IceSetHostBasedAuthProc(state_->listeners[i], &accept_any_host);
  char* ids = IceComposeNetworkIdList(state_->listen_count, state_->listeners);
  // Holds the listeners' network ids, or "" when none are composed.
  address_ = ids != nullptr ? ids : "";
  std::free(ids);
  // The pipe must exist before the thread starts, because run polls wake_[0] from its first pass.
  if (::pipe(wake_) != 0) throw std::runtime_error("session manager double: pipe");
  thread_ = std::thread([this] { run(); });
}

session_manager_double_t::~session_manager_double_t() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // run reads stopping_ only after the pipe wakes it, so the byte below is what makes it return;
    // queued work is dropped.
    stopping_ = true;
  }
  char const byte = 0;
  if (::write(wake_[1], &byte, 1) < 0) {}
  thread_.join();
  // After join, no other thread touches libICE, so these closes are single-threaded.
  for (IceConn ice : state_->connections) {
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
  }
  IceFreeListenObjs(state_->listen_count, state_->listeners);
  ::close(wake_[0]);
  ::close(wake_[1]);
  delete state_;
}

// Each post writes one byte, and run drains up to 64 bytes per read. Bursts of posts still empty
// the whole queue in a single pass.
void session_manager_double_t::post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    queue_.push_back(std::move(work));
  }
  char const byte = 0;
  if (::write(wake_[1], &byte, 1) < 0) {}
}

void session_manager_double_t::save_yourself() {
  post([this] {
    // The client check happens when the work runs, not when it is posted. Before registration this
    // does nothing.
    if (state_->client != nullptr) SmsSaveYourself(state_->client, SmSaveLocal, False, SmInteractStyleNone, False);
  });
}

void session_manager_double_t::die() {
  post([this] {
    if (state_->client != nullptr) SmsDie(state_->client);
  });
}

// Tears down like close_connection but records no close, so the client sees only a broken
// connection.
void session_manager_double_t::drop() {
  post([this] {
    if (state_->client == nullptr) return;
    IceConn ice = SmsGetIceConnection(state_->client);
    SmsCleanUp(state_->client);
    state_->client = nullptr;
    state_->connections.erase(std::remove(state_->connections.begin(), state_->connections.end(), ice),
                              state_->connections.end());
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
  });
}

void session_manager_double_t::run() {
  for (;;) {
    // The poll list is rebuilt each pass as fd 0 = wake pipe, then one entry per listener, then
    // each connection in the snapshot. The snapshot keeps indexes aligned while accept and close
    // change state_->connections.
    std::vector<pollfd> fds;
    fds.push_back({wake_[0], POLLIN, 0});
    for (int i = 0; i < state_->listen_count; ++i)
      fds.push_back({IceGetListenConnectionNumber(state_->listeners[i]), POLLIN, 0});
    std::vector<IceConn> const connections = state_->connections;
    for (IceConn ice : connections) fds.push_back({IceConnectionNumber(ice), POLLIN, 0});
    // On a poll failure, such as an interrupted call, the pass simply starts again.
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;

    if (fds[0].revents != 0) {
      char bytes[64];
      if (::read(wake_[0], bytes, sizeof bytes) < 0) {}
      std::vector<std::function<void()>> work;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stopping_) return;
        // The queue is swapped out and run unlocked, because work may call record, which takes the
        // same mutex.
        work.swap(queue_);
      }
      for (auto& w : work) w();
    }
    for (int i = 0; i < state_->listen_count; ++i) {
      if (fds[1 + i].revents == 0) continue;
      IceAcceptStatus status;
      IceConn ice = IceAcceptConnection(state_->listeners[i], &status);
      if (ice != nullptr) state_->connections.push_back(ice);
    }
    for (std::size_t c = 0; c < connections.size(); ++c) {
      if (fds[1 + state_->listen_count + c].revents == 0) continue;
      IceConn ice = connections[c];
      // A connection closed by close_connection is no longer ours to read.
      if (std::find(state_->connections.begin(), state_->connections.end(), ice) == state_->connections.end()) continue;
      // This dispatches to the callbacks above, which may remove ice from connections.
      IceProcessMessagesStatus const status = IceProcessMessages(ice, nullptr, nullptr);
      // The peer went away without a CloseConnection, so the double closes the connection and
      // records it as closed.
      if (status == IceProcessMessagesIOError) {
        state_->connections.erase(std::find(state_->connections.begin(), state_->connections.end(), ice));
        IceSetShutdownNegotiation(ice, False);
        IceCloseConnection(ice);
        state_->record([&] { state_->closed = true; });
      }
    }
  }
}

// Each accessor returns a copy taken under the lock, so readers never see a half-applied record.
std::vector<std::string> session_manager_double_t::offered_ids() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return state_->offered;
}

std::string session_manager_double_t::client_id() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return state_->id;
}

std::map<std::string, session_manager_double_t::property_t> session_manager_double_t::properties() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return state_->properties;
}

std::vector<bool> session_manager_double_t::saves_done() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return state_->saves;
}

bool session_manager_double_t::closed() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return state_->closed;
}

bool session_manager_double_t::wait(const std::function<bool()>& condition, std::chrono::milliseconds limit) const {
  auto const end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    unsigned long seen;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // generation is read before the condition is checked, so a change between the check and
      // wait_until still wakes the loop.
      seen = state_->generation;
    }
    // The condition runs without the lock held, because it usually calls accessors that take
    // mutex_.
    if (condition()) return true;
    std::unique_lock<std::mutex> hold(mutex_);
    // On timeout, the condition is checked once more. A change that arrived at the deadline still
    // counts.
    if (!changed_.wait_until(hold, end, [&] { return state_->generation != seen; })) return condition();
  }
}

}  // namespace zu_test
