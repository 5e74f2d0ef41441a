#pragma once
#include "base/RvTimeout.h"

#include <chrono>

namespace ravlo {
namespace ipc {
namespace detail {

// The time one call may spend waiting, however many waits it takes. The limit a caller
// gives a transfer bounds the whole transfer: a peer that sends or takes a byte now and then
// must not restart it. The clock starts at the first wait, so a call that never waits never
// reads it.
class CallBudget {
public:
  explicit CallBudget(base::RvTimeout const& whole) : whole_(whole) {}

  // The limit the caller gave, for error texts.
  base::RvTimeout const& Whole() const { return whole_; }
  // What the next wait may take: infinite for an infinite limit; nothing once it is spent
  // (bytes already there can still be taken).
  base::RvTimeout Left();
  // The same in milliseconds for poll: -1 for no limit.
  int LeftMilliseconds();

private:
  base::RvTimeout whole_;
  bool started_ = false;
  std::chrono::steady_clock::time_point end_;
};

}  // namespace detail
}  // namespace ipc
}  // namespace ravlo
