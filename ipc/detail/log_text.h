#pragma once
#include "ipc/RvIpcLog.h"
#include "log/LogClass.h"

#include <sstream>
#include <string>

namespace ravlo {
namespace ipc {
namespace detail {

// Records longer than this are cut: the library's records are bounded like its fixed buffer.
constexpr std::size_t kLogTextMax = 1023;

// Writes one record on the library logger, formatting the parts only when the level is on.
// The parts themselves are built by the caller: where they cost (address texts, hexadecimal
// numbers), call through RVIPC_LOG, which evaluates them only when the level is on.
template <class... Parts>
void Log(log4cxx::Level::LevelEnum level, Parts const&... parts) {
  LogClass& log = GetIpcLog();
  if (!log->isEnabledFor(level)) return;
  std::ostringstream out;
  (out << ... << parts);
  std::string text = out.str();
  if (text.size() > kLogTextMax) text.resize(kLogTextMax);
  log->forcedLog(level, text.c_str());
}

inline bool LogEnabled(log4cxx::Level::LevelEnum level) { return GetIpcLog()->isEnabledFor(level); }

// The system's text for an error number (thread-safe, unlike strerror).
std::string ErrorText(int error);

// Lower-case hexadecimal without leading zeros and without "0x".
std::string Hex(unsigned long value);

}  // namespace detail
}  // namespace ipc
}  // namespace ravlo

// One record on the library logger; its parts are neither built nor formatted unless the
// logger admits `level`, so records below the threshold cost one comparison.
#define RVIPC_LOG(level, ...)                                                                   \
  do {                                                                                          \
    if (::ravlo::ipc::detail::LogEnabled(level)) ::ravlo::ipc::detail::Log(level, __VA_ARGS__); \
  } while (false)
