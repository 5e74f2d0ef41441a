#include "ipc/detail/log_text.h"

#include <cstdio>
#include <cstring>

namespace ravlo {
namespace ipc {
namespace detail {

std::string ErrorText(int error) {
  char buffer[256];
  // The GNU form returns the text, which may or may not live in the buffer.
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

std::string Hex(unsigned long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lx", value);
  return buffer;
}

}  // namespace detail
}  // namespace ipc
}  // namespace ravlo
