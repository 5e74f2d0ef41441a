/*
 * Converts sounds-table rows between their stored "sound:notify:kind:file" text and sound_item_t,
 * and folds a list of such rows into the per-kind sounds map.
 */
#include "settings/sound_items.h"

#include "common/zu_log.h"

#include <boost/regex.hpp>

#include <cerrno>
#include <cstdlib>

namespace zu {

std::string format_sound_item(const sound_item_t& item) {
  return std::string(item.sound ? "1" : "0") + ":" + (item.notify ? "1" : "0") + ":" + std::to_string(item.kind) + ":" +
         item.file;
}

bool parse_sound_item(const std::string& text, sound_item_t& item) {
  static boost::regex const pattern("([01]):([01]):([0-9]*):(.*)");
  boost::smatch match;
  bool valid = boost::regex_search(text, match, pattern) && match[3].length() > 0;
  long kind = 0;
  if (valid) {
    // A kind too long for a number is as invalid as an empty one.
    errno = 0;
    kind = std::strtol(match[3].str().c_str(), nullptr, 10);
    // The bound keeps the value within int for the cast below: "2147483647" passes, while
    // "2147483648" fails here even where long is wide enough to hold it.
    valid = errno == 0 && kind <= 0x7fffffff;
  }
  if (!valid) {
    if (log_admits(level_alert)) log_at(level_alert, "invalid item " + text);
    return false;
  }
  item.sound = match[1] == "1";
  item.notify = match[2] == "1";
  item.kind = static_cast<int>(kind);
  // The file takes everything after the third colon, so "1:0:2:a:b.wav" gives the file "a:b.wav".
  item.file = match[4];
  return true;
}

notify::notify_map_t sounds_map(const std::vector<std::string>& items) {
  notify::notify_map_t map;
  for (std::string const& text : items) {
    sound_item_t item;
    if (text.empty() || !parse_sound_item(text, item)) continue;
    // A kind past the last event kind names nothing that could sound.
    if (item.kind < notify::important_message || item.kind > notify::info) continue;
    // Indexing creates the entry on first use, so a later item of the same kind overwrites the
    // notify flag, and also the file when its sound flag is set.
    auto& entry = map[static_cast<notify::notify_id>(item.kind)];
    if (item.sound) entry.get<0>() = item.file;
    entry.get<1>() = item.notify;
  }
  return map;
}

}  // namespace zu
