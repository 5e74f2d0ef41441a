#pragma once

#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "common/zu_log.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"
#include "ipc/RvUnixSocket.h"
#include "zulan/singer.h"

#include <boost/shared_ptr.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace dazuko {

// The command server on a local socket. Its constructor listens and serves until
// the listener fails: each accepted peer of the panel's own user (or root) gets a
// detached thread that answers its requests one after the other with the
// application's handler; any other peer is closed unanswered. The socket file
// stays behind when the process ends; the next server removes it as stale.
//
// The server outlives hard times: a process short of descriptors or memory pauses
// and accepts again; at most max_connections are served at once, and a connection
// beyond them, or one whose thread cannot start, is closed at once. A flood of
// refused connections is logged once per spell, not once per connection.
template <class Application>
class server_t {
public:
  // The file monitor and a second start hold a connection each for a moment; the
  // cap only keeps a flood from using up the process's threads and descriptors.
  static constexpr int max_connections = 256;
  // The wait before accepting again when the process is out of descriptors or memory.
  static constexpr int resource_pause_ms = 200;

  server_t(Application& application, const std::string& address, int backlog)
      : state_(std::make_shared<state_t>(application)) {
    try {
      listener_ = ravlo::patterns::RvSingleton<ravlo::ipc::RvIpcFactory>::instance()->CreateIPC(address, std::string());
      if (!listener_) throw std::logic_error("cannot create IPC for " + address + " - " + std::strerror(errno));
      // Peers are told apart by their credentials below, not by the file's mode.
      if (auto* unix_socket = dynamic_cast<ravlo::ipc::RvUnixSocket*>(listener_.get())) unix_socket->SetMode(0777);
      state_->running = true;
      zu::log_at(zu::level_verbose, "listen socket " + address);
      bool short_of_resources = false;
      while (state_->running) {
        boost::shared_ptr<ravlo::ipc::RvIPC> connection;
        try {
          connection = listener_->Accept(backlog, ravlo::base::RvTimeout(ravlo::base::kTimeoutInfinite));
        } catch (const ravlo::base::RvSystemError& e) {
          if (!is_resource_error(e.ErrorCode())) throw;
          pause_for_resources(short_of_resources, e.what());
          continue;
        } catch (const std::bad_alloc& e) {
          pause_for_resources(short_of_resources, e.what());
          continue;
        }
        if (!connection) throw std::logic_error("cannot listen on " + address + " - " + std::strerror(errno));
        short_of_resources = false;
        serve(connection);
      }
    } catch (const std::exception& e) {
      zu::log_at(zu::level_error, std::string("cannot create server: ") + e.what());
    }
  }

  server_t(const server_t&) = delete;
  server_t& operator=(const server_t&) = delete;

  // The peer's user id from the socket's credentials; false when they cannot be read.
  static bool peer_uid(int descriptor, uid_t& uid) {
    struct ucred credentials;
    socklen_t size = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    uid = credentials.uid;
    return true;
  }

  // The peer's user must be ours or root; a peer whose credentials cannot be read
  // is refused.
  static bool peer_allowed(int descriptor) {
    uid_t uid = 0;
    return peer_uid(descriptor, uid) && (uid == getuid() || uid == 0);
  }

private:
  // Shared with the connection threads, which may outlive a failed server.
  struct state_t {
    explicit state_t(Application& application) : application(application) {}
    std::atomic<bool> running{false};
    std::atomic<int> connections{0};  // open connections with a thread of their own
    Application& application;
  };

  // Ends a connection thread's share of the count, after its connection is closed.
  class counted_t {
  public:
    explicit counted_t(std::atomic<int>& count) : count_(count) {}
    ~counted_t() { --count_; }
    counted_t(const counted_t&) = delete;
    counted_t& operator=(const counted_t&) = delete;

  private:
    std::atomic<int>& count_;
  };

  static bool is_resource_error(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
  }

  // The listener stays open and the waiting connection stays queued; a moment later
  // a descriptor or some memory may be free again. Logged once per spell.
  static void pause_for_resources(bool& short_of_resources, const char* reason) {
    if (!short_of_resources)
      zu::log_at(zu::level_error, std::string("cannot accept a connection, trying again: ") + reason);
    short_of_resources = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(resource_pause_ms));
  }

  static void close(ravlo::ipc::RvIPC& connection) {
    try {
      connection.Close();
    } catch (const std::exception&) {}
  }

  // Logs the first refusal of a spell; the spell lasts until a connection is served.
  static void refuse(ravlo::ipc::RvIPC& connection, bool& refusing, zu::level_t level, const std::string& text) {
    if (!refusing) zu::log_at(level, text);
    refusing = true;
    close(connection);
  }

  void serve(const boost::shared_ptr<ravlo::ipc::RvIPC>& connection) {
    const int descriptor = connection->GetFileHandle();
    if (!peer_allowed(descriptor)) {
      // At a level the default threshold shows: someone else knocking is worth a line.
      uid_t uid = 0;
      const std::string peer = peer_uid(descriptor, uid) ? std::to_string(uid) : std::string("unknown");
      refuse(*connection, refusing_strangers_, zu::level_alert,
             "connection of another user refused (peer uid " + peer + ")");
      return;
    }
    // Only this thread adds to the count, so it cannot pass the cap.
    if (state_->connections.load() >= max_connections) {
      refuse(*connection, refusing_extra_, zu::level_error, "too many connections: one refused");
      return;
    }
    refusing_strangers_ = false;
    refusing_extra_ = false;
    ++state_->connections;
    try {
      std::shared_ptr<state_t> state = state_;
      std::thread([state, connection] { accept_client(*state, connection); }).detach();
    } catch (const std::exception& e) {
      --state_->connections;
      zu::log_at(zu::level_error, std::string("cannot serve a connection: ") + e.what());
      close(*connection);
    }
  }

  static void accept_client(state_t& state, boost::shared_ptr<ravlo::ipc::RvIPC> connection) {
    counted_t counted(state.connections);
    if (!connection) {
      zu::log_at(zu::level_error, "cli is false");
      return;
    }
    try {
      while (state.running) {
        std::unique_ptr<virtual_singer_t> singer =
            virtual_singer_t::get_singer<Application>(state.application, connection);
        singer->exec();
      }
    } catch (const std::exception&) {
      // The end of the session or a failed request (already answered and logged).
    }
    close(*connection);
  }

  std::shared_ptr<state_t> state_;
  boost::shared_ptr<ravlo::ipc::RvIPC> listener_;
  // Spells of refusals, seen only by the accepting thread.
  bool refusing_strangers_ = false;
  bool refusing_extra_ = false;
};

}  // namespace dazuko
