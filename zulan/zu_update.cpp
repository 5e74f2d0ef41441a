/*
 * Runs the updater script through one zu_process_t, with the command line chosen by mode just
 * before each start. The process's start is relayed to started_signal. Its exit is logged with how
 * it ended, and then finished_signal and exited_signal are emitted in that order. zu_update_t
 * forwards every call to the shared impl, and its signal members reference impl's.
 */
#include "zulan/zu_update.h"

#include "common/zu_log.h"
#include "common/zu_output.h"
#include "common/zu_process.h"

#include "ravlo_config.h"

#include <boost/format.hpp>
#include <libintl.h>
#include <sys/stat.h>

namespace zu {

std::string updater_script() { return RAVLO_PREFIX "/scripts/ravlo-zu/update.sh"; }

class zu_update_t::impl {
public:
  explicit impl(const std::string& script)
      : script_(script), plain_(shell_quote(script)), only_copy_(plain_ + " --only-copy"), process_(plain_) {
    process_.started_signal.connect([this] { started_signal(); });
    // A failed run is reported with the script's own last words.
    process_.watch_error_output();
    process_.exited_signal.connect([this](const child_exit_t& exit) { updater_exited(exit); });
  }

  void start(update_mode_t mode) {
    // A mode outside the three keeps whichever command was set last.
    if (mode == update_normal || mode == update_other)
      process_.set_command(plain_);
    else if (mode == update_only_copy)
      process_.set_command(only_copy_);
    if (process_.active()) {
      log_at(level_alert, gettext("updater already started"));
      return;
    }
    process_.start(false);
  }

  void stop() { process_.stop(); }
  bool active() const { return process_.active(); }
  std::string missing_script() const {
    struct stat info;
    // Any stat failure, not only a missing file, returns the path.
    return ::stat(script_.c_str(), &info) != 0 ? script_ : std::string();
  }

  signal_t started_signal;
  signal_t finished_signal;
  exited_signal_t exited_signal;

private:
  void updater_exited(const child_exit_t& exit) {
    // Success is checked first, then death by signal, then the exit status.
    if (exit.succeeded())
      log_at(level_info, gettext("Bases have been updated."));
    else if (exit.signal != 0)
      log_at(level_info, (boost::format(gettext("Updater finished (signal: %d)")) % exit.signal).str());
    else
      log_at(level_info, (boost::format(gettext("Updater finished (status: %d)")) % exit.status).str());
    // finished_signal comes before exited_signal, so listeners without the details are told first.
    finished_signal();
    exited_signal(exit);
  }

  std::string const script_;
  std::string const plain_;
  std::string const only_copy_;
  zu_process_t process_;
};

zu_update_t::zu_update_t(const std::string& script)
    : impl_(new impl(script)),
      started_signal(impl_->started_signal),
      finished_signal(impl_->finished_signal),
      exited_signal(impl_->exited_signal) {}

void zu_update_t::start(update_mode_t mode) { impl_->start(mode); }

void zu_update_t::stop() { impl_->stop(); }

bool zu_update_t::active() const { return impl_->active(); }

std::string zu_update_t::missing_script() const { return impl_->missing_script(); }

}  // namespace zu
