/*
 * Runs an administrator command through a shared impl that holds the plain command, the process,
 * the kind source and the warning. Each start asks su_choice for the wrapped line and gives it to
 * the process. The public signal references point into that shared impl, so listeners attach to
 * the same signals in every copy.
 */
#include "common/zu_su.h"

#include "common/zu_dialogs.h"
#include "common/zu_log.h"

#include <libintl.h>
#include <unistd.h>

namespace zu {

class zu_su_t::impl {
public:
  impl(const std::string& command, const boost::function<su_type()>& kind_source, const warning_t& warning)
      : command(command), process(command), kind_source(kind_source), warning(warning) {}

  std::string command;
  zu_process_t process;
  boost::function<su_type()> kind_source;
  warning_t warning;
  starting_signal_t starting;
};

zu_su_t::zu_su_t(const std::string& command, const boost::function<su_type()>& kind_source)
    : zu_su_t(command, kind_source, &zu_utils::show_warning) {}

// impl_ is declared before the signal references, so it exists when they are bound to its members.
zu_su_t::zu_su_t(const std::string& command, const boost::function<su_type()>& kind_source, const warning_t& warning)
    : impl_(new impl(command, kind_source, warning)),
      starting_signal(impl_->starting),
      started_signal(impl_->process.started_signal),
      exited_signal(impl_->process.exited_signal) {}

void zu_su_t::set_command(const std::string& command) { impl_->command = command; }

std::string zu_su_t::get_command() const { return impl_->command; }

void zu_su_t::start() {
  // Fires before the kind is asked, so listeners run even when kind_source throws.
  impl_->starting();
  su_type const kind = impl_->kind_source();
  boost::optional<std::string> const line = su_choice::command_line(kind, impl_->command);
  if (!line) {
    impl_->warning(gettext(su_choice::no_front_end_text));
    return;
  }
  log_at(level_debug, "zu_su: cmd:" + *line);
  impl_->process.set_command(*line);
  impl_->process.start(true);
}

bool zu_su_t::active() const { return impl_->process.active(); }

void zu_su_t::stop() { impl_->process.stop(); }

zu_process_t zu_su_t::get_process() { return impl_->process; }

}  // namespace zu
