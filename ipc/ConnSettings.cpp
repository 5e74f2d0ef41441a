/*
 * Holds a pool's connection counts, idle time and statistics flag, and both constructors run Check
 * so that a freshly built object is within its limits. The fields are public, so later writes are
 * not checked unless Check is called again. Equality compares every field.
 */
#include "ipc/ConnSettings.h"

#include "base/RvException.h"

#include <string>

namespace ravlo {
namespace ipc {

namespace {
std::uint32_t const kMaxConnections = 65535;
}

ConnSettings::ConnSettings(std::uint32_t n) : min(n), max(n), freetime(0), stat(false) { Check(); }

ConnSettings::ConnSettings(std::uint32_t min_, std::uint32_t max_, std::uint32_t freetime_, bool stat_)
    : min(min_), max(max_), freetime(freetime_), stat(stat_) {
  Check();
}

void ConnSettings::Check() const {
  if (max > kMaxConnections) {
    throw base::RvParameterError("ConnSettings::Check", "max number of connections",
                                 std::to_string(max) + "(too much)");
  }
  // Because max 0 means unbounded, min is not compared with it: min 5 with max 3 throws, while min
  // 5 with max 0 passes.
  if (max != 0 && min > max) {
    throw base::RvParameterError("ConnSettings::Check", "min is greater than max",
                                 std::to_string(min) + ">" + std::to_string(max));
  }
}

bool ConnSettings::operator==(ConnSettings const& other) const {
  return min == other.min && max == other.max && freetime == other.freetime && stat == other.stat;
}

}  // namespace ipc
}  // namespace ravlo
