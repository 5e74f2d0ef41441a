#pragma once
#include "base/RvTimeout.h"

#include <boost/chrono/system_clocks.hpp>

#include <cstdint>
#include <string>

namespace ravlo {
namespace base {

// A moment of the UTC wall clock: seconds since 1970-01-01 00:00:00 and nanoseconds.
// Seconds -1 with nanoseconds -1 is the infinite time, later than every finite one.
struct RvTimeSpec {
  std::int64_t sec;
  std::int32_t nsec;
};

// An absolute moment, or infinite. Copies keep their moment exactly; arithmetic normalises.
class RvTime {
public:
  RvTime();  // now
  explicit RvTime(RvTimeSpec const& spec);
  // Now advanced by `timeout`, or infinite for an infinite timeout.
  explicit RvTime(RvTimeout const& timeout);
  RvTime(RvTime const& other);
  RvTime& operator=(RvTime const& other);
  virtual ~RvTime();

  // The time from now until this moment: at most four hours, infinite when this time is
  // infinite or has already passed.
  virtual RvTimeout AsTimeout() const;
  // The local date and time to the second as ctime renders it, without the newline.
  virtual std::string AsString() const;
  virtual RvTimeSpec const& AsTimeSpec() const;
  // The moment for the chrono-based timed waits; meaningless for the infinite time.
  virtual boost::chrono::system_clock::time_point AsTimePoint() const;
  virtual bool IsInfinite() const;
  // Throws RvException when the clock cannot be read.
  virtual void Current();
  // An infinite timeout makes the time infinite; an infinite time stays infinite.
  virtual RvTime& operator+=(RvTimeout const& timeout);
  virtual RvTime& operator-=(RvTimeout const& timeout);
  // Infinite when this time is infinite, zero when `other` is; a negative difference
  // (a moment already passed) is infinite, one above four hours is four hours.
  virtual RvTimeout operator-(RvTime const& other) const;
  virtual bool operator<(RvTime const& other) const;
  virtual bool operator>(RvTime const& other) const;
  virtual bool operator<=(RvTime const& other) const;
  virtual bool operator>=(RvTime const& other) const;
  virtual bool operator==(RvTime const& other) const;
  virtual bool operator!=(RvTime const& other) const;
  // Carries whole seconds until 0 <= nanoseconds < 1e9; the infinite time is left alone.
  virtual void Normalize();
  virtual void Infinite();

protected:
  RvTimeSpec spec_;

private:
  void Move(RvTimeout const& timeout, int direction);
};

RvTime operator+(RvTimeout const& timeout, RvTime const& time);
RvTime operator+(RvTime const& time, RvTimeout const& timeout);

}  // namespace base
}  // namespace ravlo
