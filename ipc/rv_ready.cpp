/*
 * Builds lists of poll records for IPC connections and plain descriptors, and waits on them with
 * poll. Select copies the list into a pollfd array, waits, and reports the lowest ready position,
 * so earlier records win when several are ready. The copy mode decides which records get their
 * returned events written back. An empty list is a parameter error, a passed timeout returns
 * size_t(-1), and an interrupted wait is started again.
 */
#include "ipc/rv_ready.h"

#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/detail/log_text.h"

#include <cerrno>
#include <string>

namespace ravlo {
namespace ipc {

using base::RvException;
using base::RvParameterError;
using base::RvSystemError;
using base::RvTimeout;
using detail::ErrorText;
using detail::Hex;
using log4cxx::Level;

// Starts with descriptor -1, which poll skips, and no requested events. The pollfd members are
// assigned in the body because the base is not in the initializer list.
event::event() : connection(), tag(0) {
  fd = -1;
  events = 0;
  revents = 0;
}

// Adds a record with a null connection, for a plain descriptor such as a control pipe.
void AddEvent(int fd, int events, RvEventList& list, int tag) {
  event record;
  record.fd = fd;
  record.events = static_cast<short>(events);
  record.revents = 0;
  record.tag = tag;
  list.push_back(record);
}

// Every record made from a list gets tag 0.
void AddEvents(std::list<boost::shared_ptr<RvIPC>>& connections, int events, RvEventList& list) {
  AddEvents(connections.begin(), connections.end(), events, list, 0);
}

namespace {

// kCopyNone writes nothing back, kCopyFirst writes only the returned record's events, and kCopyAll
// writes every record's events, zeros included.
enum CopyReturned { kCopyNone, kCopyFirst, kCopyAll };

std::size_t Select(RvEventList& list, RvTimeout const& timeout, CopyReturned copy) {
  std::size_t const count = list.size();
  if (count == 0) {
    RVIPC_LOG(Level::FATAL, "::SelectReady: nothing for waiting - control fd is invalid and not IPC descriptors");
    throw RvParameterError("::SelectReady", "connections for waiting");
  }
  std::vector<pollfd> records;
  records.reserve(count);
  for (;;) {
    // Rebuilt from the list on every pass, so a retry polls the same records.
    records.clear();
    for (event const& e : list) records.push_back(pollfd{e.fd, e.events, e.revents});
    // On EINTR the loop polls again with the same timeout object, so each retry waits the whole
    // timeout anew.
    int const result = ::poll(records.data(), count, timeout.AsUnit(RvTimeout::MILLISECONDS));
    if (result == 0 && !timeout.IsInfinite()) {
      RVIPC_LOG(Level::DEBUG, "::SelectReady: waiting for ", count,
                " connections is timed out (timeout=", timeout.AsString(), ")");
      return static_cast<std::size_t>(-1);
    }
    if (result < 0) {
      int const error = errno;
      if (error == EINTR) {
        RVIPC_LOG(Level::DEBUG, "::SelectReady: waiting for ", count, " connections is interrupted");
        continue;
      }
      RVIPC_LOG(Level::ERROR, "multiplexor waiting for ", count, " connections was failed : ", ErrorText(error));
      throw RvSystemError("multiplexor fails", error);
    }
    // Copying the zeros too clears events left in the list from an earlier wait.
    if (copy == kCopyAll) {
      for (std::size_t i = 0; i < count; ++i) list[i].revents = records[i].revents;
    }
    // Example: with three records and only 1 and 2 ready, the result is 1; under kCopyAll record
    // 2's events stay stored for the caller's next pass.
    for (std::size_t i = 0; i < count; ++i) {
      if (records[i].revents == 0) continue;
      if (copy == kCopyFirst) list[i].revents = records[i].revents;
      RVIPC_LOG(Level::DEBUG, "::SelectReady: an event(0x", Hex(static_cast<unsigned short>(records[i].revents)),
                ") is occured for connection(fd=", records[i].fd, ")");
      return i;
    }
    RVIPC_LOG(Level::FATAL,
              "::SelectReady: something strange has happened - poller is returned but no ready "
              "descriptors");
    throw RvException("::SelectReady - poller method doesn't return ready connections");
  }
}

}  // namespace

std::size_t SelectReady(RvEventList& list, RvTimeout const& timeout, bool copyReturned) {
  return Select(list, timeout, copyReturned ? kCopyFirst : kCopyNone);
}

std::size_t SelectAllReady(RvEventList& list, RvTimeout const& timeout) { return Select(list, timeout, kCopyAll); }

// Returns the connection's own Close result.
bool Closer::operator()(boost::shared_ptr<RvIPC>& connection) const {
  if (!connection) return false;
  return connection->Close();
}

}  // namespace ipc
}  // namespace ravlo
