#pragma once
#include <cstdint>

namespace ravlo {
namespace ipc {

// A pool's settings: how many connections it keeps and allows, how long a client connection
// may stay idle after an exchange, and whether it keeps statistics. Copied whole.
class ConnSettings {
public:
  // min = max = n, no idle time, no statistics; n above 65535 throws RvParameterError.
  explicit ConnSettings(std::uint32_t n);
  ConnSettings(std::uint32_t min, std::uint32_t max, std::uint32_t freetime, bool stat);

  std::uint32_t GetMin() const { return min; }
  // 0: no upper bound.
  std::uint32_t GetMax() const { return max; }
  // Seconds a client connection may stay idle after an exchange.
  std::uint32_t GetFreetime() const { return freetime; }
  bool IsStat() const { return stat; }

  // Throws RvParameterError when max is above 65535, or when max is not 0 and min exceeds it.
  void Check() const;

  bool operator==(ConnSettings const& other) const;
  bool operator!=(ConnSettings const& other) const { return !(*this == other); }

  std::uint32_t min;
  std::uint32_t max;
  std::uint32_t freetime;
  bool stat;
};

}  // namespace ipc
}  // namespace ravlo
