/*
 * Sends log lines to syslog, standard error, a file opened for appending, or a callback. Each
 * log_t is one such sink, and a logger_t fans one line out to its ordered sinks under a single
 * process-wide mutex. For every sink but the callback, get_info builds the line head: time, ident
 * and level name padded to a column. Each time-stamped line also refreshes a cached UTC offset.
 * The fatal-signal path uses that offset and each sink's raw descriptor, so it needs no lock,
 * localtime or stdio. The default logger is made on first use and never destroyed; log_admits and
 * log_at read its threshold, and the level and facility parsers report bad names through it.
 */
#include "common/zu_log.h"

#include "common/detail/signal_safe_text.h"
#include "common/zu_check_ptr.h"
#include "common/zu_error.h"
#include "common/zu_time.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <libintl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <mutex>
#include <sstream>

namespace zu {
namespace {

// pimpl::kind holds one of these; kind_closed is both the state before init and after close, and
// enabled() tests only for it.
enum sink_kind { kind_closed = 0, kind_syslog = 1, kind_console = 2, kind_file = 3, kind_callback = 4 };

// What a line's head holds, in this order.
enum p_opt_t { p_time = 1, p_pid = 2, p_euid = 4, p_ident = 8, p_level = 16 };
// Console and file lines carry time, ident and level; syslog lines carry only the level, and
// openlog's LOG_PID adds the pid there.
int const console_file_head = p_time | p_ident | p_level;
int const syslog_head = p_level;
// Level names are padded with spaces to eight characters, so "info" becomes "info" plus four
// spaces and the text after ": " lines up.
std::size_t const level_column = 8;
char const* const time_format = "%Y/%m/%d %H:%M:%S ";

struct level_row {
  level_t level;
  char const* name;
  int priority;
};
// Quiet and message share LOG_ERR with error and alert; only info maps to LOG_INFO.
level_row const level_table[] = {
    {level_quiet, "quiet", LOG_ERR},   {level_message, "message", LOG_ERR}, {level_error, "error", LOG_ERR},
    {level_alert, "alert", LOG_ERR},   {level_info, "info", LOG_INFO},      {level_verbose, "verbose", LOG_DEBUG},
    {level_debug, "debug", LOG_DEBUG}, {level_trace, "trace", LOG_DEBUG},
};

// Example: an unnamed value 7 is not below level_info but is below level_verbose, so it gets
// LOG_INFO; 5 gets LOG_ERR.
int syslog_priority(level_t level) {
  for (auto const& row : level_table)
    if (row.level == level) return row.priority;
  // The unnamed values sit between named ones; give them the priority of the next
  // less verbose named level.
  return level < level_info ? LOG_ERR : (level < level_verbose ? LOG_INFO : LOG_DEBUG);
}

struct facility_row {
  char const* name;
  int value;
};
facility_row const facility_table[] = {
    {"USER", LOG_USER},     {"DAEMON", LOG_DAEMON}, {"LOCAL0", LOG_LOCAL0}, {"LOCAL1", LOG_LOCAL1},
    {"LOCAL2", LOG_LOCAL2}, {"LOCAL3", LOG_LOCAL3}, {"LOCAL4", LOG_LOCAL4}, {"LOCAL5", LOG_LOCAL5},
    {"LOCAL6", LOG_LOCAL6}, {"LOCAL7", LOG_LOCAL7},
};

// The facility is the upper-cased text after the first colon, so "syslog:local3" gives LOG_LOCAL3.
// No colon gives LOG_USER; an empty or unknown name logs an alert and also gives LOG_USER.
int facility_of(const std::string& target) {
  std::string::size_type const colon = target.find(':');
  if (colon == std::string::npos) return LOG_USER;
  std::string const name = boost::algorithm::to_upper_copy(target.substr(colon + 1));
  for (auto const& row : facility_table)
    if (name == row.name) return row.value;
  if (log_admits(level_alert)) {
    std::ostringstream text;
    text << gettext("Wrong syslog facility specified: ") << name;
    log_at(level_alert, text.str());
  }
  return LOG_USER;
}

// The local zone's offset from UTC, refreshed by every stamped line so that the
// fatal-signal path can stamp its lines without calling localtime.
std::atomic<long> cached_utc_offset{0};

// When localtime_r fails, the previous offset stays. Before the first stamped line it is 0, so
// signal-path times read as UTC.
void refresh_utc_offset(std::time_t now) {
  std::tm broken{};
  if (localtime_r(&now, &broken) != nullptr) cached_utc_offset.store(broken.tm_gmtoff, std::memory_order_relaxed);
}

// Guards one line's way through all sinks, and the sink list.
std::mutex& log_lock() {
  // A function-local static, so it exists before any static object's first log call.
  static std::mutex lock;
  return lock;
}

// Calls f(sink, fd) once per distinct descriptor among the console and file sinks. No
// lock is taken: the signal may have struck while this very thread held the log lock.
template <class F>
void for_each_signal_sink(std::vector<boost::shared_ptr<const log_t>> const& sinks, F f) noexcept {
  // Only eight distinct descriptors are remembered. Past that, each further sink is still written,
  // but its descriptor is not checked for repeats.
  int done[8];
  std::size_t done_count = 0;
  for (auto const& sink : sinks) {
    if (!sink) continue;
    int const fd = sink->signal_safe_fd();
    if (fd < 0) continue;
    bool seen = false;
    for (std::size_t i = 0; i < done_count; ++i) seen = seen || done[i] == fd;
    if (seen) continue;
    if (done_count < 8) done[done_count++] = fd;
    f(*sink, fd);
  }
}

}  // namespace

// Unnamed values such as 3 give the empty name, which still pads to the level column.
const char* get_level_name(level_t level) {
  for (auto const& row : level_table)
    if (row.level == level) return row.name;
  return "";
}

// Example: "Warnings" lower-cases to "warnings" and gives level_alert. "fatal" logs an error
// naming "fatal" and gives level_error.
level_t get_level_num(const std::string& name) {
  std::string const lower = boost::algorithm::to_lower_copy(name);
  if (lower == "trace") return level_trace;
  if (lower == "debug") return level_debug;
  if (lower == "verbose") return level_verbose;
  if (lower == "info") return level_info;
  if (lower == "warning" || lower == "warnings" || lower == "alert" || lower == "alerts") return level_alert;
  if (lower == "error" || lower == "errors") return level_error;
  if (lower == "message") return level_message;
  if (lower == "quiet") return level_quiet;
  if (log_admits(level_error)) {
    std::ostringstream text;
    text << gettext("no such level name - ") << lower;
    log_at(level_error, text.str());
  }
  return level_error;
}

class log_t::pimpl {
public:
  std::string target;
  std::string ident;
  FILE* stream = nullptr;
  int kind = kind_closed;
  callback_t callback = nullptr;
  // openlog keeps the pointer it is given: this copy changes only while syslog is closed.
  std::string syslog_ident;
  // Kept apart from the stream so the fatal-signal path needs no stdio call.
  int fd = -1;

  // Example: with ident "ravlo-zu" at level info, the console head is the time text, then
  // "[ravlo-zu]", then "info" and four spaces, then ": ". Any stamped head refreshes the cached
  // offset.
  std::string get_info(int options, level_t level) const {
    std::string head;
    if (options & p_time) {
      std::time_t const now = std::time(nullptr);
      refresh_utc_offset(now);
      head += zu_utils::get_format_local_time(time_format, static_cast<long>(now));
    }
    if (options & p_pid) head += "[" + std::to_string(getpid()) + "]";
    if (options & p_euid) head += "(" + std::to_string(geteuid()) + ")";
    if (options & p_ident) head += "[" + ident + "]";
    if (options & p_level) {
      std::string name = get_level_name(level);
      if (name.size() < level_column) name.append(level_column - name.size(), ' ');
      head += name;
    }
    return head + ": ";
  }

  // Only a file sink's stream is closed; the console's stderr stays open. Afterwards kind is
  // closed, so a second call falls to default and does nothing.
  void close() {
    switch (kind) {
      case kind_syslog: closelog(); break;
      case kind_file:
        if (stream != nullptr) std::fclose(stream);
        break;
      case kind_callback: callback = nullptr; break;
      default: break;
    }
    kind = kind_closed;
    stream = nullptr;
    fd = -1;
  }
};

// Private; sinks are made only through create, so each lives in a boost::shared_ptr.
log_t::log_t() : pimpl_(new pimpl) {}

log_t::~log_t() { dinit(); }

boost::shared_ptr<log_t> log_t::create() { return boost::shared_ptr<log_t>(new log_t); }

boost::shared_ptr<log_t> log_t::create(const std::string& target, const std::string& ident) {
  boost::shared_ptr<log_t> sink(new log_t);
  sink->init(target, ident);
  return sink;
}

boost::shared_ptr<log_t> log_t::console_log_instance() {
  // Made on the first call, in a thread-safe way, and shared by every later caller.
  static boost::shared_ptr<log_t> const instance = create("console", "ravlo-zu");
  return instance;
}

// Target and ident are stored before the old sink is closed, so a failed open still leaves them
// set on a closed sink. A target like "syslogx" counts as syslog with no facility. Everything not
// syslog or "console" is a path, opened in append mode with close-on-exec ("e").
void log_t::init(const std::string& target, const std::string& ident) {
  try {
    pimpl_->target = target;
    pimpl_->ident = ident;
    dinit();
    if (target.find("syslog") == 0) {
      int const facility = facility_of(target);
      pimpl_->syslog_ident = ident;
      openlog(pimpl_->syslog_ident.c_str(), LOG_PID, facility);
      pimpl_->kind = kind_syslog;
    } else if (target == "console") {
      pimpl_->stream = stderr;
      pimpl_->fd = STDERR_FILENO;
      pimpl_->kind = kind_console;
    } else {
      FILE* file = std::fopen(target.c_str(), "ae");
      if (file == nullptr) {
        // errno is saved at once, because the stream and gettext calls that follow may change it.
        int const error = errno;
        std::ostringstream text;
        text << gettext("cannot open file ") << target;
        throw zu_error_t("", text.str(), error);
      }
      pimpl_->stream = file;
      pimpl_->fd = fileno(file);
      pimpl_->kind = kind_file;
    }
  } catch (std::exception const& e) {
    // Any std::exception, including the zu_error_t thrown just above, is thrown again with this
    // prefix. The sink is left closed.
    throw zu_error_t("", std::string(gettext("cannot initialize log: ")) + e.what());
  }
}

void log_t::init(callback_t callback, const std::string& ident) {
  try {
    dinit();
    pimpl_->callback = callback;
    pimpl_->ident = ident;
    pimpl_->kind = kind_callback;
  } catch (std::exception const& e) {
    throw zu_error_t("", std::string(gettext("cannot initialize log: ")) + e.what());
  }
}

// noexcept: a failed close is reported through the default logger, and anything that reporting
// throws is swallowed.
void log_t::dinit() noexcept {
  try {
    pimpl_->close();
  } catch (std::exception const& e) {
    try {
      if (log_admits(level_error)) {
        log_at(level_error, std::string(gettext("cannot disable log: - ")) + e.what());
      }
    } catch (...) {}
  }
}

bool log_t::enabled() const { return pimpl_->kind != kind_closed; }

bool log_t::is_console() const { return pimpl_->kind == kind_console; }

// The ident argument is ignored in favour of the sink's own. Level message gets no head on syslog,
// console or file. A callback always gets "ident level line", with an empty name for unnamed
// levels. Each console or file line is flushed right away.
void log_t::internal_print(const std::string& /*ident: the sink prints its own*/, level_t level,
                           const std::string& line) const {
  if (pimpl_->kind == kind_closed) throw zu_error_t("", gettext("log is not enabled!"));
  try {
    switch (pimpl_->kind) {
      case kind_syslog: {
        std::string const head = level == level_message ? std::string() : pimpl_->get_info(syslog_head, level);
        syslog(syslog_priority(level), "%s", (head + line).c_str());
        break;
      }
      case kind_console:
      case kind_file: {
        std::string text = level == level_message ? std::string() : pimpl_->get_info(console_file_head, level);
        text += line;
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), pimpl_->stream);
        std::fflush(pimpl_->stream);
        break;
      }
      case kind_callback:
        if (pimpl_->callback != nullptr) pimpl_->callback(pimpl_->ident + " " + get_level_name(level) + " " + line);
        break;
      default: break;
    }
  } catch (std::exception const& e) {
    // Errors from writing come back as zu_error_t with the same text.
    throw zu_error_t("", e.what());
  }
}

int log_t::signal_safe_fd() const noexcept {
  return pimpl_->kind == kind_console || pimpl_->kind == kind_file ? pimpl_->fd : -1;
}

// The head has get_info's layout of time, bracketed ident and padded name. The time comes from the
// current clock plus the cached offset, formatted by append_civil_time instead of strftime.
void log_t::internal_print_signal_safe(level_t level, const char* text) const noexcept {
  int const fd = signal_safe_fd();
  if (fd < 0) return;
  detail::signal_safe_text_t out;
  if (level != level_message) {
    long const now = static_cast<long>(std::time(nullptr));
    detail::append_civil_time(out, now + cached_utc_offset.load(std::memory_order_relaxed));
    out.put('[');
    out.append(pimpl_->ident.data(), pimpl_->ident.size());
    out.put(']');
    char const* name = get_level_name(level);
    std::size_t const length = std::strlen(name);
    out.append(name, length);
    for (std::size_t i = length; i < level_column; ++i) out.put(' ');
    out.append(": ");
  }
  out.append(text);
  out.put('\n');
  detail::write_all(fd, out.data(), out.size());
}

// The first sink is added without the lock, since no other thread can see the object yet.
logger_t::logger_t(boost::shared_ptr<const log_t> sink, level_t threshold_level, const std::string& prefix,
                   const std::string& ident)
    : threshold(threshold_level), prefix_(prefix), ident_(ident) {
  sinks_.push_back(sink);
}

// Taken under the log lock, so the vector cannot grow while log() walks it on another thread.
void logger_t::add_log(boost::shared_ptr<const log_t> sink) {
  std::lock_guard<std::mutex> hold(log_lock());
  sinks_.push_back(sink);
}

// Empty texts are dropped. An exception from any sink ends the line for the sinks after it, and it
// is written to stderr as "log:" plus its message.
void logger_t::log(level_t level, const std::string& text) const noexcept {
  if (text.empty()) return;
  try {
    std::lock_guard<std::mutex> hold(log_lock());
    // Start-up adds the configured sink beside the console sink; when that sink is the
    // console too, the line must still reach standard error only once.
    bool console_written = false;
    for (std::size_t i = 0; i < sinks_.size(); ++i) {
      const log_t* sink = zu_utils::check_ptr(sinks_[i].get(), __LINE__, __FILE__, "Logs[i].get()");
      // The threshold is read again for each sink; the same level passes or fails for all of them.
      if (level > threshold || !sink->enabled()) continue;
      if (sink->is_console()) {
        if (console_written) continue;
        console_written = true;
      }
      sink->internal_print(ident_, level, prefix_ + text);
    }
  } catch (std::exception const& e) {
    std::string const line = std::string("log") + ":" + e.what() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {}
}

void logger_t::log_signal_safe(level_t level, const char* text) const noexcept {
  // No lock is taken here; threshold is atomic and sinks_ is read as it stands.
  if (text == nullptr || *text == '\0' || level > threshold) return;
  for_each_signal_sink(sinks_, [&](const log_t& sink, int) { sink.internal_print_signal_safe(level, text); });
}

// Up to 64 frames are captured once. Each distinct descriptor then gets a "TRACE:" line followed
// by those frames.
void logger_t::log_backtrace_signal_safe(level_t level) const noexcept {
  if (level > threshold) return;
  void* frames[64];
  int const count = ::backtrace(frames, 64);
  for_each_signal_sink(sinks_, [&](const log_t& sink, int fd) {
    sink.internal_print_signal_safe(level, "TRACE:");
    // Outermost frame first; backtrace_symbols_fd needs no heap, unlike backtrace_symbols.
    for (int i = count - 1; i >= 0; --i) ::backtrace_symbols_fd(&frames[i], 1, fd);
  });
}

logger_t& logger_t::default_logger_instance() {
  // Never destroyed: threads and static destructors may log until the process ends.
  static logger_t* const instance = new logger_t(log_t::console_log_instance(), level_alert, "", "ravlo-zu");
  return *instance;
}

// Both lines go through log(), so they appear only when the logger's threshold admits trace.
tracer_t::tracer_t(logger_t& logger, std::string name) : logger_(logger), name_(std::move(name)) {
  logger_.log(level_trace, name_ + " =>");
}

tracer_t::~tracer_t() { logger_.log(level_trace, name_ + " <="); }

}  // namespace zu
