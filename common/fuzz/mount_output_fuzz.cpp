#include "common/zu_fs_list.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The mount table is outside text: whatever it holds, parsing must neither crash nor
// invent records without the " on " and " type " they are cut from.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  zu_utils::fs_list_t list = zu_utils::parse_mount_output(text);
  for (const auto* group : {&list.local, &list.special, &list.network}) {
    for (const auto& fs : *group) {
      if (fs.device.size() + fs.type.size() + fs.mount_point.size() > text.size()) __builtin_trap();
    }
  }
  return 0;
}
