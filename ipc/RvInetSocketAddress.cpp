/*
 * Holds a TCP endpoint both as spec text and as a boost::asio endpoint. Parse goes from spec to
 * endpoint and Assemble goes the other way. Parse checks the "inet:" prefix and splits port and
 * host at the first "@". The port is resolved by a passive IPv4 lookup; the host either by name
 * lookup or as a dotted IPv4 literal. The domain stays None until every step succeeds. Equality
 * and assignment check the domain first, then compare or copy the endpoint. The raw sockaddr and
 * its size come straight from the endpoint.
 */
#include "ipc/RvInetSocketAddress.h"

#include "ipc/detail/log_text.h"

#include <boost/asio/io_context.hpp>

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace ravlo {
namespace ipc {

using boost::asio::ip::tcp;
using log4cxx::Level;

namespace {
char const kInetPrefix[] = "inet:";
// sizeof counts the closing NUL, so "inet:" gives 6 - 1 = 5.
std::size_t const kInetPrefixLength = sizeof kInetPrefix - 1;

std::string EndpointText(tcp::endpoint const& endpoint) {
  std::ostringstream out;
  out << endpoint;
  return out.str();
}

// IPv4 lookups with `flags`. The address-configured flag leaves out the families the machine
// has no address of, and loopback does not count: on an offline or isolated machine, whose
// only IPv4 address is loopback, even "127.0.0.1" would not resolve. A failed lookup is
// therefore asked once more without that flag.
tcp::resolver::results_type Lookup(std::string const& host, std::string const& service, tcp::resolver::flags flags,
                                   boost::system::error_code& error) {
  // A new io_context for each call; the resolve below is synchronous, so the context is never run.
  boost::asio::io_context io;
  tcp::resolver resolver(io);
  tcp::resolver::results_type results = resolver.resolve(tcp::v4(), host, service, flags, error);
  if ((error || results.empty()) && (flags & tcp::resolver::address_configured)) {
    boost::system::error_code retried;
    tcp::resolver::results_type again =
        resolver.resolve(tcp::v4(), host, service, flags & ~tcp::resolver::address_configured, retried);
    // If the retry fails too, the first error and results are returned.
    if (!retried && !again.empty()) {
      error = retried;
      return again;
    }
  }
  return results;
}
}  // namespace

RvInetSocketAddress::RvInetSocketAddress(std::string const& spec)
    : RvSocketAddress(spec, kIpcDomainInet), endpoint_(tcp::v4(), 0) {}

RvInetSocketAddress::RvInetSocketAddress(RvIpcAddress const& other) : endpoint_(tcp::v4(), 0) {
  if (other.GetDomain() == kIpcDomainInet) {
    SetSpec(other.GetSpec());
    endpoint_ = static_cast<RvInetSocketAddress const&>(other).endpoint_;
    SetDomain(kIpcDomainInet);
  } else {
    SetDomain(kIpcDomainNone);
  }
}

RvInetSocketAddress::RvInetSocketAddress(RvInetSocketAddress const& other)
    : RvSocketAddress(other), endpoint_(other.endpoint_), host_(other.host_) {}

RvInetSocketAddress::~RvInetSocketAddress() = default;

bool RvInetSocketAddress::Parse() {
  std::string const spec = GetSpec();
  // Reset first, so every early return below leaves the address marked unusable.
  SetDomain(kIpcDomainNone);
  // A spec shorter than the prefix also compares unequal, e.g. "local:/x" fails here.
  if (spec.compare(0, kInetPrefixLength, kInetPrefix) != 0) {
    RVIPC_LOG(Level::DEBUG, "InetSocketAddress::Parse(", spec, ") failed - specifier 'inet:' was not found");
    return false;
  }
  // For "inet:80@host", at is 7, port is substr(5, 2) = "80" and host is substr(8) = "host".
  std::size_t const at = spec.find('@');
  if (at == std::string::npos) {
    RVIPC_LOG(Level::ERROR, "inet parser (", spec, ") failed - separator '@' was not found");
    return false;
  }
  // An "@" inside the prefix cannot happen: the prefix was matched above.
  std::string const port = spec.substr(kInetPrefixLength, at - kInetPrefixLength);
  if (!SetPort(port)) {
    RVIPC_LOG(Level::ERROR, "inet parser (", spec, ") failed - cannot get port from ", port);
    return false;
  }
  std::string const host = spec.substr(at + 1);
  if (!SetHost(host, true)) {
    RVIPC_LOG(Level::ERROR, "inet parser (", spec, ") failed - cannot get host from ", host);
    return false;
  }
  SetDomain(kIpcDomainInet);
  return true;
}

bool RvInetSocketAddress::SetPort(std::string const& port) {
  boost::system::error_code error;
  tcp::resolver::results_type results =
      Lookup(std::string(), port, tcp::resolver::passive | tcp::resolver::address_configured, error);
  // An empty result without an error counts as a failure, so begin() below is never taken of an
  // empty list.
  if (!error && results.empty()) error = boost::asio::error::service_not_found;
  if (error) {
    RVIPC_LOG(Level::ERROR, "can`t resolve port number ", port, ": ", error.message());
    return false;
  }
  // Only the port changes; the address part of the endpoint is kept.
  endpoint_.port(results.begin()->endpoint().port());
  return true;
}

bool RvInetSocketAddress::SetHost(std::string const& host, bool lookup) {
  for (char c : host) {
    // The cast keeps isspace defined for bytes above 127.
    if (std::isspace(static_cast<unsigned char>(c))) {
      throw std::invalid_argument("wrong host name '" + host + "'");
    }
  }
  // Stored before resolving, so a failed Resolve still leaves the new host text.
  host_ = host;
  return Resolve(lookup);
}

bool RvInetSocketAddress::Resolve(bool lookup) {
  boost::system::error_code error;
  boost::asio::ip::address address;
  if (lookup) {
    // Service "0" makes the lookup about the host alone; only the address of the first result is
    // used.
    tcp::resolver::results_type results = Lookup(host_, "0", tcp::resolver::address_configured, error);
    if (!error && results.empty()) error = boost::asio::error::host_not_found;
    if (!error) address = results.begin()->endpoint().address();
  } else {
    // Without lookup only a dotted IPv4 literal is accepted, so no name service is asked.
    address = boost::asio::ip::make_address_v4(host_, error);
  }
  if (error) {
    RVIPC_LOG(Level::ERROR, "resolve (", host_, ") failed: ", error.message());
    return false;
  }
  // The port set by SetPort is kept.
  endpoint_.address(address);
  RVIPC_LOG(Level::DEBUG, "InetSocket::Resolve(", host_, ") done to ", EndpointText(endpoint_));
  return true;
}

char const* RvInetSocketAddress::GetHost() const { return host_.c_str(); }

bool RvInetSocketAddress::Assemble() {
  SetSpec(kInetPrefix + EndpointText(endpoint_));
  return true;
}

std::string RvInetSocketAddress::AsString() const { return GetSpec(); }

bool RvInetSocketAddress::operator==(RvIpcAddress const& other) const {
  if (other.GetDomain() != kIpcDomainInet) return false;
  return endpoint_ == static_cast<RvInetSocketAddress const&>(other).endpoint_;
}

RvInetSocketAddress& RvInetSocketAddress::operator=(RvIpcAddress const& other) {
  if (other.GetDomain() == kIpcDomainInet) {
    if (&other != this) {
      SetSpec(other.GetSpec());
      SetDomain(kIpcDomainInet);
      endpoint_ = static_cast<RvInetSocketAddress const&>(other).endpoint_;
    }
  } else {
    SetSpec(std::string());
    SetDomain(kIpcDomainNone);
    endpoint_ = Endpoint(tcp::v4(), 0);
  }
  return *this;
}

RvInetSocketAddress& RvInetSocketAddress::operator=(RvInetSocketAddress const& other) {
  // Shares the domain check of the general overload; host_ is not copied by either.
  return operator=(static_cast<RvIpcAddress const&>(other));
}

unsigned RvInetSocketAddress::Size() const { return static_cast<unsigned>(endpoint_.size()); }

// Unlike assignment, this copy constructor also copies host_.
RvIpcAddress* RvInetSocketAddress::Clone() const { return new RvInetSocketAddress(*this); }

bool RvInetSocketAddress::SetSockName(int fd) { return RvSocketAddress::SetSockName(fd, endpoint_); }

bool RvInetSocketAddress::SetPeerName(int fd) { return RvSocketAddress::SetPeerName(fd, endpoint_); }

void RvInetSocketAddress::SetAfterAccept(sockaddr* address, unsigned length) {
  RvSocketAddress::SetAfterAccept(address, length, endpoint_);
}

// The pointer points into this object's endpoint and is writable; it stays valid only while this
// object lives.
sockaddr* RvInetSocketAddress::GetSocketAddress() const { return const_cast<Endpoint&>(endpoint_).data(); }

}  // namespace ipc
}  // namespace ravlo
