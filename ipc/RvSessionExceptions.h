#pragma once
#include "base/RvException.h"

#include <string>

namespace ravlo {
namespace base {

// The session was closed: the caller gives up. "session has been closed: thread has been canceled".
class RvSessionClosed : public RvThreadCanceled {
public:
  RvSessionClosed();
  ~RvSessionClosed() override;
};

// The session was deleted under the caller: "<prefix>session has been deleted: thread has been
// canceled" (the prefix is followed by no separator).
class RvSessionDestroyed : public RvThreadCanceled {
public:
  explicit RvSessionDestroyed(std::string const& prefix);
  ~RvSessionDestroyed() override;
};

// The session's state changed under the request: the caller asks again.
// Not a cancellation, so loops that end on RvThreadCanceled do not catch it.
class RvNeedRecall : public RvException {
public:
  RvNeedRecall();
  ~RvNeedRecall() override;
};

}  // namespace base
}  // namespace ravlo
