#include "ipc/RvSingleton.h"

namespace ravlo {
namespace patterns {
namespace detail {

std::recursive_mutex& SingletonCreationLock() {
  // Never destroyed: a singleton may be asked for while the process exits.
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

}  // namespace detail
}  // namespace patterns
}  // namespace ravlo
