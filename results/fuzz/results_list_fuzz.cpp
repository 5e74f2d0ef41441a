// Arbitrary bytes as a result list file (".results", ".sc_results"): the records before
// any damage are taken, the damage ends the list with an error, nothing crashes; each
// record taken, written again, reads back the same.
#include "common/zu_bounded_iarchive.h"
#include "common/zu_log.h"
#include "results/fuzz/take_record.h"
#include "results/result_list.h"
#include "results/results_part.h"

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

namespace zu_fuzz {

// The list file's object, as the results list stores it: its records and nothing else.
struct result_list_t {
  template <class Archive>
  void load(Archive& ar, const unsigned int /*version*/) {
    zu::load_result_list(ar, [](const zu::file_result_t& record) {
      take_record(record);
      if (zu::read_file_report(archive_of(record)) != record) __builtin_trap();
    });
  }
  template <class Archive>
  void save(Archive&, const unsigned int) const {}
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

}  // namespace zu_fuzz

BOOST_CLASS_VERSION(zu_fuzz::result_list_t, 0)
BOOST_CLASS_TRACKING(zu_fuzz::result_list_t, boost::serialization::track_never)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each record's report goes through the report parser, which logs every line it
  // cannot read; at the fuzzer's rate that would be gigabytes of log.
  zu::logger_t::default_logger_instance().threshold = zu::level_quiet;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    zu::bounded_text_iarchive_t archive(in, 0);
    zu_fuzz::result_list_t list;
    archive >> list;
  } catch (const std::exception&) {}
  return 0;
}
