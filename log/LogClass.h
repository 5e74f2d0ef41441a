#pragma once
#include "log/Level.h"

#include <boost/shared_ptr.hpp>

#include <cstdarg>
#include <memory>
#include <string>
#include <utility>

// A named logger with a level threshold. Records go to syslog under the logger's facility, or,
// once Initialize names a file, to the one log file every logger of the process shares; each
// record can be echoed to standard output. Threshold, facility, echo and name are plain fields:
// set them before the logger is shared between threads. Writing never throws.
class LogClass {
public:
  class Pimpl;
  // Where SaveLocalLog copies records: first the last text saved, second the accumulated lines.
  using LocalRecord = std::pair<std::string, std::string>;
  // Returns the address of the host's slot holding its record (either may be null).
  using LocalCallback = LocalRecord** (*)();

  explicit LogClass(std::string const& name);
  virtual ~LogClass();
  LogClass(LogClass const&) = delete;
  // Derives this logger from `base`: its settings, and a hierarchical name ("ipc.pool").
  LogClass& operator=(LogClass const& base);

  void SetBase(LogClass const& base, std::string const& level);
  void SetName(std::string const& name);
  void SetPrintToConsole(bool console);
  void SetSyslogLevel(log4cxx::Level::LevelEnum const& level);
  // Throws std::invalid_argument for a name not in the table; the threshold is then unchanged.
  void SetSyslogLevel(std::string const& name);
  LogClass* operator->() { return this; }

  // Selects the process-wide output (a file path, or syslog for null, "" or "syslog") and sets
  // this logger's threshold, facility and echo. `keep` changes nothing. `extra` is unused.
  bool Initialize(char const* path, log4cxx::Level::LevelEnum const& level, int facility, bool console, bool keep,
                  std::string const& extra);
  bool Initialize(char const* path, std::string const& level, std::string const& facility, bool console, bool keep,
                  std::string const& extra);

  bool isFatalEnabled() const;
  bool isErrorEnabled() const;
  bool isWarnEnabled() const;
  bool isInfoEnabled() const;
  bool isDebugEnabled() const;
  bool isEnabledFor(log4cxx::Level::LevelEnum level) const;

  // Writes one record whatever the threshold; callers test is...Enabled first.
  void forcedLog(log4cxx::Level::LevelEnum level, char const* text) const;
  bool log(log4cxx::Level::LevelEnum level, char const* format, ...) __attribute__((format(printf, 3, 4)));
  // One formatting attempt of `log`; false asks for another with the `size` it leaves.
  bool log_base(log4cxx::Level::LevelEnum level, char const* format, va_list arguments, int& size);

  // Reduced formatting (%s, %u, %i only), then ": " and the text of errno.
  // err_sys exits with 1 and err_dump aborts, whether or not the record was admitted.
  void err_ret(char const* format, ...) const;
  [[noreturn]] void err_sys(char const* format, ...) const;
  [[noreturn]] void err_dump(char const* format, ...) const;
  static void err_ret(boost::shared_ptr<LogClass> const* logger, char const* format, ...);
  [[noreturn]] static void err_sys(boost::shared_ptr<LogClass> const* logger, char const* format, ...);
  [[noreturn]] static void err_dump(boost::shared_ptr<LogClass> const* logger, char const* format, ...);

  static void SaveLocalLog(int flags, std::string const& text);

  static log4cxx::Level::LevelEnum GetLogLevelByName(std::string const& name);
  static log4cxx::Level::LevelEnum GetLogLevelBySyslogLevel(int priority);

  static bool m_need_local_save_log;
  static LocalCallback m_local_callback;

private:
  std::unique_ptr<Pimpl> pimpl_;
};
