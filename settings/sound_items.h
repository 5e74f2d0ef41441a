#pragma once

#include "common/notify_id.h"

#include <string>
#include <vector>

namespace zu {

// One row of the sounds table in its stored form "sound:notify:kind:file", the flags
// "0" or "1", the file verbatim (it may hold ":").
struct sound_item_t {
  bool sound = false;
  bool notify = false;
  int kind = 0;
  std::string file;
};

std::string format_sound_item(const sound_item_t& item);
// False for text that does not hold an item, or whose kind is empty or too large;
// such text is logged at alert as "invalid item <text>".
bool parse_sound_item(const std::string& text, sound_item_t& item);
// The sounds map of the items: per kind named, the file when its sound flag is set
// (else the entry's file stays) and the notify flag. Empty and invalid items, and
// kinds that are no event kind, are skipped.
notify::notify_map_t sounds_map(const std::vector<std::string>& items);

}  // namespace zu
