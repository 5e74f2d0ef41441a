#pragma once
#include "base/RvTime.h"
#include "base/RvTimeout.h"

namespace ravlo {
namespace base {

// The moment at which a wait ends. A deadline that is copied, or moved by arithmetic, after
// its moment has passed becomes infinite, so a caller's spent deadline handed on by copy
// means "no limit"; assignment and references keep the moment as it is.
class RvDeadline : public RvTime {
public:
  RvDeadline();  // now
  // Now + timeout, or infinite. This is how every deadline is made.
  explicit RvDeadline(RvTimeout const& timeout);
  RvDeadline(RvDeadline const& other);
  RvDeadline& operator=(RvDeadline const& other);

  void Normalize() override;
};

extern RvDeadline const kDeadlineInfinite;

}  // namespace base
}  // namespace ravlo
