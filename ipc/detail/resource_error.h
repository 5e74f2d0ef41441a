#pragma once
#include <cerrno>

namespace ravlo {
namespace ipc {
namespace detail {

// The process is short of descriptors or memory. An accept that fails so leaves its listener
// sound and its peer waiting, and may succeed a moment later: whoever accepts decides whether
// and when to try again, and reports it.
inline bool IsResourceError(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace detail
}  // namespace ipc
}  // namespace ravlo
