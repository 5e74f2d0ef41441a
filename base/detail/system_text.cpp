#include "base/detail/system_text.h"

#include <string.h>

namespace ravlo {
namespace base {
namespace detail {

std::string system_text(int error) {
  char buffer[256] = {};
  // The GNU strerror_r may return a static text instead of filling the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace detail
}  // namespace base
}  // namespace ravlo
