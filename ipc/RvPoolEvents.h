#pragma once
#include <boost/any.hpp>

#include <set>
#include <utility>

namespace ravlo {
namespace ipc {

// Ids of the events that pass through a pool's multi-waiter event. 0 and 1 belong to the
// event itself (no event; the event is being destroyed).
unsigned int const kPoolEventNone = 0;
unsigned int const kPoolEventDestroyed = 1;
unsigned int const kPoolEventReserved = 2;
// Broadcast by WakeUpAll: the pool's state changed, waiters ask again.
unsigned int const kPoolEventStateChanged = 0x101;
unsigned int const kPoolEventReserved2 = 0x102;
// A new connection is ready.
unsigned int const kPoolEventConnectionReady = 0x103;
// A counted connection was closed: one waiter may take its place.
unsigned int const kPoolEventConnectionClosed = 0x104;
// Cancel the thread whose id is the value.
unsigned int const kPoolEventCancelThread = 0x105;
// A cancelled thread acknowledged.
unsigned int const kPoolEventCancelAcknowledged = 0x106;

typedef std::pair<unsigned int, boost::any> RvPoolEvent;

// The constant events, each an id with the integer value 0.
extern RvPoolEvent const kEvNone;
extern RvPoolEvent const kEvDestroyed;
extern RvPoolEvent const kEvReserved;
extern RvPoolEvent const kEvStateChanged;
extern RvPoolEvent const kEvReserved2;
extern RvPoolEvent const kEvConnectionReady;
extern RvPoolEvent const kEvConnectionClosed;
extern RvPoolEvent const kEvCancelAcknowledged;

// What an on-demand pool's Sleep waits for: a change of the pool's state alone.
extern std::set<unsigned int> const kOnDemandSleepIds;

}  // namespace ipc
}  // namespace ravlo
