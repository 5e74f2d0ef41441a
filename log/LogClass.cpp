/*
 * Implements LogClass on top of its Pimpl. Each logger's threshold, facility, echo flag and name
 * live in its Pimpl, while the output choice (the shared log file, its mutex and the m_file_set
 * flag) is static and shared by every logger. Initialize picks the output under that mutex. log
 * formats through repeated log_base attempts and hands the text to forcedLog, which adds the
 * thread id, name, level label and the top of the thread's RvNDC stack, then writes to syslog or
 * the file and optionally to standard output. The err_* entry points delegate to Pimpl, and
 * SaveLocalLog copies text into a record the host supplies.
 */
#include "log/LogClass.h"

#include "log/RvNDC.h"
#include "log/detail/LogClassPimpl.h"

#include <pthread.h>
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

using log4cxx::Level;

bool LogClass::m_need_local_save_log = false;
// Null until the host installs a callback; SaveLocalLog does nothing while it is null.
LogClass::LocalCallback LogClass::m_local_callback = nullptr;

namespace {

// Size of the first formatting attempt in log_base; a longer record leads to a second attempt
// sized to fit it.
int const kLogBufferSize = 1024;
// Size of the single retry log_base makes when vsnprintf reports an error instead of the length it
// needs.
int const kLogMaxSize = 1024 * 1024;

// "[<thread id>] ", the prefix of every record; made once per thread.
void ThreadPrefix(char (&buffer)[32]) {
  // An empty first byte means the prefix is not yet made for this thread; snprintf gets 31 bytes,
  // so the last byte keeps its initial zero and the copy always carries a terminator.
  thread_local char made[32] = {0};
  if (made[0] == 0) snprintf(made, sizeof made - 1, "[%lu] ", static_cast<unsigned long>(pthread_self()));
  std::memcpy(buffer, made, sizeof buffer);
}

// The local time as ctime/asctime render it, its final newline replaced by a space. The text
// changes once a second, so each thread keeps the last one it made.
void LocalTimeText(char (&buffer)[32], bool keep_space) {
  // -1 makes the first call in each thread render the time; after a failed render made_at stays
  // unchanged, so the next call tries again.
  thread_local time_t made_at = -1;
  thread_local char made[32];
  time_t const now = std::time(nullptr);
  if (now != made_at) {
    std::memset(made, 0, sizeof made);
    struct tm local;
    if (!localtime_r(&now, &local) || !asctime_r(&local, made)) {
      made[0] = 0;
    } else {
      made_at = now;
    }
  }
  std::memcpy(buffer, made, sizeof buffer);
  // keep_space true lets the next field follow the time directly; false ends the text at the time,
  // so the caller adds its own separator.
  if (char* end = std::strchr(buffer, '\n')) {
    if (keep_space) {
      *end = ' ';
    } else {
      *end = 0;
    }
  }
}

void CheckFacility(int facility) {
  // Anything but a shifted facility code would spill into the priority bits of every record.
  if (facility < 0 || facility > (23 << 3) || facility % 8 != 0) {
    throw std::invalid_argument("Error in SyslogFacility value " + std::to_string(facility) +
                                ". Use Daemon | Mail | Local0-7\n");
  }
}

}  // namespace

LogClass::LogClass(std::string const& name) : pimpl_(new Pimpl(name)) {}

LogClass::~LogClass() = default;

// Copies threshold, facility and echo, and prefixes the base's name: base "ipc" and this "pool"
// give "ipc.pool". Assigning the same base again leaves "ipc.pool", because it already starts with
// "ipc". An unnamed logger takes the base's name as it is.
LogClass& LogClass::operator=(LogClass const& base) {
  if (this == &base) return *this;
  Pimpl const& from = *base.pimpl_;
  pimpl_->level = from.level;
  pimpl_->facility = from.facility;
  pimpl_->print_to_console = from.print_to_console;
  std::string& name = pimpl_->name;
  if (name.find(from.name) == 0) {
    // Already derived from this base (or the base has no name).
  } else if (name.empty()) {
    name = from.name;
  } else {
    name = from.name + "." + name;
  }
  return *this;
}

// A bad level name throws after the base's settings have already been copied.
void LogClass::SetBase(LogClass const& base, std::string const& level) {
  operator=(base);
  if (!level.empty()) pimpl_->level = GetLogLevelByName(level);
}

void LogClass::SetName(std::string const& name) { pimpl_->name = name; }

void LogClass::SetPrintToConsole(bool console) { pimpl_->print_to_console = console; }

void LogClass::SetSyslogLevel(Level::LevelEnum const& level) { pimpl_->level = level; }

void LogClass::SetSyslogLevel(std::string const& name) { pimpl_->level = GetLogLevelByName(name); }

bool LogClass::Initialize(char const* path, Level::LevelEnum const& level, int facility, bool console, bool keep,
                          std::string const& /*extra*/) {
  // Returns before any check, so with keep a bad facility is not reported and neither the output
  // nor this logger's threshold changes.
  if (keep) return true;
  CheckFacility(facility);
  // These are set before the file is opened; if the open throws, the threshold and facility stay
  // changed while the output does not.
  pimpl_->facility = facility;
  pimpl_->level = level;
  // The output is swapped under the same lock forcedLog holds while writing, so no record goes to
  // a file that is being closed.
  boost::mutex::scoped_lock lock(Pimpl::m_lock);
  // The path "syslog" equals syslog_filename and so selects syslog, as null and empty do. Any
  // other path is opened anew in append mode, even the file already in use.
  if (path && *path && Pimpl::syslog_filename != path) {
    // Opened before the swap: a file that cannot be opened leaves the current one in use.
    std::unique_ptr<Pimpl::FileOutput> file(new Pimpl::FileOutput(path));
    Pimpl::m_file.reset(file.release());
    // Set only after the new file is in place; forcedLog reads this flag without the lock and then
    // rechecks m_file under it.
    Pimpl::m_file_set = true;
  } else {
    Pimpl::m_file_set = false;
    Pimpl::m_file.reset();
  }
  pimpl_->print_to_console = console;
  return true;
}

bool LogClass::Initialize(char const* path, std::string const& level, std::string const& facility, bool console,
                          bool keep, std::string const& extra) {
  // Both lookups throw std::invalid_argument for unknown names, before any state changes.
  int const code = Pimpl::GetFacilityByName(facility.c_str());
  Level::LevelEnum const threshold = GetLogLevelByName(level);
  return Initialize(path, threshold, code, console, keep, extra);
}

// A level is admitted when the threshold is at or above it: threshold INFO (4) admits ERROR (2)
// and INFO but not DEBUG (5).
bool LogClass::isFatalEnabled() const { return pimpl_->level >= Level::FATAL; }
bool LogClass::isErrorEnabled() const { return pimpl_->level >= Level::ERROR; }
bool LogClass::isWarnEnabled() const { return pimpl_->level >= Level::WARN; }
bool LogClass::isInfoEnabled() const { return pimpl_->level >= Level::INFO; }
bool LogClass::isDebugEnabled() const { return pimpl_->level >= Level::DEBUG; }
bool LogClass::isEnabledFor(Level::LevelEnum level) const { return pimpl_->level >= level; }

void LogClass::forcedLog(Level::LevelEnum level, char const* text) const {
  try {
    if (!text) text = "";
    // An out-of-range level is written with the label and priority of ALL.
    int const lv = (level < Level::OFF || level > Level::ALL) ? Level::ALL : level;
    Pimpl const& self = *pimpl_;
    char prefix[32];
    ThreadPrefix(prefix);
    char const* label = rvlog::detail::LevelLabel(lv);
    // The context is read once, so the file, syslog and console forms carry the same entry.
    bool const has_context = !RvNDC::empty();
    std::string const context = has_context ? RvNDC::top() : std::string();

    // Syslog adds its own time stamp, so only the file and console forms get one.
    if (!Pimpl::m_file_set) {
      std::string message = std::string(prefix) + self.name + label;
      if (has_context) message += context + " ";
      message += text;
      // The priority from the level table is ORed with the facility that Initialize checked.
      rvlog::detail::WriteSyslog(rvlog::detail::LevelSyslogPriority(lv) | self.facility, message.c_str());
    } else {
      char when[32];
      // The time is rendered before the lock is taken, which keeps the locked section short.
      LocalTimeText(when, true);
      boost::mutex::scoped_lock lock(Pimpl::m_lock);
      // Initialize may have closed the file since the test above.
      if (Pimpl::m_file) {
        std::ofstream& out = Pimpl::m_file->stream;
        out << when << prefix << self.name << label;
        if (has_context) out << context << ' ';
        out << text;
        // Informational records are many; only they are left to the stream's buffer.
        if (lv == Level::INFO || lv == Level::ALL) {
          out << '\n';
        } else {
          out << std::endl;
        }
      }
    }

    // The echo does not depend on the destination, so a record can appear both in syslog or the
    // file and on standard output.
    if (self.print_to_console) {
      char when[32];
      LocalTimeText(when, true);
      if (has_context) {
        printf("%s%s%s%s%s %s\n", when, prefix, self.name.c_str(), label, context.c_str(), text);
      } else {
        printf("%s%s%s%s%s\n", when, prefix, self.name.c_str(), label, text);
      }
    }
  } catch (...) {
    // Logging never fails its caller; a record lost to lack of memory is not reported.
  }
}

// Retries log_base until it reports done. Each attempt gets its own va_copy, because vsnprintf
// consumes the list it is given. Returns true even when the record was dropped.
bool LogClass::log(Level::LevelEnum level, char const* format, ...) {
  int size = 0;
  bool done = false;
  va_list arguments;
  va_start(arguments, format);
  while (!done) {
    va_list attempt;
    va_copy(attempt, arguments);
    done = log_base(level, format, attempt, size);
    va_end(attempt);
  }
  va_end(arguments);
  return true;
}

bool LogClass::log_base(Level::LevelEnum level, char const* format, va_list arguments, int& size) {
  // Returning true for a disabled level or a null format ends log's loop without formatting.
  if (!isEnabledFor(level)) return true;
  if (!format) return true;
  // size starts at 0 in log, so the first attempt uses kLogBufferSize.
  if (size <= 0) size = kLogBufferSize;
  char stack_buffer[kLogBufferSize];
  std::vector<char> heap_buffer;
  char* buffer = stack_buffer;
  if (size >= kLogBufferSize) {
    heap_buffer.resize(static_cast<size_t>(size));
    buffer = heap_buffer.data();
  }
  // vsnprintf returns the full length the text needs, not the length written. A 1500-character
  // record with size 1024 returns 1500, size becomes 1501, and the second attempt fits.
  int const length = vsnprintf(buffer, static_cast<size_t>(size), format, arguments);
  if (length >= 0 && length < size) {
    buffer[size - 1] = 0;
    forcedLog(level, buffer);
    return true;
  }
  if (length >= 0) {
    if (length == INT_MAX) return true;  // no buffer size can hold it
    size = length + 1;
    return false;
  }
  // A negative return gives no size hint, so there is one retry at 1 MiB; if that also fails, the
  // record is dropped.
  if (size >= kLogMaxSize) return true;
  size = kLogMaxSize;
  return false;
}

// Pimpl captures errno and does the reduced formatting; the record is written at ERROR only if
// this logger admits it.
void LogClass::err_ret(char const* format, ...) const {
  va_list arguments;
  va_start(arguments, format);
  Pimpl::_err_ret(this, format, arguments);
  va_end(arguments);
}

void LogClass::err_sys(char const* format, ...) const {
  va_list arguments;
  va_start(arguments, format);
  Pimpl::_err_sys(this, format, arguments);
}

void LogClass::err_dump(char const* format, ...) const {
  va_list arguments;
  va_start(arguments, format);
  Pimpl::_err_dump(this, format, arguments);
}

namespace {

// A null pointer or an empty shared pointer gives a null logger. The err_* back ends then write
// nothing, but err_sys and err_dump still end the process.
LogClass const* Held(boost::shared_ptr<LogClass> const* logger) { return logger ? logger->get() : nullptr; }

}  // namespace

void LogClass::err_ret(boost::shared_ptr<LogClass> const* logger, char const* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Pimpl::_err_ret(Held(logger), format, arguments);
  va_end(arguments);
}

void LogClass::err_sys(boost::shared_ptr<LogClass> const* logger, char const* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Pimpl::_err_sys(Held(logger), format, arguments);
}

void LogClass::err_dump(boost::shared_ptr<LogClass> const* logger, char const* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Pimpl::_err_dump(Held(logger), format, arguments);
}

// Bit 0x10 replaces the record's first text, and bit 0x20 appends a line of time, thread context
// and text ending in CRLF. Both bits may be set together. Nothing happens without a callback or
// when the callback yields no record.
void LogClass::SaveLocalLog(int flags, std::string const& text) {
  try {
    if (!m_local_callback) return;
    LocalRecord** slot = m_local_callback();
    if (!slot || !*slot) return;
    LocalRecord& record = **slot;
    if (flags & 0x10) record.first = text;
    if (flags & 0x20) {
      char when[32];
      LocalTimeText(when, false);
      record.second += when;
      record.second += " ";
      if (!RvNDC::empty()) record.second += RvNDC::top() + " ";
      record.second += text;
      record.second += "\r\n";
    }
  } catch (...) {
    // Logging never fails its caller.
  }
}

// Matching ignores case, so "Debug" and "DEBUG" both give DEBUG. "alert" maps to WARN and "quiet"
// to OFF; FATAL and ALL have no name here.
Level::LevelEnum LogClass::GetLogLevelByName(std::string const& name) {
  static struct {
    char const* name;
    Level::LevelEnum level;
  } const kNames[] = {
      {"info", Level::INFO},   {"debug", Level::DEBUG}, {"alert", Level::WARN},
      {"error", Level::ERROR}, {"quiet", Level::OFF},
  };
  for (auto const& row : kNames) {
    // The length test keeps a name with an embedded NUL from matching its prefix.
    if (name.size() == std::strlen(row.name) && strcasecmp(name.c_str(), row.name) == 0) return row.level;
  }
  throw std::invalid_argument("Error in level value " + name + ". Use Quiet | Error | Alert | Info | Debug");
}

// Maps syslog severities 0-7 to levels. Emergency, alert and critical become FATAL, notice and
// info become INFO, and any value outside 0-7 also gives INFO.
Level::LevelEnum LogClass::GetLogLevelBySyslogLevel(int priority) {
  switch (priority) {
    case 0:
    case 1:
    case 2: return Level::FATAL;
    case 3: return Level::ERROR;
    case 4: return Level::WARN;
    case 5:
    case 6: return Level::INFO;
    case 7: return Level::DEBUG;
    default: return Level::INFO;
  }
}
