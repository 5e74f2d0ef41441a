#pragma once
#include <string>

struct sockaddr;

namespace ravlo {
namespace ipc {

// The kind of an address.
typedef unsigned RvIpcAddressDomain;
// No usable address: a TCP spec that failed to parse, or one assigned from another kind.
RvIpcAddressDomain const kIpcDomainNone = 0;
// A Unix-domain stream socket ("local:" / "unix:").
RvIpcAddressDomain const kIpcDomainUnix = 1;
// A TCP endpoint ("inet:").
RvIpcAddressDomain const kIpcDomainInet = 2;

// One end of a connection, built from the text (its spec) that users write in settings.
class RvIpcAddress {
public:
  RvIpcAddress();
  RvIpcAddress(RvIpcAddress const& other);
  virtual ~RvIpcAddress();

  // Reads the spec into the raw address.
  virtual bool Parse() = 0;
  // Rebuilds the spec from the raw address, in the canonical form.
  virtual bool Assemble() = 0;
  virtual std::string AsString() const = 0;
  virtual std::string const& GetSpec() const;
  virtual RvIpcAddressDomain GetDomain() const;
  virtual bool operator==(RvIpcAddress const& other) const = 0;
  virtual RvIpcAddress& operator=(RvIpcAddress const& other) = 0;
  // Size in bytes of the raw socket address.
  virtual unsigned Size() const = 0;
  // A new copy that the caller owns.
  virtual RvIpcAddress* Clone() const = 0;
  virtual bool SetFromString(std::string const& spec);
  virtual bool SetSockName(int fd) = 0;
  virtual bool SetPeerName(int fd) = 0;
  virtual void SetAfterAccept(sockaddr* address, unsigned length) = 0;

  void SetSpec(std::string const& spec);
  void SetDomain(RvIpcAddressDomain const& domain);

protected:
  RvIpcAddress(std::string const& spec, RvIpcAddressDomain domain);

private:
  std::string spec_;
  RvIpcAddressDomain domain_;
};

}  // namespace ipc
}  // namespace ravlo
