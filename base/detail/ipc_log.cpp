#include "base/detail/ipc_log.h"

#include "log/LogClass.h"

#include <cstdarg>
#include <cstdio>

LogClass& GetIpcLog() {
  // Made on first use so that other load-time initialisers of the libraries may already log.
  static LogClass log("ipc");
  return log;
}

namespace {

// The logger exists as soon as the library is loaded, before any program code runs.
struct MakeAtLoad {
  MakeAtLoad() { GetIpcLog(); }
} const make_at_load;

}  // namespace

namespace ravlo {
namespace base {
namespace detail {

bool ipc_log_enabled(log4cxx::Level::LevelEnum level) { return GetIpcLog().isEnabledFor(level); }

void ipc_log(log4cxx::Level::LevelEnum level, char const* format, ...) {
  LogClass& log = GetIpcLog();
  if (!log.isEnabledFor(level)) return;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  int const length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  log.forcedLog(level, text);
}

}  // namespace detail
}  // namespace base
}  // namespace ravlo
