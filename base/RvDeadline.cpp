/*
 * Deadlines are times whose copy constructor rechecks the clock and makes a passed moment
 * infinite, while assignment copies the moment unchanged.
 */
#include "base/RvDeadline.h"

namespace ravlo {
namespace base {

// A default timeout is infinite, so this deadline is infinite too.
RvDeadline const kDeadlineInfinite{RvTimeout()};

RvDeadline::RvDeadline() : RvTime() {}

RvDeadline::RvDeadline(RvTimeout const& timeout) : RvTime(timeout) {}

RvDeadline::RvDeadline(RvDeadline const& other) : RvTime(other) { RvDeadline::Normalize(); }

RvDeadline& RvDeadline::operator=(RvDeadline const& other) {
  RvTime::operator=(other);
  return *this;
}

void RvDeadline::Normalize() {
  RvTime::Normalize();
  if (*this < RvTime()) Infinite();
}

}  // namespace base
}  // namespace ravlo
