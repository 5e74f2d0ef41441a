#pragma once

#include "common/conf_map.h"

#include <string>
#include <vector>

namespace zu {
namespace conf_fields {

// The value each string member was last read from, by storage key. A string member
// keeps only its text; whether the file gave one item or a list, and which items,
// stays here, so that a key the next file lacks keeps the value the member was read
// from, and is written as it was read.
typedef conf_storage_t origins_t;

// Settings members take the key's value, or keep their own when the key is
// missing, through the conversions of conf_opt_value_t.
inline void read(const conf_map_if& map, const std::string& section, const std::string& key, bool& member, origins_t&) {
  member = map.get_value(section, key, member).get_bool();
}
inline void read(const conf_map_if& map, const std::string& section, const std::string& key, int& member, origins_t&) {
  member = map.get_value(section, key, member).get_int();
}
inline void read(const conf_map_if& map, const std::string& section, const std::string& key,
                 std::vector<std::string>& member, origins_t&) {
  member = map.get_value(section, key, member).get_vector();
}

// A plain string setting is one item, whatever commas, blanks or quotes it holds;
// the value it came from, when it still reads as the member, keeps its items (in
// their written form), so that a list another program wrote stays a list.
inline conf_opt_value_t string_value(const conf_storage_t& values, const std::string& storage_key,
                                     const std::string& member) {
  const conf_storage_t::const_iterator found = values.find(storage_key);
  if (found != values.end() && found->second.get_string() == member) return found->second.as_written();
  return conf_opt_value_t(std::vector<std::string>(1, member));
}

// A missing key keeps the member as it was read: its text is no value list, and
// parsing it as one would cut it at commas and drop its quotes and backslashes.
inline void read(const conf_map_if& map, const std::string& section, const std::string& key, std::string& member,
                 origins_t& origins) {
  const std::string storage_key = section + "/" + key;
  const conf_opt_value_t value = map.do_get_value(storage_key, string_value(origins, storage_key, member));
  member = value.get_string();
  origins[storage_key] = value;
}

template <class T>
void write(conf_map_if& map, const std::string& section, const std::string& key, const T& member, const origins_t&) {
  map.set_value(section, key, member);
}

// The value the key holds when it still reads as the member, else the one the member
// was read from, else the member as one item.
inline void write(conf_map_if& map, const std::string& section, const std::string& key, const std::string& member,
                  const origins_t& origins) {
  const std::string storage_key = section + "/" + key;
  const conf_storage_t& storage = map.get_storage();
  const conf_storage_t::const_iterator found = storage.find(storage_key);
  if (found != storage.end() && found->second.get_string() == member)
    map.do_set_value(storage_key, found->second.as_written());
  else
    map.do_set_value(storage_key, string_value(origins, storage_key, member));
}

}  // namespace conf_fields
}  // namespace zu
