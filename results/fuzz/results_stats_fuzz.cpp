// Arbitrary bytes as a statistics file (".results_stats", ".sc_results_stats"): reading
// may fail, never crash; the figures the pages draw from the counters can be computed,
// and counters read and written again read back the same.
#include "common/zu_bounded_iarchive.h"
#include "report_parser/report_stats.h"
#include "results/results_figures.h"
#include "results/sc_results_model.h"

#include <boost/archive/text_oarchive.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

namespace {

report::report_stats_t read_stats(const std::string& text) {
  std::istringstream in(text);
  zu::bounded_text_iarchive_t archive(in, 0);
  report::report_stats_t stats;
  archive >> stats;
  return stats;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  report::report_stats_t stats;
  try {
    stats = read_stats(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    return 0;
  }
  zu::results_figures_t figures(stats.total(), stats.errors(), stats);
  (void)figures;
  zu::sc_stripes(stats);
  std::ostringstream out;
  {
    boost::archive::text_oarchive archive(out, 0);
    archive << stats;
  }
  const report::report_stats_t again = read_stats(out.str());
  if (again.total() != stats.total() || again.named_counts != stats.named_counts ||
      again.type_counts != stats.type_counts || again.virus_counts != stats.virus_counts)
    __builtin_trap();
  return 0;
}
