#pragma once

#include "common/conf_map.h"

#include <string>
#include <vector>

namespace zu {
namespace conf_fields {

// Settings members take the key's value, or keep their own when the key is
// missing, through the conversions of conf_opt_value_t.
inline void read(const conf_map_if& map, const std::string& section, const std::string& key, bool& member) {
  member = map.get_value(section, key, member).get_bool();
}
inline void read(const conf_map_if& map, const std::string& section, const std::string& key, int& member) {
  member = map.get_value(section, key, member).get_int();
}
inline void read(const conf_map_if& map, const std::string& section, const std::string& key, std::string& member) {
  member = map.get_value(section, key, member).get_string();
}
inline void read(const conf_map_if& map, const std::string& section, const std::string& key,
                 std::vector<std::string>& member) {
  member = map.get_value(section, key, member).get_vector();
}

template <class T>
void write(conf_map_if& map, const std::string& section, const std::string& key, const T& member) {
  map.set_value(section, key, member);
}

// A plain string setting is one item, whatever commas, blanks or quotes it
// holds. A stored value that still reads as the member keeps its items (in their
// written form), so that a list another program wrote there stays a list.
inline void write(conf_map_if& map, const std::string& section, const std::string& key, const std::string& member) {
  const std::string storage_key = section + "/" + key;
  const conf_storage_t& storage = map.get_storage();
  const conf_storage_t::const_iterator found = storage.find(storage_key);
  if (found != storage.end() && found->second.get_string() == member) {
    map.do_set_value(storage_key, found->second.as_written());
  } else {
    map.do_set_value(storage_key, conf_opt_value_t(std::vector<std::string>(1, member)));
  }
}

}  // namespace conf_fields
}  // namespace zu
