#pragma once
#include "base/RvTimeout.h"

namespace ravlo {
namespace base {
class RvDeadline;
}

namespace ipc {
namespace detail {

// The time a transfer may still wait: infinite for an infinite deadline, nothing at all once a
// finite deadline has passed (bytes already there can still be taken).
base::RvTimeout TimeLeft(base::RvDeadline const& deadline);

}  // namespace detail
}  // namespace ipc
}  // namespace ravlo
