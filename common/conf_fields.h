#pragma once

#include "common/conf_map.h"

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace zu {
namespace conf_fields {

// Which numbers an int setting takes. A text that is no whole number, or a number
// outside [low, high], gives the key's default (the member as it stood), unless
// `clamp` says the key has named bounds: then a number beyond them takes the nearer.
struct int_rule_t {
  int low = INT_MIN;
  int high = INT_MAX;
  bool clamp = false;
};

// What a model's fields keep between reads and writes of its key maps.
struct state_t {
  // The value each string and list member was last read from, by storage key. A
  // string member keeps only its text; whether the file gave one item or a list, and
  // which items, stays here, so that a key the next file lacks keeps the value the
  // member was read from, and is written as it was read.
  conf_storage_t origins;
  // A number setting whose text did not read: the text, and the value the member took
  // in its place. While the member holds that value and nobody set it, the text is
  // written back as it stood.
  struct unread_t {
    conf_opt_value_t text;
    int used;
  };
  std::map<std::string, unread_t> unread;
  // The rules of the int settings that have their own, by storage key.
  std::map<std::string, int_rule_t> rules;
  // The file being read or written, for the log.
  std::string file;
};

// Settings members take the key's value, or keep their own when the key is
// missing, through the conversions of conf_opt_value_t.
void read(const conf_map_if& map, const std::string& section, const std::string& key, bool& member, state_t& state);
// The whole text a number within the key's rule; anything else keeps the member (or
// takes the nearer bound) and is logged at alert, once for each text.
void read(const conf_map_if& map, const std::string& section, const std::string& key, int& member, state_t& state);
// The whole text a real number, cut toward zero and held within int.
void read_real(const conf_map_if& map, const std::string& section, const std::string& key, int& member, state_t& state);
void read(const conf_map_if& map, const std::string& section, const std::string& key, std::vector<std::string>& member,
          state_t& state);
// A missing key keeps the member as it was read: its text is no value list, and
// parsing it as one would cut it at commas and drop its quotes and backslashes.
void read(const conf_map_if& map, const std::string& section, const std::string& key, std::string& member,
          state_t& state);

// A value carried from a file that this map refuses (a carriage return or NUL, which
// the file syntax cannot hold) is left out for that key alone, with an alert naming the
// file and the key; a value the panel itself sets is refused by throwing.
void write(conf_map_if& map, const std::string& section, const std::string& key, bool member, state_t& state);
void write(conf_map_if& map, const std::string& section, const std::string& key, int member, state_t& state);
void write(conf_map_if& map, const std::string& section, const std::string& key, const std::vector<std::string>& member,
           state_t& state);
// The value the key holds when it still reads as the member, else the one the member
// was read from, else the member as one item.
void write(conf_map_if& map, const std::string& section, const std::string& key, const std::string& member,
           state_t& state);

// The member of the key now holds what the user chose: it is written as it stands, even
// when it equals the value used in place of a text that did not read.
void set_by_user(state_t& state, const std::string& section, const std::string& key);

}  // namespace conf_fields
}  // namespace zu
