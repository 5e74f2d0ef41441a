#pragma once
#include <sys/time.h>

#include <cstdint>
#include <string>

namespace ravlo {
namespace base {

// A relative time limit in milliseconds, or infinite. Finite values stay within four hours;
// the all-ones value is infinite and, compared unsigned, larger than every finite timeout.
class RvTimeout {
public:
  // A fixed underlying type: callers may pass other numbers, which are rejected, not undefined.
  enum Unit : int { SECONDS = 0, MILLISECONDS = 1 };

  RvTimeout();  // infinite
  RvTimeout(int value, Unit unit);
  RvTimeout(RvTimeout const& other);
  RvTimeout& operator=(RvTimeout const& other);
  virtual ~RvTimeout();

  // A negative value is infinite whatever the unit; otherwise clamped to four hours.
  // An unknown unit throws RvParameterError and leaves `value` stored as milliseconds.
  virtual void Set(int value, Unit unit);
  // -1 when infinite; whole seconds (truncated) or milliseconds.
  virtual int AsUnit(Unit unit) const;
  // Null for a null `out`, and for an infinite timeout (then `out` holds -1 s and -1 us),
  // so the result can go straight to select as "no limit".
  virtual timeval* AsTimeval(timeval* out) const;
  // "inf", "0 ms", or the non-zero parts: "1 h  2 m 3 s 4 ms".
  virtual std::string AsString() const;
  virtual bool IsInfinite() const;

  virtual RvTimeout& operator+=(RvTimeout const& other);
  // Never below zero: a timeout not larger than `other` becomes 0.
  virtual RvTimeout& operator-=(RvTimeout const& other);
  virtual bool operator<(RvTimeout const& other) const;
  virtual bool operator>(RvTimeout const& other) const;
  virtual bool operator<=(RvTimeout const& other) const;
  virtual bool operator>=(RvTimeout const& other) const;
  virtual bool operator==(RvTimeout const& other) const;
  virtual bool operator!=(RvTimeout const& other) const;
  // Clamps a finite value to four hours.
  virtual void Normalize();

private:
  std::uint32_t ms_;
};

extern RvTimeout const kTimeoutInfinite;
extern RvTimeout const kTimeoutNowait;
extern RvTimeout const kTimeoutMax;

}  // namespace base
}  // namespace ravlo
