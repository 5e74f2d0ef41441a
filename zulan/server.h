#pragma once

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
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace dazuko {

// The command server on a local socket. Its constructor listens and serves until
// the listener fails: each accepted peer of the panel's own user (or root) gets a
// detached thread that answers its requests one after the other with the
// application's handler; any other peer is closed unanswered. The socket file
// stays behind when the process ends; the next server removes it as stale.
template <class Application>
class server_t {
 public:
  server_t(Application& application, const std::string& address, int backlog)
      : state_(std::make_shared<state_t>(application)) {
    try {
      listener_ = ravlo::patterns::RvSingleton<ravlo::ipc::RvIpcFactory>::instance()->CreateIPC(address,
                                                                                                  std::string());
      if (!listener_) throw std::logic_error("cannot create IPC for " + address + " - " + std::strerror(errno));
      // Peers are told apart by their credentials below, not by the file's mode.
      if (auto* unix_socket = dynamic_cast<ravlo::ipc::RvUnixSocket*>(listener_.get())) unix_socket->SetMode(0777);
      state_->running = true;
      log(zu::level_verbose, "listen socket " + address);
      while (state_->running) {
        boost::shared_ptr<ravlo::ipc::RvIPC> connection =
            listener_->Accept(backlog, ravlo::base::RvTimeout(ravlo::base::kTimeoutInfinite));
        if (!connection) throw std::logic_error("cannot listen on " + address + " - " + std::strerror(errno));
        if (!peer_allowed(connection->GetFileHandle())) {
          log(zu::level_info, "connection of another user refused");
          connection->Close();
          continue;
        }
        std::shared_ptr<state_t> state = state_;
        std::thread([state, connection] { accept_client(*state, connection); }).detach();
      }
    } catch (const std::exception& e) {
      log(zu::level_error, std::string("cannot create server: ") + e.what());
    }
  }

  server_t(const server_t&) = delete;
  server_t& operator=(const server_t&) = delete;

  // The peer's user must be ours or root; a peer whose credentials cannot be read
  // is refused.
  static bool peer_allowed(int descriptor) {
    struct ucred credentials;
    socklen_t size = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == getuid() || credentials.uid == 0;
  }

 private:
  // Shared with the connection threads, which may outlive a failed server.
  struct state_t {
    explicit state_t(Application& application) : application(application) {}
    std::atomic<bool> running{false};
    Application& application;
  };

  static void log(zu::level_t level, const std::string& text) {
    if (zu::log_admits(level)) zu::logger_t::default_logger_instance().log(level, text);
  }

  static void accept_client(state_t& state, boost::shared_ptr<ravlo::ipc::RvIPC> connection) {
    if (!connection) {
      log(zu::level_error, "cli is false");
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
    try {
      connection->Close();
    } catch (const std::exception&) {
    }
  }

  std::shared_ptr<state_t> state_;
  boost::shared_ptr<ravlo::ipc::RvIPC> listener_;
};

}  // namespace dazuko
