#pragma once
#include "ipc/RvMessageConventions.h"
#include "ipc/RvProtocol.h"
#include "ipc/kelpd/RvStatRecords.h"

#include <boost/function.hpp>
#include <boost/tuple/tuple.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ravlo {
namespace kelpd {

// Sends the blocked objects and addresses of one origin to the daemon.
class RvVirstatClient : public ipc::RvClientProtocol {
public:
  // Keeps copies, so the caller's lists may change or go while the exchange runs.
  RvVirstatClient(std::string const& origin, std::vector<ObjectInfo> const& objects, std::vector<UrlInfo> const& urls);
  ~RvVirstatClient() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildRequest(ipc::RvPDU* request) override;
  // False when the daemon answered 0.
  bool ParseResponse(ipc::RvPDU* response) override;

private:
  std::vector<ObjectInfo> m_objects;
  std::vector<UrlInfo> m_urls;
  std::string m_origin;
};

// Receives per-object statistics and hands them to the application's callback.
class RvVirstatServer : public ipc::RvServerProtocol {
public:
  // (descriptor, origin, blocked objects, blocked addresses)
  typedef boost::tuples::tuple<int, std::string const&, std::vector<ObjectInfo> const&, std::vector<UrlInfo> const&>
      Request;
  typedef boost::function1<void, Request const&> Callback;

  explicit RvVirstatServer(Callback callback);
  ~RvVirstatServer() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) override;

private:
  Callback m_callback;
};

}  // namespace kelpd
}  // namespace ravlo
