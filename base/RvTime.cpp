/*
 * Absolute wall-clock moments, held as seconds and nanoseconds, with one reserved pair meaning
 * infinite. Moments come from the real-time clock, are shifted by timeouts through Move and then
 * Normalize, and subtract into clamped millisecond timeouts. Each arithmetic path checks infinity
 * first, so an infinite time is never shifted and an infinite operand wins.
 */
#include "base/RvTime.h"

#include "base/RvException.h"

#include <time.h>

#include <algorithm>
#include <cstring>

namespace ravlo {
namespace base {

namespace {

std::int32_t const kNanosPerSecond = 1000000000;

// Normalize keeps nanoseconds in 0..999999999, so no normalised finite time equals this pair.
RvTimeSpec const kInfiniteSpec = {-1, -1};

}  // namespace

RvTime::RvTime() : spec_{0, 0} { Current(); }

RvTime::RvTime(RvTimeSpec const& spec) : spec_(spec) { RvTime::Normalize(); }

// Starts infinite, so an infinite timeout returns without reading the clock.
RvTime::RvTime(RvTimeout const& timeout) : spec_(kInfiniteSpec) {
  if (timeout.IsInfinite()) return;
  Current();
  // Only the base's normalisation runs here: a deadline made "now + 0" keeps its moment.
  Move(timeout, 1);
  RvTime::Normalize();
}

RvTime::RvTime(RvTime const& other) : spec_(other.spec_) {}

RvTime& RvTime::operator=(RvTime const& other) {
  spec_ = other.spec_;
  return *this;
}

RvTime::~RvTime() = default;

// Subtracting now gives operator-'s clamped difference: a passed moment yields -1 ms, the infinite
// timeout.
RvTimeout RvTime::AsTimeout() const { return *this - RvTime(); }

std::string RvTime::AsString() const {
  time_t const seconds = static_cast<time_t>(spec_.sec);
  char buffer[64] = {};
  // ctime_r writes local time ending in a newline into at least 26 bytes; a failure yields the
  // word undefined.
  if (ctime_r(&seconds, buffer) == nullptr) return "undefined";
  std::string text(buffer);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

RvTimeSpec const& RvTime::AsTimeSpec() const { return spec_; }

boost::chrono::system_clock::time_point RvTime::AsTimePoint() const {
  using boost::chrono::system_clock;
  return system_clock::time_point(boost::chrono::duration_cast<system_clock::duration>(
      boost::chrono::seconds(spec_.sec) + boost::chrono::nanoseconds(spec_.nsec)));
}

bool RvTime::IsInfinite() const { return spec_.sec == -1 && spec_.nsec == -1; }

void RvTime::Current() {
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
    throw RvException("Time::Current - cannot retrieves a current time");
  }
  spec_.sec = now.tv_sec;
  spec_.nsec = static_cast<std::int32_t>(now.tv_nsec);
}

// Adds or subtracts whole seconds and the millisecond remainder as nanoseconds, without carrying.
// For example, 2500 ms forward adds 2 s and 500000000 ns, and the caller then normalises.
void RvTime::Move(RvTimeout const& timeout, int direction) {
  spec_.sec += direction * static_cast<std::int64_t>(timeout.AsUnit(RvTimeout::SECONDS));
  spec_.nsec += direction * (timeout.AsUnit(RvTimeout::MILLISECONDS) % 1000) * 1000000;
}

RvTime& RvTime::operator+=(RvTimeout const& timeout) {
  if (timeout.IsInfinite()) {
    Infinite();
  } else if (!IsInfinite()) {
    Move(timeout, 1);
  }
  Normalize();
  return *this;
}

RvTime& RvTime::operator-=(RvTimeout const& timeout) {
  if (timeout.IsInfinite()) {
    Infinite();
  } else if (!IsInfinite()) {
    Move(timeout, -1);
  }
  Normalize();
  return *this;
}

RvTimeout RvTime::operator-(RvTime const& other) const {
  if (IsInfinite()) return kTimeoutInfinite;
  if (other.IsInfinite()) return kTimeoutNowait;
  // Nanosecond differences truncate toward zero: {10 s, 200000000 ns} minus {9 s, 900000000 ns}
  // gives 1000 - 700 = 300 ms.
  std::int64_t const ms =
      (spec_.sec - other.spec_.sec) * 1000 + (static_cast<std::int64_t>(spec_.nsec) - other.spec_.nsec) / 1000000;
  // Clamp here so the difference survives the timeout's int argument: a past moment stays
  // negative (infinite), a far one becomes the maximum.
  std::int64_t const limited = std::max<std::int64_t>(-1, std::min<std::int64_t>(ms, 14400000));
  return RvTimeout(static_cast<int>(limited), RvTimeout::MILLISECONDS);
}

// Infinite is never earlier, not even than another infinite; any finite time is earlier than
// infinite.
bool RvTime::operator<(RvTime const& other) const {
  if (IsInfinite()) return false;
  if (other.IsInfinite()) return true;
  return spec_.sec != other.spec_.sec ? spec_.sec < other.spec_.sec : spec_.nsec < other.spec_.nsec;
}

bool RvTime::operator>(RvTime const& other) const { return other < *this; }
bool RvTime::operator<=(RvTime const& other) const { return !(other < *this); }
bool RvTime::operator>=(RvTime const& other) const { return !(*this < other); }

bool RvTime::operator==(RvTime const& other) const {
  return spec_.sec == other.spec_.sec && spec_.nsec == other.spec_.nsec;
}

bool RvTime::operator!=(RvTime const& other) const { return !(*this == other); }

// Division truncates toward zero, so a negative remainder needs one more borrow. For example,
// -200000000 ns survives the division and modulo, then becomes 800000000 with one second taken.
void RvTime::Normalize() {
  if (IsInfinite()) return;
  spec_.sec += spec_.nsec / kNanosPerSecond;
  spec_.nsec %= kNanosPerSecond;
  if (spec_.nsec < 0) {
    spec_.nsec += kNanosPerSecond;
    --spec_.sec;
  }
}

void RvTime::Infinite() { spec_ = kInfiniteSpec; }

RvTime operator+(RvTimeout const& timeout, RvTime const& time) {
  RvTime result(time);
  result += timeout;
  return result;
}

RvTime operator+(RvTime const& time, RvTimeout const& timeout) { return timeout + time; }

}  // namespace base
}  // namespace ravlo
