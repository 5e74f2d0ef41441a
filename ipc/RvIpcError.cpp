/*
 * Builds the transport error messages by plain concatenation of operation, connection text and
 * detail; each subclass adds its own words to the detail.
 */
#include "ipc/RvIpcError.h"

#include "ipc/RvIPC.h"

namespace ravlo {
namespace ipc {

// The base gets an empty text, and what() returns message_. E.g. RvIpcErrorClosedByPeer(c, "read
// ") gives "read " + c->AsString() + "- closed by peer"; a null connection leaves out the middle
// part.
RvIpcError::RvIpcError(RvIPC const* connection, std::string const& what, std::string const& detail)
    : base::RvException(std::string()),
      message_(what + (connection ? connection->AsString() : std::string()) + detail) {}

RvIpcError::~RvIpcError() = default;

char const* RvIpcError::what() const noexcept { return message_.c_str(); }

RvIpcErrorClosed::RvIpcErrorClosed(RvIPC const* connection, std::string const& what, std::string const& detail)
    : RvIpcError(connection, what, "- closed" + detail) {}

RvIpcErrorClosed::~RvIpcErrorClosed() = default;

RvIpcErrorClosedByPeer::RvIpcErrorClosedByPeer(RvIPC const* connection, std::string const& what)
    : RvIpcErrorClosed(connection, what, " by peer") {}

RvIpcErrorClosedByPeer::~RvIpcErrorClosedByPeer() = default;

}  // namespace ipc
}  // namespace ravlo
