#pragma once
#include "ipc/RvMessageConventions.h"
#include "ipc/RvProtocol.h"

#include <boost/function.hpp>
#include <boost/tuple/tuple.hpp>

#include <cstdint>
#include <string>

namespace ravlo {
namespace kelpd {

// Announces an application to the daemon with two strings.
class RvIAmClient : public ipc::RvClientProtocol {
public:
  // A process id of 0 stands for the calling process.
  RvIAmClient(std::uint32_t appId, std::string const& appName, std::string const& first, std::string const& second,
              std::uint32_t pid);
  ~RvIAmClient() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildRequest(ipc::RvPDU* request) override;
  bool ParseResponse(ipc::RvPDU* response) override;

private:
  std::int32_t m_response_code;
  RvRequestHead m_head;  // application id, application name, process id
  std::string m_first;
  std::string m_second;
};

// Accepts or refuses announcements through the application's callback.
class RvIAmServer : public ipc::RvServerProtocol {
public:
  // (descriptor, application id, application name, process id, first string, second string)
  typedef boost::tuples::tuple<int, std::uint32_t, std::string const&, std::uint32_t, std::string const&,
                               std::string const&>
      Request;
  typedef boost::function1<bool, Request const&> Callback;

  explicit RvIAmServer(Callback const& callback);
  ~RvIAmServer() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) override;

private:
  Callback m_callback;
};

}  // namespace kelpd
}  // namespace ravlo
