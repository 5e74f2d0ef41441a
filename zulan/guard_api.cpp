/*
 * Every operation of the monitor's panel front-end passes through `guarded`, which skips it while
 * the API is disabled, catches whatever the inner `impl` throws, logs it at alert, keeps its text
 * in `error_` and returns a neutral value. The `impl` turns each operation into one request on a
 * fresh client connection, to the user's process (`conf_.socket`, object "task") or to the main
 * process (`conf_.main_socket`, object "main"), reading both addresses from the settings at call
 * time. Start, stop and restart fall back from one socket to the other and then to signals.
 * Signals go to the pid in the pid file, and only once /proc confirms that the pid runs the
 * monitor.
 */
#include "zulan/guard_api.h"

#include "common/guard_conf.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_sys_utils.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "zulan/client.h"

#include <libintl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace zu {

namespace {

const char kClientName[] = "RavloUnixZU";
// The name the kernel gives the monitor's processes; only such a process is signalled.
const char kMonitorProgram[] = "ravlo-marlix";

// The socket path of an address "local:<path>".
std::string socket_path(const std::string& address) {
  // The first six characters are dropped unchecked, so "local:/run/g.sock" gives "/run/g.sock" and
  // the bare "local:" gives an empty path.
  if (address.size() < 6) throw zu_error_t("", "invalid socket address '" + address + "'");
  return address.substr(6);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Whether `pid` is a live process of the file monitor. A pid file can be stale
// or written by anyone who can write the settings, so a signal goes only to a
// process that is the monitor.
bool is_monitor_process(int pid) {
  // A pid of 0 is what get_pid_not_ipc returns for an unreadable or out-of-range number, so no
  // signal is sent then.
  if (pid <= 0) return false;
  std::ifstream comm(("/proc/" + std::to_string(pid) + "/comm").c_str());
  std::string name;
  // A pid with no /proc entry fails the getline, so a dead or stale pid gives false.
  return std::getline(comm, name) && name == kMonitorProgram;
}

// zu_utils::kill for the monitor's process only: anything else fails with ESRCH
// and receives nothing.
int signal_monitor(int pid, int signal) {
  if (!is_monitor_process(pid)) {
    log_at(level_debug, zu_utils::format("pid %d is not a running %s, not signalled", pid, kMonitorProgram));
    // Callers see the refusal as an ordinary kill failure; restart reports this errno in its
    // exception.
    errno = ESRCH;
    return -1;
  }
  return zu_utils::kill(pid, signal);
}

}  // namespace

// Performs the requests and reports failures as exceptions.
class guard_api_t::impl {
public:
  explicit impl(guard_conf_t& conf) : conf_(conf) {}

  void set_hq_mode(bool on) { checked_task("set_hq_mode", on ? "1" : "0"); }

  void exclude(const std::string& path) { checked_task("exclude", path); }

  void clear_stats() { checked_task("clear_stats", ""); }

  // The reply is parsed word by word; a reply that parses to nothing gives all counters zero.
  statistics_t get_statistics() { return parse_statistics(checked_task("get_stat", "")); }

  void send_action(action_t action, unsigned id, bool all_files, bool act) {
    const std::string word = action_word(action);
    log_at(level_verbose, zu_utils::format("send action '%s'", word.c_str()));
    try {
      // The argument is the action word, the id and the two flags joined by single blanks, the
      // flags as zu_utils::to_str writes them.
      checked_task("file_action",
                   word + " " + std::to_string(id) + " " + zu_utils::to_str(all_files) + " " + zu_utils::to_str(act));
    } catch (const std::exception& e) {
      throw zu_error_t("", std::string(gettext("cannot send action - ")) + e.what());
    }
  }

  int get_status() {
    const std::string address = conf_.socket;
    // socket_path is outside the try, so a malformed address escapes to the facade, which returns
    // status_not_running.
    if (file_exists(socket_path(address))) {
      try {
        const std::pair<bool, std::string> reply = request(address, "task", "status", "");
        if (reply.first) {
          std::istringstream in(reply.second);
          int paused = 1;
          int value = 0;
          // Only a leading 0 or 1 counts: "0" gives running, while "1", "2", an empty reply or
          // text give paused. A failed reply or a thrown request falls through to the main-process
          // check.
          if (in >> value && (value == 0 || value == 1)) paused = value;
          return paused == 1 ? status_paused : status_running;
        }
      } catch (const std::exception& e) {
        log_at(level_debug, zu_utils::format(gettext("checking socket: %s %s"), address.c_str(), e.what()));
      }
    }
    return check_main() ? status_stopped : status_not_running;
  }

  // Returns the text of the failure, empty when the monitor started.
  std::string start() {
    std::string failure;
    try {
      const std::pair<bool, std::string> reply = request(conf_.main_socket, "main", "start_task", user_argument());
      if (reply.first) return std::string();
      failure = std::string(gettext("cannot start: ")) + reply.second;
    } catch (const std::exception& e) {
      failure = std::string(gettext("cannot start: ")) + e.what();
    }
    log_at(level_debug, "guard: start: 1: " + failure);
    try {
      // stop throws when the pid file cannot be opened, which is the usual case when the start
      // never got far.
      stop();
    } catch (const std::exception& e) {
      failure += std::string("; ") + e.what();
    }
    return failure;
  }

  void restart() {
    try {
      // Only an exception moves on to the next way; a reply reporting failure still counts as
      // done.
      request(conf_.socket, "task", "restart", "");
      return;
    } catch (const std::exception& e) {
      log_at(level_debug, std::string("guard: restart: 1: ") + e.what());
    }
    std::string second;
    try {
      request(conf_.main_socket, "main", "restart_task", user_argument());
      return;
    } catch (const std::exception& e) {
      second = e.what();
      log_at(level_debug, "guard: restart: 2: " + second);
    }
    // A missing pid file throws here, replacing the second failure's text in the exception.
    const int pid = get_pid_not_ipc();
    // The message carries the main process's failure text and the errno of the failed signal.
    if (signal_monitor(pid, SIGHUP) != 0)
      throw zu_error_t("", std::string(gettext("cannot restart: ")) + second, errno);
  }

private:
  // One request on a connection of its own. Construction failures (no socket
  // file, nobody listening) throw; a failed exchange comes back as (false, text).
  static std::pair<bool, std::string> request(const std::string& address, const std::string& object,
                                              const std::string& command, const std::string& arguments) {
    dazuko::client_t client(kClientName, address, 0);
    return client.send_command(object, command, arguments);
  }

  // A request to the user's process whose reply is its outcome: anything but
  // "success" is a failure with the monitor's message.
  std::string checked_task(const std::string& command, const std::string& arguments) {
    // The user's process answers every task command; a false first member becomes an exception
    // with the monitor's own text.
    const std::pair<bool, std::string> reply = request(conf_.socket, "task", command, arguments);
    if (!reply.first) throw zu_error_t("", reply.second);
    return reply.second;
  }

  bool check_main() {
    const std::string address = conf_.main_socket;
    // A missing socket file means no main process, without trying to connect; otherwise any
    // exchange that does not throw counts as alive, whatever it replies.
    if (!file_exists(socket_path(address))) return false;
    try {
      request(address, "main", "get_pid", "");
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  static std::string user_argument() { return "user:" + values::user(); }

  int get_pid_not_ipc() {
    const std::string path = conf_.pid_file;
    std::ifstream in(path.c_str());
    // errno is saved before logging, which could change it.
    if (!in) {
      const int error = errno;
      log_at(level_verbose, zu_utils::format("cannot get pid: %s - %s", path.c_str(), std::strerror(error)));
      throw zu_error_t("", gettext("Marlix Guard is not running"));
    }
    long pid = 0;
    // Text, zero, negatives and values above INT32_MAX all give 0; for example "abc" or
    // "4294967296" yields 0, which signal_monitor then refuses.
    if (!(in >> pid) || pid <= 0 || pid > INT32_MAX) return 0;
    return static_cast<int>(pid);
  }

  void stop() {
    // The pid is read before any request, so without a pid file stop throws and sends nothing.
    const int pid = get_pid_not_ipc();
    try {
      request(conf_.socket, "task", "stop", "");
      return;
    } catch (const std::exception& e) {
      log_at(level_debug, std::string("guard: stop: 1: ") + e.what());
      log_at(level_debug, "guard: stop: send SIGINT to " + std::to_string(pid));
    }
    // A stopped process must run again to act on SIGINT.
    signal_monitor(pid, SIGCONT);
    if (signal_monitor(pid, SIGINT) == 0) return;
    try {
      // Reached only when SIGINT was refused; a failure here is only logged, so stop throws only
      // from the pid file.
      request(conf_.main_socket, "main", "stop_task", user_argument());
    } catch (const std::exception& e) {
      log_at(level_debug, std::string("guard: stop: 2: ") + e.what());
    }
  }

  // Held by reference, so the settings object must outlive the API; reading it per request picks
  // up changed addresses at once.
  guard_conf_t& conf_;
};

guard_api_t::guard_api_t(guard_conf_t& conf) : api_t("Guard"), impl_(new impl(conf)) {}

guard_api_t::~guard_api_t() = default;

namespace {

// The facade's convention: no request while disabled, the error text cleared
// first (unless asked to keep it), and any failure logged and kept.
template <class R, class F>
R guarded(bool enabled, std::string& error, bool clear, R fallback, F&& operation) {
  // A disabled API leaves the previous error text untouched.
  if (!enabled) return fallback;
  if (clear) error.clear();
  try {
    return operation();
  } catch (const std::exception& e) {
    log_at(level_alert, e.what());
    error = e.what();
    return fallback;
  }
}

// Lets the operations that return nothing share guarded's return type.
struct nothing_t {};

}  // namespace

void guard_api_t::set_hq_mode(bool on) {
  guarded(enabled(), error_, true, nothing_t(), [&] {
    impl_->set_hq_mode(on);
    return nothing_t();
  });
}

void guard_api_t::exclude(const std::string& path) {
  guarded(enabled(), error_, false, nothing_t(), [&] {
    impl_->exclude(path);
    return nothing_t();
  });
}

void guard_api_t::clear_stats() {
  guarded(enabled(), error_, true, nothing_t(), [&] {
    impl_->clear_stats();
    return nothing_t();
  });
}

guard_api_t::statistics_t guard_api_t::get_statistics() {
  return guarded(enabled(), error_, true, statistics_t(), [&] { return impl_->get_statistics(); });
}

void guard_api_t::send_action(action_t action, unsigned id, bool all_files, bool act) {
  guarded(enabled(), error_, true, nothing_t(), [&] {
    impl_->send_action(action, id, all_files, act);
    return nothing_t();
  });
}

int guard_api_t::get_status() {
  // The fallback when disabled or on failure is status_not_running.
  return guarded(enabled(), error_, true, int(status_not_running), [&] { return impl_->get_status(); });
}

void guard_api_t::start() {
  guarded(enabled(), error_, true, nothing_t(), [&] {
    const std::string failure = impl_->start();
    // A non-empty text becomes an exception so that guarded logs it and keeps it as the error.
    if (!failure.empty()) throw zu_error_t("", failure);
    return nothing_t();
  });
}

void guard_api_t::restart() {
  guarded(enabled(), error_, true, nothing_t(), [&] {
    impl_->restart();
    return nothing_t();
  });
}

std::string guard_api_t::action_word(action_t action) {
  switch (action) {
    case action_rename: return "rename";
    case action_quarantine: return "quarantine";
    // The delete action is sent as "remove".
    case action_delete: return "remove";
    case action_ignore: return "ignore";
    case action_cure: return "cure";
    default: return "undefined";
  }
}

guard_api_t::statistics_t guard_api_t::parse_statistics(const std::string& message) {
  std::map<std::string, std::uint32_t> values;
  std::istringstream in(message);
  std::string name;
  unsigned long number = 0;
  while (in >> name >> number) values[name] = static_cast<std::uint32_t>(number);
  const auto value = [&](const char* key) {
    const auto found = values.find(key);
    // A key absent from the reply gives 0.
    return found == values.end() ? 0u : found->second;
  };
  statistics_t result;
  result.scanned = value("scanned");
  result.viruses = value("viruses");
  result.malicious = value("malicious");
  result.cured = value("cured");
  result.skipped = value("skipped");
  result.suspicious = value("suspicious");
  result.moved = value("moved");
  result.deleted = value("deleted");
  return result;
}

}  // namespace zu
