/*
 * Holds the process-wide output state of LogClass and the helpers its loggers share: the level
 * table behind labels and syslog priorities, a replaceable syslog writer, the facility lookup, the
 * reduced printf-style formatter and the err_* back ends. Records reach syslog only through
 * WriteSyslog, so SetSyslogWriter redirects all of them. Each err_* back end reads errno first,
 * formats with GetStringToPrint, appends the error text, and then returns, exits or aborts.
 */
#include "log/detail/LogClassPimpl.h"

#include <syslog.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Null means syslog. Initialize sets and clears it under m_lock, which forcedLog also holds while
// writing.
boost::scoped_ptr<LogClass::Pimpl::FileOutput> LogClass::Pimpl::m_file;
boost::mutex LogClass::Pimpl::m_lock;
// A path equal to this text makes Initialize choose syslog instead of a file.
std::string LogClass::Pimpl::syslog_filename = "syslog";
// Atomic because forcedLog reads it without m_lock to choose the destination.
std::atomic<bool> LogClass::Pimpl::m_file_set(false);

namespace rvlog {
namespace detail {

namespace {

void SystemSyslog(int priority, char const* message) { ::syslog(priority, "%s", message); }

// Atomic so that the writer can be swapped while other threads are logging.
std::atomic<SyslogWriter> g_syslog_writer(&SystemSyslog);

struct LevelRow {
  char const* label;
  int priority;
};

// Indexed by level. Syslog's alert (1) and notice (5) are never produced.
LevelRow const kLevels[] = {
    {" OFF ", LOG_EMERG}, {" FATAL ", LOG_CRIT},  {" ERROR ", LOG_ERR}, {" WARN ", LOG_WARNING},
    {" INFO ", LOG_INFO}, {" DEBUG ", LOG_DEBUG}, {" ALL ", LOG_DEBUG},
};

// Clamps any out-of-range level to the last row, ALL: both 9 and -1 give " ALL " and the debug
// priority.
LevelRow const& Row(int level) {
  int const last = static_cast<int>(sizeof kLevels / sizeof kLevels[0]) - 1;
  return kLevels[(level < 0 || level > last) ? last : level];
}

}  // namespace

// A null writer restores the system syslog; the previous writer is returned so a caller can put it
// back.
SyslogWriter SetSyslogWriter(SyslogWriter writer) { return g_syslog_writer.exchange(writer ? writer : &SystemSyslog); }

void WriteSyslog(int priority, char const* message) { g_syslog_writer.load()(priority, message); }

char const* LevelLabel(int level) { return Row(level).label; }

int LevelSyslogPriority(int level) { return Row(level).priority; }

std::string SystemErrorText(int error) {
  char buffer[256] = {0};
  // The GNU strerror_r may return a static string instead of filling the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace detail
}  // namespace rvlog

// Opens in append mode, so existing records are kept. errno is read at once, before building the
// message can change it.
LogClass::Pimpl::FileOutput::FileOutput(std::string const& path)
    : stream(path.c_str(), std::ios::out | std::ios::app), path(path) {
  if (!stream.is_open()) {
    int const error = errno;
    throw std::domain_error("error in open log file " + path +
                            " for writing: " + rvlog::detail::SystemErrorText(error));
  }
}

int LogClass::Pimpl::GetFacilityByName(char const* name) {
  static struct {
    char const* name;
    int code;
  } const kFacilities[] = {
      {"Daemon", LOG_DAEMON}, {"Mail", LOG_MAIL},     {"Local0", LOG_LOCAL0}, {"Local1", LOG_LOCAL1},
      {"Local2", LOG_LOCAL2}, {"Local3", LOG_LOCAL3}, {"Local4", LOG_LOCAL4}, {"Local5", LOG_LOCAL5},
      {"Local6", LOG_LOCAL6}, {"Local7", LOG_LOCAL7},
  };
  // A null name becomes empty and falls through to the throw; matching ignores case.
  std::string const given = name ? name : "";
  for (auto const& row : kFacilities) {
    if (strcasecmp(given.c_str(), row.name) == 0) return row.code;
  }
  throw std::invalid_argument("Error in SyslogFacility value " + given + ". Use Daemon | Mail | Local0-7\n");
}

// Appends to *out and takes arguments from the list as conversions appear. Any other letter takes
// no argument and prints itself: "%d of %s" with "x" gives "d of x", and "%%" gives "%".
void LogClass::Pimpl::GetStringToPrint(char const* format, va_list arguments, std::string* out) {
  if (!format || !out) return;
  out->reserve(out->size() + std::strlen(format));
  for (char const* c = format; *c; ++c) {
    if (*c != '%') {
      out->push_back(*c);
      continue;
    }
    if (!*++c) break;  // a trailing "%" adds nothing
    char number[256] = {0};
    switch (*c) {
      case 's': {
        char const* text = va_arg(arguments, char const*);
        out->append(text ? text : "(null)");
        break;
      }
      case 'u':
        snprintf(number, sizeof number, "%u", va_arg(arguments, unsigned));
        out->append(number);
        break;
      case 'i':
        snprintf(number, sizeof number, "%d", va_arg(arguments, int));
        out->append(number);
        break;
      default:  // no other conversion exists: the character stands for itself
        out->push_back(*c);
    }
  }
}

namespace {

// Formats the reduced text, appends the text of `error` and writes it, cut at 1023 characters.
void WriteWithError(LogClass const& logger, log4cxx::Level::LevelEnum level, char const* format, va_list arguments,
                    int error) {
  try {
    std::string text;
    LogClass::Pimpl::GetStringToPrint(format, arguments, &text);
    text += ": ";
    text += rvlog::detail::SystemErrorText(error);
    if (text.size() > 1023) text.resize(1023);
    logger.forcedLog(level, text.c_str());
  } catch (...) {
    // Out of memory while reporting an error: nothing more can be done here.
  }
}

}  // namespace

void LogClass::Pimpl::_err_ret(LogClass const* logger, char const* format, va_list arguments) {
  // errno is saved before anything else runs, because formatting and logging can change it.
  int const error = errno;
  if (logger && logger->isErrorEnabled()) WriteWithError(*logger, log4cxx::Level::ERROR, format, arguments, error);
}

void LogClass::Pimpl::_err_sys(LogClass const* logger, char const* format, va_list arguments) {
  int const error = errno;
  if (logger && logger->isFatalEnabled()) WriteWithError(*logger, log4cxx::Level::FATAL, format, arguments, error);
  // Exits with 1 even when the logger is null or FATAL is not admitted.
  std::exit(1);
}

void LogClass::Pimpl::_err_dump(LogClass const* logger, char const* format, va_list arguments) {
  int const error = errno;
  if (logger && logger->isFatalEnabled()) WriteWithError(*logger, log4cxx::Level::FATAL, format, arguments, error);
  std::abort();
}
