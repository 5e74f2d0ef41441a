/*
 * Helpers that build and write text from signal handlers using only write and integer arithmetic.
 */
#include "common/detail/signal_safe_text.h"

#include <cerrno>

#include <unistd.h>

namespace zu {
namespace detail {

void write_all(int fd, const char* data, std::size_t length) noexcept {
  while (length > 0) {
    ssize_t const n = ::write(fd, data, length);
    if (n < 0) {
      // An interrupted call wrote nothing and is tried again; any other error drops the rest of
      // the bytes.
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void append_civil_time(signal_safe_text_t& out, long local_seconds) noexcept {
  long days = local_seconds / 86400;
  long rest = local_seconds % 86400;
  // Division truncates toward zero, so a negative time moves to the previous day: -1 gives days 0
  // and rest -1, then rest 86399 and days -1, printed as 23:59:59 of the day before.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
  long const z = days + 719468;
  long const era = (z >= 0 ? z : z - 146096) / 146097;
  long const doe = z - era * 146097;
  long const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long const mp = (5 * doy + 2) / 153;
  long const day = doy - (153 * mp + 2) / 5 + 1;
  long const month = mp < 10 ? mp + 3 : mp - 9;
  long const year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  out.append_number(year, 4);
  out.put('/');
  out.append_number(month, 2);
  out.put('/');
  out.append_number(day, 2);
  out.put(' ');
  out.append_number(rest / 3600, 2);
  out.put(':');
  out.append_number(rest / 60 % 60, 2);
  out.put(':');
  out.append_number(rest % 60, 2);
  out.put(' ');
}

}  // namespace detail
}  // namespace zu
