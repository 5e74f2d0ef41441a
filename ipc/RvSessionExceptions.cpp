/*
 * Gives each session exception its message: closing and deleting a session are cancellations built
 * on RvThreadCanceled, while RvNeedRecall is a plain RvException that asks for a retry.
 */
#include "ipc/RvSessionExceptions.h"

namespace ravlo {
namespace base {

RvSessionClosed::RvSessionClosed() : RvThreadCanceled("session has been closed") {}

RvSessionClosed::~RvSessionClosed() = default;

RvSessionDestroyed::RvSessionDestroyed(std::string const& prefix)
    : RvThreadCanceled(prefix + "session has been deleted") {}

RvSessionDestroyed::~RvSessionDestroyed() = default;

RvNeedRecall::RvNeedRecall() : RvException("function should be recalled") {}

RvNeedRecall::~RvNeedRecall() = default;

}  // namespace base
}  // namespace ravlo
