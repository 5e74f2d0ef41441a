#include "zulan/zu_singer.h"

#include "base/RvException.h"
#include "common/conf_opt_value.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_message.h"
#include "common/zu_mutex.h"
#include "common/zu_sync.h"
#include "common/zu_translate.h"
#include "common/zu_utils.h"
#include "ipc/RvIPC.h"
#include "zulan/zu_main.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"

#include <libintl.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace zu {

namespace {

pthread_mutex_t server_singer_mutex = PTHREAD_MUTEX_INITIALIZER;
// Serialises scan requests: a second start's paths go to one scan at a time.
mutex_wrapper_t sync_server_singer(server_singer_mutex);

void queue(const boost::function<void()>& work) { zu_sync_t(work, 0); }

typedef void (zu_singer_t::*command_t)();

// Refusals are logged at a level the default threshold shows, once per spell: a peer that
// floods bad requests must not flood the log, and a refusal must not pass unseen. A request
// carried out ends the spells of both kinds.
std::atomic<bool> refusing_frames{false};
std::atomic<bool> refusing_requests{false};

// Read before the request: a frame refused closes the connection, and its credentials with it.
std::string peer_of(const boost::shared_ptr<ravlo::ipc::RvIPC>& connection) {
  struct ucred credentials;
  socklen_t size = sizeof credentials;
  if (connection && getsockopt(connection->GetFileHandle(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
    return "peer uid " + std::to_string(credentials.uid);
  return "peer uid unknown";
}

void log_refusal(std::atomic<bool>& spell, const char* what, const std::string& peer, const char* reason) {
  if (!spell.exchange(true)) log_at(level_alert, std::string(what) + " refused (" + peer + "): " + reason);
}

}  // namespace

zu_singer_t::zu_singer_t(zu_main_t& application, const boost::shared_ptr<ravlo::ipc::RvIPC>& connection)
    : singer_t(connection), application_(application) {}

void zu_singer_t::exec() {
  // The third column marks the commands whose hand-overs carry a result that the
  // reply acknowledges: quit still delivers them.
  static const struct {
    const char* name;
    command_t member;
    bool acknowledged;
  } commands[] = {
      {"change_status", &zu_singer_t::change_status, false},
      {"hello_world", &zu_singer_t::hello_world, false},
      {"message", &zu_singer_t::message, true},
      {"notify", &zu_singer_t::notify, false},
      {"notify_noncurable", &zu_singer_t::notify_noncurable, false},
      {"guard_status_changed", &zu_singer_t::guard_status_changed, false},
      {"file_report", &zu_singer_t::file_report, true},
      {"show", &zu_singer_t::show, false},
      {"scan", &zu_singer_t::scan, false},
      {"release", &zu_singer_t::release, false},
  };
  const std::string peer = peer_of(connection_);
  bool reading = true;
  try {
    prepare();
    reading = false;
    if (object_ != "zu_main") throw zu_error_t("", gettext("the process does not support this type of commands"));
    if (command_.empty()) return;
    for (const auto& entry : commands) {
      if (command_ == entry.name) {
        std::optional<zu_sync_t::acknowledged_scope_t> acknowledged;
        if (entry.acknowledged) acknowledged.emplace();
        (this->*entry.member)();
        refusing_frames = false;
        refusing_requests = false;
        return;
      }
    }
    throw zu_error_t("", gettext("unknown command: ") + command_);
  } catch (const close_connection_exception&) {
    throw;
  } catch (const std::exception& e) {
    // While reading, the library's errors are a peer that went away; the framing's own are a
    // frame it would not take (a bad count, a request that did not arrive in time), and a
    // bad version is a refused request, like any failure of the command itself. A failed
    // reply is the peer's doing.
    const bool transport = dynamic_cast<const ravlo::base::RvException*>(&e) != nullptr;
    if (reading && !transport && dynamic_cast<const zu_error_t*>(&e) == nullptr)
      log_refusal(refusing_frames, "command frame", peer, e.what());
    else if (!replying_ && !(reading && transport))
      log_refusal(refusing_requests, "command request", peer, e.what());
    log_at(level_debug, e.what());
    error(e.what());
    throw;
  }
}

void zu_singer_t::success(const std::string& text) {
  replying_ = true;
  singer_t::success(text);
}

void zu_singer_t::change_status() { success(""); }

void zu_singer_t::hello_world() {
  log_at(level_message, "Hello, World!");
  success("Hello, World!");
}

void zu_singer_t::message() {
  zu_message_t entry;
  entry.load_archive(arguments_);
  const std::string text = entry.str(translate_t());
  application_.journal().write(entry.source, notify::important_message, text);
  success("");
}

void zu_singer_t::notify() {
  zu_main_t* application = &application_;
  const std::string text = arguments_;
  queue([application, text] { application->alerts().show_threat(text); });
  success("");
}

void zu_singer_t::notify_noncurable() {
  arguments_ = "noncurable " + arguments_;
  notify();
}

void zu_singer_t::guard_status_changed() {
  success("");
  // The monitor reports the change before it has settled.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  queue([] { zu_panel()->update(); });
}

void zu_singer_t::file_report() {
  zu_main_t* application = &application_;
  const std::string archive = arguments_;
  queue([application, archive] { application->results().add_report(archive); });
  success("");
}

void zu_singer_t::show() {
  zu_main_t* application = &application_;
  queue([application] { application->present(); });
  success("");
}

void zu_singer_t::scan() {
  if (!arguments_.empty()) {
    zu_main_t* application = &application_;
    const std::string list = arguments_;
    // Only the queueing is serialised, not the reply: a client that never reads its
    // reply must not keep the others' scans waiting.
    mutex_block_t lock(sync_server_singer, "sync_server_singer", __FILE__, __LINE__);
    queue([application, list] {
      std::vector<std::string> items;
      for (const std::string& item : conf_opt_value_t::get_vector_from_string(list)) {
        // A blank or empty item names no path; the scanner would only fail on it.
        std::string path = encode_uri(item);
        if (!path.empty()) items.push_back(path);
      }
      application->scanner().add_to_current_scan(items);
    });
  }
  success("");
}

void zu_singer_t::release() {
  std::istringstream in(arguments_);
  int id = 0;
  if (in >> id) {
    zu_main_t* application = &application_;
    queue([application, id] { application->alerts().release_threat(id); });
  }
  success("");
}

}  // namespace zu

namespace dazuko {

template <>
std::unique_ptr<virtual_singer_t> virtual_singer_t::get_singer<zu::zu_main_t>(
    zu::zu_main_t& application, const boost::shared_ptr<ravlo::ipc::RvIPC>& connection) {
  return std::unique_ptr<virtual_singer_t>(new zu::zu_singer_t(application, connection));
}

}  // namespace dazuko
