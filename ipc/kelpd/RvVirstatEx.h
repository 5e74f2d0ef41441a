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

// Sends the infected objects found to the daemon.
class RvVirstatExClient : public ipc::RvClientProtocol {
public:
  // Keeps a copy, so the caller's list may change or go while the exchange runs.
  explicit RvVirstatExClient(std::vector<ObjectInfoEx> const& objects);
  ~RvVirstatExClient() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildRequest(ipc::RvPDU* request) override;
  // False when the daemon answered 0.
  bool ParseResponse(ipc::RvPDU* response) override;

private:
  std::vector<ObjectInfoEx> m_objects;
};

// Receives infected-object records and hands them to the application's callback.
class RvVirstatExServer : public ipc::RvServerProtocol {
public:
  // (descriptor, infected objects)
  typedef boost::tuples::tuple<int, std::vector<ObjectInfoEx> const&> Request;
  typedef boost::function1<void, Request const&> Callback;

  explicit RvVirstatExServer(Callback callback);
  ~RvVirstatExServer() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) override;

private:
  Callback m_callback;
};

}  // namespace kelpd
}  // namespace ravlo
