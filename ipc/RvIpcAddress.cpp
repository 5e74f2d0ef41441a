/*
 * Base of the address kinds: it keeps the spec text and the domain, and SetFromString stores a new
 * spec and then runs the subclass's Parse on it.
 */
#include "ipc/RvIpcAddress.h"

namespace ravlo {
namespace ipc {

// A default address has no usable domain until a subclass sets one.
RvIpcAddress::RvIpcAddress() : domain_(kIpcDomainNone) {}

RvIpcAddress::RvIpcAddress(std::string const& spec, RvIpcAddressDomain domain) : spec_(spec), domain_(domain) {}

RvIpcAddress::RvIpcAddress(RvIpcAddress const& other) : spec_(other.spec_), domain_(other.domain_) {}

RvIpcAddress::~RvIpcAddress() = default;

std::string const& RvIpcAddress::GetSpec() const { return spec_; }

RvIpcAddressDomain RvIpcAddress::GetDomain() const { return domain_; }

bool RvIpcAddress::SetFromString(std::string const& spec) {
  SetSpec(spec);
  // The new spec stays stored even when Parse fails.
  return Parse();
}

void RvIpcAddress::SetSpec(std::string const& spec) { spec_ = spec; }

void RvIpcAddress::SetDomain(RvIpcAddressDomain const& domain) { domain_ = domain; }

}  // namespace ipc
}  // namespace ravlo
