#pragma once
#include <boost/shared_ptr.hpp>

#include <string>

namespace ravlo {
namespace ipc {

class RvIPC;
class RvIpcAddress;

// Turns address specs into address objects and makes unconnected connection objects with both
// addresses installed. Holds no data; programs reach it through RvSingleton<RvIpcFactory>.
class RvIpcFactory {
public:
  RvIpcFactory() {}

  // Null for the empty spec, "*" and a spec of neither kind. A parser's exception (a host
  // with white space, a socket path too long) reaches the caller.
  boost::shared_ptr<RvIpcAddress> CreateAddress(std::string const& spec) const;

  // Null, with the reason logged, when no connection can be made of the two addresses.
  boost::shared_ptr<RvIPC> CreateIPC(boost::shared_ptr<RvIpcAddress> local,
                                     boost::shared_ptr<RvIpcAddress> remote) const;
  // The connection holds clones of the two addresses.
  boost::shared_ptr<RvIPC> CreateIPC(RvIpcAddress const& local, RvIpcAddress const& remote) const;
  // A client passes an empty local spec; a server passes an empty remote spec.
  boost::shared_ptr<RvIPC> CreateIPC(std::string const& local, std::string const& remote) const;
};

}  // namespace ipc
}  // namespace ravlo
