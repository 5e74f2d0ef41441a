#pragma once
#include "log/Level.h"

class LogClass;

// The IPC library's logger accessor. This library logs through it but does not link the IPC
// library (which links this one): the symbol is resolved when the libraries are loaded together.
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
