/*
 * Converts between a text spec and a Unix-domain endpoint. Parse accepts "local:" or "unix:"
 * followed by a path and puts the path into the endpoint. Assemble rebuilds the spec from the
 * endpoint, always with "local:", so "unix:/run/a" comes back as "local:/run/a". Equality compares
 * only domains and endpoint paths. Assignment from an address of another domain clears the spec,
 * the domain and the endpoint. GetFilename turns the path into cached C text for the file calls
 * the socket makes.
 */
#include "ipc/RvUnixSocketAddress.h"

#include "ipc/detail/log_text.h"

namespace ravlo {
namespace ipc {
using log4cxx::Level;

namespace {
char const kLocalPrefix[] = "local:";
char const kUnixPrefix[] = "unix:";

bool StartsWith(std::string const& text, char const* prefix, std::size_t length) {
  // Compares at most `length` characters. A spec shorter than the prefix, such as "unix" against
  // "unix:", gives a non-zero result and fails.
  return text.compare(0, length, prefix) == 0;
}
}  // namespace

RvUnixSocketAddress::RvUnixSocketAddress(std::string const& spec) : RvSocketAddress(spec, kIpcDomainUnix) {}

RvUnixSocketAddress::RvUnixSocketAddress(RvIpcAddress const& other) {
  if (other.GetDomain() == kIpcDomainUnix) {
    SetSpec(other.GetSpec());
    // A Unix domain is taken to mean the object is an RvUnixSocketAddress. filename_ is not copied
    // here and is filled again on demand.
    endpoint_ = static_cast<RvUnixSocketAddress const&>(other).endpoint_;
    SetDomain(kIpcDomainUnix);
  } else {
    SetDomain(kIpcDomainNone);
  }
}

RvUnixSocketAddress::RvUnixSocketAddress(RvUnixSocketAddress const& other)
    : RvSocketAddress(other), endpoint_(other.endpoint_), filename_(other.filename_) {}

RvUnixSocketAddress::~RvUnixSocketAddress() = default;

bool RvUnixSocketAddress::Parse() {
  std::string const& spec = GetSpec();
  std::size_t prefix;
  // sizeof minus one leaves out the terminating NUL: 6 characters for "local:", 5 for "unix:".
  if (StartsWith(spec, kLocalPrefix, sizeof kLocalPrefix - 1)) {
    prefix = sizeof kLocalPrefix - 1;
  } else if (StartsWith(spec, kUnixPrefix, sizeof kUnixPrefix - 1)) {
    prefix = sizeof kUnixPrefix - 1;
  } else {
    RVIPC_LOG(Level::DEBUG, "UnixSocketAddress::Parse(", spec,
              ") failed - specifiers 'unix:' or 'local:' were not found");
    return false;
  }
  // The path ends at the first NUL; a path too long for the socket address throws here.
  endpoint_.path(std::string(spec.c_str() + prefix));
  SetDomain(kIpcDomainUnix);
  return true;
}

bool RvUnixSocketAddress::Assemble() {
  SetSpec(kLocalPrefix + endpoint_.path());
  return true;
}

std::string RvUnixSocketAddress::AsString() const { return GetSpec(); }

bool RvUnixSocketAddress::operator==(RvIpcAddress const& other) const {
  // Only the paths decide, so "unix:/a" and "local:/a" compare equal.
  if (other.GetDomain() != kIpcDomainUnix) return false;
  return endpoint_.path() == static_cast<RvUnixSocketAddress const&>(other).endpoint_.path();
}

RvUnixSocketAddress& RvUnixSocketAddress::operator=(RvIpcAddress const& other) {
  if (other.GetDomain() == kIpcDomainUnix) {
    // Self-assignment is skipped, so the spec is not rewritten from itself.
    if (&other != this) {
      SetSpec(other.GetSpec());
      SetDomain(kIpcDomainUnix);
      endpoint_ = static_cast<RvUnixSocketAddress const&>(other).endpoint_;
    }
  } else {
    SetSpec(std::string());
    SetDomain(kIpcDomainNone);
    endpoint_ = Endpoint();
  }
  return *this;
}

RvUnixSocketAddress& RvUnixSocketAddress::operator=(RvUnixSocketAddress const& other) {
  return operator=(static_cast<RvIpcAddress const&>(other));
}

// The endpoint's size is the address length passed to bind and connect alongside GetSocketAddress.
unsigned RvUnixSocketAddress::Size() const { return static_cast<unsigned>(endpoint_.size()); }

RvIpcAddress* RvUnixSocketAddress::Clone() const { return new RvUnixSocketAddress(*this); }

bool RvUnixSocketAddress::SetSockName(int fd) { return RvSocketAddress::SetSockName(fd, endpoint_); }

bool RvUnixSocketAddress::SetPeerName(int fd) { return RvSocketAddress::SetPeerName(fd, endpoint_); }

void RvUnixSocketAddress::SetAfterAccept(sockaddr* address, unsigned length) {
  RvSocketAddress::SetAfterAccept(address, length, endpoint_);
}

// const_cast lets a const address hand the endpoint's raw storage to bind and connect.
sockaddr* RvUnixSocketAddress::GetSocketAddress() const { return const_cast<Endpoint&>(endpoint_).data(); }

char const* RvUnixSocketAddress::GetFilename() const {
  // An empty path leaves the cache empty, so the path is read again on every such call.
  if (filename_.empty()) filename_ = endpoint_.path();
  return filename_.c_str();
}

}  // namespace ipc
}  // namespace ravlo
