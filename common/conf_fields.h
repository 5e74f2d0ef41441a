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
inline void read(const conf_map_if& map, const std::string& section, const std::string& key,
                 std::string& member) {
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

}  // namespace conf_fields
}  // namespace zu
