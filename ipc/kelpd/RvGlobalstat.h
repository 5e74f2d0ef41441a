#pragma once
#include "ipc/RvMessageConventions.h"
#include "ipc/RvProtocol.h"
#include "ipc/kelpd/RvStatRecords.h"

#include <boost/function.hpp>
#include <boost/tuple/tuple.hpp>

#include <cstdint>
#include <vector>

namespace ravlo {
namespace kelpd {

// Sends the application's global counters to the daemon.
class RvGlobalstatClient : public ipc::RvClientProtocol {
public:
  // Keeps a copy, so the caller's list may change or go while the exchange runs.
  explicit RvGlobalstatClient(std::vector<StatInfo> const& counters);
  ~RvGlobalstatClient() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildRequest(ipc::RvPDU* request) override;
  // True whatever the daemon answered; its answer is GetResult.
  bool ParseResponse(ipc::RvPDU* response) override;
  // Whether the daemon took the counters; false until a response has been read.
  virtual bool GetResult() const;

private:
  std::vector<StatInfo> m_counters;
  bool m_result;
};

// Receives global counters and answers what the application's callback decides.
class RvGlobalstatServer : public ipc::RvServerProtocol {
public:
  // (descriptor, counters); the callback may change the list it is given.
  typedef boost::tuples::tuple<int, std::vector<StatInfo>&> Request;
  typedef boost::function1<bool, Request const&> Callback;

  explicit RvGlobalstatServer(Callback callback);
  ~RvGlobalstatServer() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) override;

private:
  Callback m_callback;
};

}  // namespace kelpd
}  // namespace ravlo
