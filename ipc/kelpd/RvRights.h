#pragma once
#include "ipc/RvMessageConventions.h"
#include "ipc/RvProtocol.h"

#include <boost/function.hpp>
#include <boost/tuple/tuple.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ravlo {
namespace kelpd {

// Asks the daemon which of a list of numeric rights the application holds.
class RvRightsClient : public ipc::RvClientProtocol {
public:
  typedef std::map<std::uint32_t, bool> Rights;

  // A process id of 0 stands for the calling process.
  RvRightsClient(std::uint32_t appId, std::string appName, std::vector<std::uint32_t> ids, std::uint32_t pid);
  ~RvRightsClient() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildRequest(ipc::RvPDU* request) override;
  bool ParseResponse(ipc::RvPDU* response) override;

  Rights const& GetRights() const { return m_rights; }
  // The flag of a right the daemon reported; RvException for any other id, which is never
  // taken as either granted or refused.
  bool HaveRight(std::uint32_t id);

private:
  std::int32_t m_response_code;
  RvRequestHead m_head;  // application id, application name, process id
  Rights m_rights;
  std::vector<std::uint32_t> m_ids;
};

// Answers rights requests through the application's callback.
class RvRightsServer : public ipc::RvServerProtocol {
public:
  // (descriptor, application id, application name, process id, peer address, requested ids)
  typedef boost::tuples::tuple<int, std::uint32_t, std::string const&, std::uint32_t, std::string const&,
                               std::vector<std::uint32_t> const&>
      Request;
  // (success, rights to report)
  typedef boost::tuples::tuple<bool, std::map<std::uint32_t, bool> > Answer;
  typedef boost::function1<Answer, Request const&> Callback;

  explicit RvRightsServer(Callback callback);
  ~RvRightsServer() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) override;

private:
  Callback m_callback;
};

}  // namespace kelpd
}  // namespace ravlo
