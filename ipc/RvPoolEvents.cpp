/*
 * Defines the constant pool events, each pairing an id with a boost::any that holds the integer 0,
 * and the set of ids that an on-demand pool's Sleep waits on.
 */
#include "ipc/RvPoolEvents.h"

namespace ravlo {
namespace ipc {

RvPoolEvent const kEvNone(kPoolEventNone, boost::any(0));
RvPoolEvent const kEvDestroyed(kPoolEventDestroyed, boost::any(0));
RvPoolEvent const kEvReserved(kPoolEventReserved, boost::any(0));
RvPoolEvent const kEvStateChanged(kPoolEventStateChanged, boost::any(0));
RvPoolEvent const kEvReserved2(kPoolEventReserved2, boost::any(0));
RvPoolEvent const kEvConnectionReady(kPoolEventConnectionReady, boost::any(0));
RvPoolEvent const kEvConnectionClosed(kPoolEventConnectionClosed, boost::any(0));
RvPoolEvent const kEvCancelAcknowledged(kPoolEventCancelAcknowledged, boost::any(0));

// A single id, so connection-ready or connection-closed events are not among those an on-demand
// Sleep waits for.
std::set<unsigned int> const kOnDemandSleepIds{kPoolEventStateChanged};

}  // namespace ipc
}  // namespace ravlo
