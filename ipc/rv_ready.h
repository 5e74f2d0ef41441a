#pragma once
#include "ipc/RvIPC.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <list>
#include <vector>

#include <poll.h>

namespace ravlo {
namespace base {
class RvTimeout;
}

namespace ipc {

// One wait record: a poll record plus the connection owning the descriptor (null for a plain
// descriptor such as a control pipe) and a caller's tag carried along unchanged.
struct event : pollfd {
  event();
  boost::shared_ptr<RvIPC> connection;
  int tag;
};

// The position of a record is its identity: lower positions win when several are ready.
typedef std::vector<event> RvEventList;

void AddEvent(int fd, int events, RvEventList& list, int tag);

// Appends a record per connection of [first, last), in order; the connections must not be null.
template <class Iterator>
void AddEvents(Iterator first, Iterator last, int events, RvEventList& list, int tag);

void AddEvents(std::list<boost::shared_ptr<RvIPC>>& connections, int events, RvEventList& list);

// Waits until a record is ready and returns the lowest ready position, or size_t(-1) when the
// timeout passes. With copyReturned the returned events of that one record are stored in it.
std::size_t SelectReady(RvEventList& list, base::RvTimeout const& timeout, bool copyReturned);
// The same, storing the returned events of every record, so that all the records one wait
// found ready can be handled before the next wait.
std::size_t SelectAllReady(RvEventList& list, base::RvTimeout const& timeout);

// Closes a connection of a pool's list; false for a null pointer.
struct Closer {
  bool operator()(boost::shared_ptr<RvIPC>& connection) const;
};

template <class Iterator>
void AddEvents(Iterator first, Iterator last, int events, RvEventList& list, int tag) {
  for (; first != last; ++first) {
    event record;
    record.fd = (*first)->GetFileHandle();
    record.events = static_cast<short>(events);
    record.revents = 0;
    record.connection = *first;
    record.tag = tag;
    list.push_back(record);
  }
}

}  // namespace ipc
}  // namespace ravlo
