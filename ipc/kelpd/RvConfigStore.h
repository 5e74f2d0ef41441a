#pragma once
#include "ipc/RvMessageConventions.h"
#include "ipc/RvProtocol.h"

#include <boost/function.hpp>
#include <boost/tuple/tuple.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace ravlo {
namespace kelpd {

// Hands the daemon a map of settings to keep for an application.
class RvConfigStoreClient : public ipc::RvClientProtocol {
public:
  typedef std::map<std::string, std::string> Params;

  // A process id of 0 stands for the calling process; the map is copied.
  RvConfigStoreClient(unsigned int appId, std::string appName, unsigned int pid, Params const& params);
  // Stores an empty map.
  RvConfigStoreClient(unsigned int appId, std::string appName, unsigned int pid);
  ~RvConfigStoreClient() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildRequest(ipc::RvPDU* request) override;
  bool ParseResponse(ipc::RvPDU* response) override;

private:
  std::int32_t m_response_code;
  RvRequestHead m_head;  // application id, application name, process id
  Params m_params;
};

// Receives maps of settings and lets the application's callback accept or refuse them.
class RvConfigStoreServer : public ipc::RvServerProtocol {
public:
  // (descriptor, application id, application name, process id, peer address, received map)
  typedef boost::tuples::tuple<int, unsigned int, std::string const&, unsigned int, std::string const&,
                               std::map<std::string, std::string> const&>
      Request;
  typedef boost::function1<bool, Request const&> Callback;

  explicit RvConfigStoreServer(Callback callback);
  ~RvConfigStoreServer() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) override;

private:
  Callback m_callback;
};

}  // namespace kelpd
}  // namespace ravlo
