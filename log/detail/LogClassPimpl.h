#pragma once
#include "log/LogClass.h"

#include <boost/scoped_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdarg>
#include <fstream>
#include <string>

// Settings of one logger, plus the process-wide output state that all loggers share.
class LogClass::Pimpl {
public:
  // The shared log file, opened for appending; destroying it closes the file.
  struct FileOutput {
    explicit FileOutput(std::string const& path);  // throws std::domain_error
    std::ofstream stream;
    std::string path;
  };

  explicit Pimpl(std::string const& name) : name(name) {}

  int level = log4cxx::Level::DEBUG;
  int facility = 16;  // mail, already shifted into priority position
  bool print_to_console = false;
  std::string name;

  static int GetFacilityByName(char const* name);
  static void GetStringToPrint(char const* format, va_list arguments, std::string* out);
  static void _err_ret(LogClass const* logger, char const* format, va_list arguments);
  [[noreturn]] static void _err_sys(LogClass const* logger, char const* format, va_list arguments);
  [[noreturn]] static void _err_dump(LogClass const* logger, char const* format, va_list arguments);

  static boost::scoped_ptr<FileOutput> m_file;
  // Guards m_file and every write to it; taken inside the mutexes of objects that log.
  static boost::mutex m_lock;
  static std::string syslog_filename;
  // Lets writers choose syslog or the file without the lock; m_file is re-tested under it.
  static std::atomic<bool> m_file_set;
};

namespace rvlog {
namespace detail {

// The one place records leave for syslog; tests replace it to see records as formatted.
using SyslogWriter = void (*)(int priority, char const* message);
// Installs `writer` (null restores the system's syslog) and returns the previous one.
SyslogWriter SetSyslogWriter(SyslogWriter writer);
void WriteSyslog(int priority, char const* message);

// The system's text for an error number, safe to call from any thread.
std::string SystemErrorText(int error);

// Label and syslog priority of a level; a value outside the table is treated as ALL.
char const* LevelLabel(int level);
int LevelSyslogPriority(int level);

}  // namespace detail
}  // namespace rvlog
