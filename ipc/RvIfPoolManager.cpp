/*
 * Out-of-line destructors for the pool interfaces, and the handler slot that starts empty and
 * RegisterNotify overwrites.
 */
#include "ipc/RvIfPoolManager.h"

namespace ravlo {
namespace ipc {

RvIfConnectionHandler::~RvIfConnectionHandler() {}

RvIfPoolManager::~RvIfPoolManager() {}

RvIfSessionPoolManager::RvIfSessionPoolManager() : m_handler(nullptr) {}

RvIfSessionPoolManager::~RvIfSessionPoolManager() {}

void RvIfSessionPoolManager::RegisterNotify(RvIfConnectionHandler const* handler) { m_handler = handler; }

}  // namespace ipc
}  // namespace ravlo
