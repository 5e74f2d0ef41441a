#pragma once
#include "log/Level.h"

class LogClass;

// The IPC library's logger, named "ipc" (declared for its users in ipc/RvIpcLog.h). It is
// defined here, below the IPC library, because this library logs through it too: every
// library then links only what it uses.
LogClass& GetIpcLog();

namespace ravlo {
namespace base {
namespace detail {

// True when the IPC library's logger admits `level`; guards arguments that cost to build.
bool ipc_log_enabled(log4cxx::Level::LevelEnum level);

// Formats and writes one record through the IPC library's logger, only when that logger
// admits `level`; the text is cut at 1023 characters.
void ipc_log(log4cxx::Level::LevelEnum level, char const* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace detail
}  // namespace base
}  // namespace ravlo
