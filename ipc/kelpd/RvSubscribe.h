#pragma once
#include "ipc/RvMessageConventions.h"
#include "ipc/RvProtocol.h"

#include <boost/function.hpp>
#include <boost/tuple/tuple.hpp>

#include <cstdint>
#include <string>

namespace ravlo {
namespace kelpd {

// Subscribes an application to the daemon's events with one string (where to reach it).
class RvSubscribeClient : public ipc::RvClientProtocol {
public:
  // A process id of 0 stands for the calling process.
  RvSubscribeClient(std::uint32_t appId, std::string appName, std::string subscription, std::uint32_t pid);
  ~RvSubscribeClient() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildRequest(ipc::RvPDU* request) override;
  bool ParseResponse(ipc::RvPDU* response) override;

private:
  std::int32_t m_response_code;
  RvRequestHead m_head;  // application id, application name, process id
  std::string m_subscription;
};

// Accepts or refuses subscriptions through the application's callback.
class RvSubscribeServer : public ipc::RvServerProtocol {
public:
  // (descriptor, application id, application name, process id, peer address, subscription string)
  typedef boost::tuples::tuple<int, std::uint32_t, std::string const&, std::uint32_t, std::string const&, std::string>
      Request;
  typedef boost::function1<bool, Request const&> Callback;

  explicit RvSubscribeServer(Callback callback);
  ~RvSubscribeServer() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) override;

private:
  Callback m_callback;
};

}  // namespace kelpd
}  // namespace ravlo
