#pragma once

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace zu {

// Log levels; a larger value is more verbose. A line is written when its level is at
// most the logger's threshold. Level message is plain output for the user: no head.
enum level_t {
  level_quiet = 0,
  level_message = 1,
  level_error = 2,
  level_alert = 4,
  level_info = 6,
  level_verbose = 8,
  level_debug = 9,
  level_trace = 10,
};

// "" for values without a name.
const char* get_level_name(level_t level);
// Case-insensitive, plural forms accepted; an unknown name gives level_error and is logged.
level_t get_level_num(const std::string& name);

// One sink: syslog, standard error ("console"), a file opened for appending, or a
// callback. Always held through boost::shared_ptr; closed (disabled) until init.
class log_t : private boost::noncopyable {
public:
  typedef void (*callback_t)(const std::string&);

  static boost::shared_ptr<log_t> create();
  // init's exception passes through.
  static boost::shared_ptr<log_t> create(const std::string& target, const std::string& ident);
  // The process-wide console sink with ident "ravlo-zu".
  static boost::shared_ptr<log_t> console_log_instance();

  virtual ~log_t();

  // "console" exactly, a text beginning with "syslog" (optionally ":FACILITY"), or a
  // file path. Throws zu_error_t "cannot initialize log: ..." when the file cannot be opened.
  void init(const std::string& target, const std::string& ident);
  void init(callback_t callback, const std::string& ident);
  void dinit() noexcept;
  bool enabled() const;
  bool is_console() const;

  // Writes one line; throws zu_error_t when the sink is closed or writing fails.
  void internal_print(const std::string& ident, level_t level, const std::string& line) const;

  // For the fatal-signal path only: no lock, no allocation, no stdio. Writes with
  // write(2) to the console or file descriptor; other kinds are skipped.
  void internal_print_signal_safe(level_t level, const char* text) const noexcept;
  // The descriptor a console or file sink writes to, -1 for the other kinds.
  int signal_safe_fd() const noexcept;

  class pimpl;

private:
  log_t();
  std::unique_ptr<pimpl> pimpl_;
};

// A threshold, a prefix and an ordered list of sinks. log() never throws.
class logger_t {
public:
  logger_t(boost::shared_ptr<const log_t> sink, level_t threshold, const std::string& prefix, const std::string& ident);

  void add_log(boost::shared_ptr<const log_t> sink);
  void log(level_t level, const std::string& text) const noexcept;

  // Fatal-signal path: async-signal-safe, see zu_log_signal.h.
  void log_signal_safe(level_t level, const char* text) const noexcept;
  void log_backtrace_signal_safe(level_t level) const noexcept;

  // Made at the first call: the console sink, threshold alert, ident "ravlo-zu".
  static logger_t& default_logger_instance();

  // Start-up assigns it; callers compare with it before they compose a text.
  std::atomic<level_t> threshold;

private:
  std::string prefix_;
  std::string ident_;
  std::vector<boost::shared_ptr<const log_t>> sinks_;
};

// True when the default logger writes lines of this level.
inline bool log_admits(level_t level) { return level <= logger_t::default_logger_instance().threshold; }

// Writes a line through the default logger when its level is admitted.
inline void log_at(level_t level, const std::string& text) {
  if (log_admits(level)) logger_t::default_logger_instance().log(level, text);
}

// Logs "name =>" at trace when made and "name <=" when destroyed.
class tracer_t {
public:
  tracer_t(logger_t& logger, std::string name);
  ~tracer_t();
  tracer_t(const tracer_t&) = delete;
  tracer_t& operator=(const tracer_t&) = delete;

private:
  logger_t& logger_;
  std::string name_;
};

}  // namespace zu
