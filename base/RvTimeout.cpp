/*
 * Timeouts are unsigned milliseconds capped at four hours, with the all-ones value reserved for
 * infinite. Set converts a signed count in seconds or milliseconds, treats any negative count as
 * infinite, and caps it through Normalize. Comparisons use the raw count, so infinite ranks above
 * every finite timeout. Sums saturate at the cap, and differences stop at zero.
 */
#include "base/RvTimeout.h"

#include "base/RvException.h"

#include <string>

namespace ravlo {
namespace base {

namespace {

// This value is above every capped count, so raw comparisons rank infinite last.
std::uint32_t const kInfiniteMs = 0xFFFFFFFFu;
std::uint32_t const kMaxMs = 14400000u;  // four hours

}  // namespace

RvTimeout const kTimeoutInfinite(-1, RvTimeout::MILLISECONDS);
RvTimeout const kTimeoutNowait(0, RvTimeout::MILLISECONDS);
RvTimeout const kTimeoutMax(static_cast<int>(kMaxMs), RvTimeout::MILLISECONDS);

RvTimeout::RvTimeout() : ms_(kInfiniteMs) {}

RvTimeout::RvTimeout(int value, Unit unit) : ms_(kInfiniteMs) { Set(value, unit); }

RvTimeout::RvTimeout(RvTimeout const& other) : ms_(other.ms_) {}

RvTimeout& RvTimeout::operator=(RvTimeout const& other) {
  ms_ = other.ms_;
  return *this;
}

RvTimeout::~RvTimeout() = default;

void RvTimeout::Set(int value, Unit unit) {
  if (value < 0) {
    ms_ = kInfiniteMs;
    return;
  }
  switch (unit) {
    case SECONDS:
      // Above the maximum in seconds the product would only be clamped; avoid overflowing it.
      ms_ = static_cast<std::uint32_t>(value) > kMaxMs / 1000 ? kMaxMs : static_cast<std::uint32_t>(value) * 1000;
      break;
    // Milliseconds are stored as given and capped afterwards; for example, 20000000 becomes
    // 14400000.
    case MILLISECONDS: ms_ = static_cast<std::uint32_t>(value); break;
    default:
      ms_ = static_cast<std::uint32_t>(value);
      throw RvParameterError("Timeout::Set", "Unit", std::to_string(static_cast<int>(unit)));
  }
  Normalize();
}

int RvTimeout::AsUnit(Unit unit) const {
  switch (unit) {
    // Whole seconds drop the remainder: 2500 ms gives 2.
    case SECONDS: return IsInfinite() ? -1 : static_cast<int>(ms_ / 1000);
    case MILLISECONDS: return IsInfinite() ? -1 : static_cast<int>(ms_);
    default: throw RvParameterError("Timeout::AsUnit", "Unit", std::to_string(static_cast<int>(unit)));
  }
}

// An infinite timeout returns null with both fields set to -1; otherwise, for example, 2500 ms
// fills 2 s and 500000 us.
timeval* RvTimeout::AsTimeval(timeval* out) const {
  if (out == nullptr) return nullptr;
  out->tv_sec = -1;
  out->tv_usec = -1;
  if (IsInfinite()) return nullptr;
  out->tv_sec = ms_ / 1000;
  out->tv_usec = (ms_ % 1000) * 1000;
  return out;
}

std::string RvTimeout::AsString() const {
  if (IsInfinite()) return "inf";
  if (ms_ == 0) return "0 ms";
  // Splits into hours, minutes, seconds and milliseconds and writes only the nonzero parts.
  std::uint32_t const hours = ms_ / 3600000;
  std::uint32_t const minutes = ms_ % 3600000 / 60000;
  std::uint32_t const seconds = ms_ % 60000 / 1000;
  std::uint32_t const millis = ms_ % 1000;
  std::string text;
  if (hours != 0) text += std::to_string(hours) + " h ";
  if (minutes != 0) text += " " + std::to_string(minutes) + " m";
  if (seconds != 0) text += " " + std::to_string(seconds) + " s";
  if (millis != 0) text += " " + std::to_string(millis) + " ms";
  return text;
}

bool RvTimeout::IsInfinite() const { return ms_ == kInfiniteMs; }

RvTimeout& RvTimeout::operator+=(RvTimeout const& other) {
  if (IsInfinite() || other.IsInfinite()) {
    ms_ = kInfiniteMs;
    return *this;
  }
  // The sum is taken in 64 bits so two large counts cannot wrap before the cap: 3 h plus 2 h gives
  // 4 h.
  std::uint64_t const sum = static_cast<std::uint64_t>(ms_) + other.ms_;
  ms_ = sum > kMaxMs ? kMaxMs : static_cast<std::uint32_t>(sum);
  return *this;
}

RvTimeout& RvTimeout::operator-=(RvTimeout const& other) {
  // There are no negative timeouts: subtracting an equal or larger one leaves zero, so 1 s minus 3
  // s gives 0.
  if (!(other < *this)) {
    ms_ = 0;
  } else if (!IsInfinite()) {
    ms_ -= other.ms_;
  }
  return *this;
}

bool RvTimeout::operator<(RvTimeout const& other) const { return ms_ < other.ms_; }
bool RvTimeout::operator>(RvTimeout const& other) const { return ms_ > other.ms_; }
bool RvTimeout::operator<=(RvTimeout const& other) const { return ms_ <= other.ms_; }
bool RvTimeout::operator>=(RvTimeout const& other) const { return ms_ >= other.ms_; }
bool RvTimeout::operator==(RvTimeout const& other) const { return ms_ == other.ms_; }
bool RvTimeout::operator!=(RvTimeout const& other) const { return ms_ != other.ms_; }

// Infinite is exempt from the cap even though its raw count is larger.
void RvTimeout::Normalize() {
  if (!IsInfinite() && ms_ > kMaxMs) ms_ = kMaxMs;
}

}  // namespace base
}  // namespace ravlo
