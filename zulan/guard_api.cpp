#include "zulan/guard_api.h"

#include "common/guard_conf.h"
#include "common/zu_error.h"
#include "common/zu_log.h"

#include <libintl.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <string>

#include <signal.h>
#include <sys/types.h>

namespace zu {

class guard_api_t::impl {
 public:
  explicit impl(guard_conf_t& conf) : conf(conf) {}

  // The monitor restarts the user's task on "restart" to its task socket, or
  // on "restart_task" to its main socket; SIGHUP to the task is the last way.
  void restart() {
    std::string second_failure;
    try {
      send("restart to task at " + conf.socket);
      return;
    } catch (const std::exception& e) {
      log_debug(std::string("guard: restart: 1: ") + e.what());
    }
    try {
      send("restart_task to main at " + conf.main_socket);
      return;
    } catch (const std::exception& e) {
      second_failure = e.what();
      log_debug("guard: restart: 2: " + second_failure);
    }
    const pid_t pid = monitor_pid();
    if (pid <= 0) throw zu_error_t("", gettext("Marlix Guard is not running"));
    if (::kill(pid, SIGHUP) != 0)
      throw zu_error_t("", std::string(gettext("cannot restart: ")) + second_failure, errno);
  }

  guard_conf_t& conf;

 private:
  // TODO: the requests go out once the command-protocol client exists; until
  // then every request fails as if the socket were not there.
  [[noreturn]] static void send(const std::string& what) {
    throw zu_error_t("", "no command client for " + what);
  }

  static void log_debug(const std::string& text) {
    if (log_admits(level_debug)) logger_t::default_logger_instance().log(level_debug, text);
  }

  // The process id in the pid file, if that process is the file monitor;
  // 0 otherwise, so that no other process is ever signalled.
  pid_t monitor_pid() const {
    std::ifstream in(conf.pid_file.c_str());
    long pid = 0;
    if (!(in >> pid) || pid <= 0) return 0;
    std::ifstream comm(("/proc/" + std::to_string(pid) + "/comm").c_str());
    std::string name;
    if (!std::getline(comm, name) || name != "ravlo-marlix") return 0;
    return static_cast<pid_t>(pid);
  }
};

guard_api_t::guard_api_t(guard_conf_t& conf) : api_t("Guard"), impl_(new impl(conf)) {}

guard_api_t::~guard_api_t() = default;

void guard_api_t::restart() {
  if (!enabled()) return;
  try {
    error_.clear();
    impl_->restart();
  } catch (const std::exception& e) {
    if (log_admits(level_alert)) logger_t::default_logger_instance().log(level_alert, e.what());
    error_ = e.what();
  }
}

}  // namespace zu
