/*
 * Turns a deadline into the wait still allowed: an infinite deadline stays infinite, a passed one
 * allows none, otherwise what remains until it.
 */
#include "ipc/detail/time_left.h"

#include "base/RvDeadline.h"
#include "base/RvTime.h"

namespace ravlo {
namespace ipc {
namespace detail {

base::RvTimeout TimeLeft(base::RvDeadline const& deadline) {
  if (deadline.IsInfinite()) return base::kTimeoutInfinite;
  base::RvTime const now;
  if (!(now < deadline)) return base::kTimeoutNowait;
  return deadline - now;
}

}  // namespace detail
}  // namespace ipc
}  // namespace ravlo
