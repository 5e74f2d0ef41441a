#pragma once
#include <cstdint>

namespace ravlo {
namespace ipc {

class RvPDU;

// One request/response exchange that a session runs over a pooled connection. The session
// writes or reads the identifier, makes the two units through CreatePDU and drives the rounds
// until IsComplete says the exchange needs no more.
class RvProtocol {
public:
  RvProtocol() {}
  RvProtocol(RvProtocol const&) = delete;
  RvProtocol& operator=(RvProtocol const&) = delete;
  virtual ~RvProtocol();

  // A new unit that the caller owns and deletes.
  virtual RvPDU* CreatePDU() = 0;
  virtual bool IsComplete() const = 0;
  // 0: the identifier is not exchanged.
  virtual std::uint32_t GetID() const = 0;
};

// The client side: builds each request and parses the response straight from the connection.
class RvClientProtocol : public RvProtocol {
public:
  RvClientProtocol() {}
  ~RvClientProtocol() override;

  virtual bool BuildRequest(RvPDU* request) = 0;
  virtual bool ParseResponse(RvPDU* response) = 0;
  virtual bool IsErrorOnServer() { return false; }
};

// The server side: reads the whole request before it writes the response. One object serves
// every exchange of a server session, possibly on several threads at once.
class RvServerProtocol : public RvProtocol {
public:
  RvServerProtocol() {}
  ~RvServerProtocol() override;

  virtual bool BuildResponse(RvPDU* request, RvPDU* response) = 0;
};

}  // namespace ipc
}  // namespace ravlo
