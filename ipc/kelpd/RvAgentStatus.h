#pragma once
#include "ipc/RvMessageConventions.h"
#include "ipc/RvProtocol.h"

#include <boost/function.hpp>
#include <boost/tuple/tuple.hpp>

#include <cstdint>

namespace ravlo {
namespace kelpd {

// Asks the agent for its status and status code; the request carries no field.
class RvAgentStatusClient : public ipc::RvClientProtocol {
public:
  RvAgentStatusClient();
  ~RvAgentStatusClient() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildRequest(ipc::RvPDU* request) override;
  bool ParseResponse(ipc::RvPDU* response) override;

  // Both 0 until a response has been read.
  std::uint32_t GetAgentStatus() const { return m_status; }
  std::uint32_t GetAgentStatusCode() const { return m_status_code; }

private:
  std::int32_t m_response_code;
  std::uint32_t m_status;
  std::uint32_t m_status_code;
};

// Answers status requests with what the application's callback reports; it never refuses.
class RvAgentStatusServer : public ipc::RvServerProtocol {
public:
  // (status, status code)
  typedef boost::tuples::tuple<std::uint32_t, std::uint32_t> Answer;
  typedef boost::function0<Answer> Callback;

  explicit RvAgentStatusServer(Callback callback);
  ~RvAgentStatusServer() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) override;

private:
  Callback m_callback;
};

}  // namespace kelpd
}  // namespace ravlo
