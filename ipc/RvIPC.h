#pragma once
#include "base/RvTime.h"
#include "ipc/RvIfIPC.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace ravlo {
namespace ipc {

class RvIpcAddress;

// The text "*" that stands for no particular address.
std::string const& GetAnyStr();

// The state every kind of connection carries: role and state flags, the two addresses and the
// end-of-use time by which pools retire idle connections. One thread uses an object at a time.
class RvIPC : public RvIfIPC {
public:
  RvIPC();
  ~RvIPC() override;

  bool IsConnected() const override;
  bool IsServer() const override;
  bool IsClient() const override;
  std::string const& GetLocalAddressAsString() const override;
  std::string const& GetRemoteAddressAsString() const override;
  std::string AsString() const override;
  base::RvTime const& GetEndUsing() const override;
  void UsingEnd(unsigned seconds) override;
  void MarkNontouch() override;
  bool IsNontouch() const override;

  virtual bool IsListening() const;
  virtual void SetServerRole(bool server);
  virtual void SetConnected(bool connected);
  virtual boost::shared_ptr<RvIpcAddress> GetLocalAddress() const;
  virtual boost::shared_ptr<RvIpcAddress> GetRemoteAddress() const;
  // A fresh, unopened object of the same kind with empty addresses and the same flags.
  virtual boost::shared_ptr<RvIPC> Clone() const = 0;
  virtual void SetListening(bool listening);
  virtual void SetLocalAddress(boost::shared_ptr<RvIpcAddress> address);
  virtual void SetRemoteAddress(boost::shared_ptr<RvIpcAddress> address);
  // The address's spec, or "*" for a null address or an empty spec.
  virtual std::string const& GetAddressAsString(boost::shared_ptr<RvIpcAddress> address) const;

private:
  bool listening_;
  bool server_;
  bool connected_;
  bool nontouch_;
  boost::shared_ptr<RvIpcAddress> local_;
  boost::shared_ptr<RvIpcAddress> remote_;
  base::RvTime end_using_;
};

}  // namespace ipc
}  // namespace ravlo
