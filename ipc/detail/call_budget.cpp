#include "ipc/detail/call_budget.h"

namespace ravlo {
namespace ipc {
namespace detail {

int CallBudget::LeftMilliseconds() {
  if (whole_.IsInfinite()) return -1;
  auto const now = std::chrono::steady_clock::now();
  if (!started_) {
    started_ = true;
    end_ = now + std::chrono::milliseconds(whole_.AsUnit(base::RvTimeout::MILLISECONDS));
  }
  if (!(now < end_)) return 0;
  // Rounded up: a wait must not end before the moment, or it would end in a spin of zero waits.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end_ - now).count());
}

base::RvTimeout CallBudget::Left() {
  int const left = LeftMilliseconds();
  if (left < 0) return base::kTimeoutInfinite;
  return base::RvTimeout(left, base::RvTimeout::MILLISECONDS);
}

}  // namespace detail
}  // namespace ipc
}  // namespace ravlo
