#pragma once

#include <cstddef>
#include <string>

namespace report {
class report_stats_t;
}

namespace zu {

// The eight global counters the panel reports to the central-protection agent, one
// record per application. A plain value.
class global_stat_t {
public:
  enum index_t { cured, errors, scanned, infected, malicious, suspicious, moved, deleted, enum_size };

  global_stat_t() { clear(); }
  void clear();

  global_stat_t& operator+=(const global_stat_t& other);
  // Element by element; a counter not above the subtrahend becomes 0, so what was
  // sent before a counter was reset never turns into a huge difference.
  global_stat_t& operator-=(const global_stat_t& other);
  bool operator==(const global_stat_t& other) const;
  bool operator!=(const global_stat_t& other) const { return !(*this == other); }

  std::size_t& operator[](std::size_t idx);
  const std::size_t& operator[](std::size_t idx) const;

  bool all_zero() const { return *this == global_stat_t(); }
  // "global stats name:<name>, cured:<n>, errors:<n>, ..." for the debug log.
  std::string log_text(const std::string& name) const;

  // The scanner's record: the counters and the objects scanned in total.
  static global_stat_t from_scanner(const report::report_stats_t& stats, unsigned scanned);

private:
  std::size_t values_[enum_size];
};

}  // namespace zu
