/*
 * Keeps eight counters in a fixed array indexed by index_t. Arithmetic and comparison walk that
 * array element by element, and the log text labels each slot from a name table in the same order.
 * from_scanner fills a record from report statistics plus a scanned count given separately.
 */
#include "results/global_stat.h"

#include "report_parser/report_stats.h"

#include <cassert>

namespace zu {

namespace {

// Labels in index_t order: log_text pairs names[i] with values_[i], so reordering the enum means
// reordering this table.
const char* const names[global_stat_t::enum_size] = {"cured",     "errors",     "scanned", "infected",
                                                     "malicious", "suspicious", "moved",   "deleted"};

}  // namespace

void global_stat_t::clear() {
  for (std::size_t& v : values_) v = 0;
}

global_stat_t& global_stat_t::operator+=(const global_stat_t& other) {
  for (std::size_t i = 0; i < enum_size; ++i) values_[i] += other.values_[i];
  return *this;
}

global_stat_t& global_stat_t::operator-=(const global_stat_t& other) {
  // Example: 5 -= 7 gives 0 and 7 -= 5 gives 2, where plain unsigned subtraction would wrap 5 - 7
  // to a huge value.
  for (std::size_t i = 0; i < enum_size; ++i)
    values_[i] = other.values_[i] < values_[i] ? values_[i] - other.values_[i] : 0;
  return *this;
}

bool global_stat_t::operator==(const global_stat_t& other) const {
  for (std::size_t i = 0; i < enum_size; ++i)
    if (values_[i] != other.values_[i]) return false;
  return true;
}

std::size_t& global_stat_t::operator[](std::size_t idx) {
  // The bound is checked only when assertions are compiled in, that is when NDEBUG is unset.
  assert(idx < enum_size && "idx < enum_size");
  return values_[idx];
}

const std::size_t& global_stat_t::operator[](std::size_t idx) const {
  assert(idx < enum_size && "idx < enum_size");
  return values_[idx];
}

std::string global_stat_t::log_text(const std::string& name) const {
  std::string text = "global stats name:" + name;
  for (std::size_t i = 0; i < enum_size; ++i) text += std::string(", ") + names[i] + ":" + std::to_string(values_[i]);
  return text;
}

global_stat_t global_stat_t::from_scanner(const report::report_stats_t& stats, unsigned scanned) {
  global_stat_t record;
  record[cured] = stats.cured();
  record[errors] = stats.errors();
  // Qualified because the parameter named scanned hides the enumerator of the same name.
  record[global_stat_t::scanned] = scanned;
  record[infected] = stats.infected();
  record[malicious] = stats.malicious();
  record[suspicious] = stats.suspicious();
  record[moved] = stats.moved();
  record[deleted] = stats.deleted();
  return record;
}

}  // namespace zu
