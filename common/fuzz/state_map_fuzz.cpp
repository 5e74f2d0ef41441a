// Arbitrary bytes as a state-map file (".condition"): a damaged file gives the defaults,
// never a crash, and whatever map is read, stored and read again, comes back the same.
#include "common/fuzz/scratch_file.h"
#include "common/storable_map.h"
#include "common/zu_log.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A damaged file is logged at alert; the fuzzer's own output stays readable.
  zu::logger_t::default_logger_instance().threshold = zu::level_quiet;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zu_fuzz::scratch_file_t file("state_map_fuzz");
  static const zu::storable_map_t::data_t defaults = {{"HQMode", "0"}, {"ConfirmQuit", "1"}};
  zu::storable_map_t::data_t read;
  {
    zu::storable_map_t map(file.fill(data, size), defaults);
    read = map.data();
    map.store();
  }
  zu::storable_map_t again(file.path(), defaults);
  if (again.data() != read) __builtin_trap();
  return 0;
}
