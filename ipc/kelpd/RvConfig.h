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

// The value that means "not defined" for GetValue: the empty string.
extern std::string const& kStrNone;

// Asks the daemon for an application's settings (a map of key and value strings).
class RvConfigClient : public ipc::RvClientProtocol {
public:
  typedef std::map<std::string, std::string> Params;

  // A process id of 0 stands for the calling process; `kind` chooses request kind 3 over 1.
  RvConfigClient(unsigned int appId, std::string appName, unsigned int pid, bool kind);
  ~RvConfigClient() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildRequest(ipc::RvPDU* request) override;
  bool ParseResponse(ipc::RvPDU* response) override;

  Params const& GetParams() const { return m_params; }
  // A copy of the named value; RvException for a key the daemon did not send or sent empty.
  std::string GetValue(std::string const& key);

private:
  std::int32_t m_response_code;
  RvRequestHead m_head;  // application id, application name, process id
  bool m_kind;
  Params m_params;
};

// Answers configuration reads through the application's callback.
class RvConfigServer : public ipc::RvServerProtocol {
public:
  // (descriptor, application id, application name, process id, kind flag, peer address)
  typedef boost::tuples::tuple<int, unsigned int, std::string, unsigned int, bool, std::string> Request;
  // (accepted, parameters to send back)
  typedef boost::tuples::tuple<bool, std::map<std::string, std::string> > Answer;
  typedef boost::function1<Answer, Request const&> Callback;

  explicit RvConfigServer(Callback callback);
  ~RvConfigServer() override;

  ipc::RvPDU* CreatePDU() override;
  bool IsComplete() const override;
  std::uint32_t GetID() const override;
  bool BuildResponse(ipc::RvPDU* request, ipc::RvPDU* response) override;

private:
  Callback m_callback;
};

}  // namespace kelpd
}  // namespace ravlo
