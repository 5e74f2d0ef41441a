#pragma once
#include <boost/shared_ptr.hpp>

namespace ravlo {
namespace ipc {

class RvIPC;
class RvSessionPoolManager;

// How every pool makes its connections. Both operations run on the calling thread (an
// executing thread, or a persistent pool's maintain thread), block while the pool is
// suspended, and ask the pool's connection handler whether to keep a new connection.
class RvPoolUtility {
public:
  // Connects to the first of the pool's addresses that answers; null when no connection
  // object could be made for any address. The failure of the last address tried is thrown
  // (a std::logic_error naming it); earlier ones are logged.
  static boost::shared_ptr<RvIPC> CreateClientConnection(RvSessionPoolManager* manager, bool wait);
  // Accepts one connection on `listening`; failures are thrown.
  static boost::shared_ptr<RvIPC> CreateServerConnection(RvSessionPoolManager* manager,
                                                         boost::shared_ptr<RvIPC> listening);
};

}  // namespace ipc
}  // namespace ravlo
