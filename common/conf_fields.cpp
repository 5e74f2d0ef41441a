#include "common/conf_fields.h"

#include "common/zu_log.h"

#include <libintl.h>

#include <cstdlib>
#include <exception>

namespace zu {
namespace conf_fields {

namespace {

const char* const blanks = " \t\r\n";

bool present(const conf_map_if& map, const std::string& storage_key) {
  return map.get_storage().count(storage_key) != 0;
}

// A number setting whose text gave no number to use: the member holds `used` in its
// place, and the text stays for the next write. Said once for each text.
void unread(state_t& state, const std::string& storage_key, const conf_opt_value_t& text, int used) {
  const std::map<std::string, state_t::unread_t>::const_iterator known = state.unread.find(storage_key);
  const bool said = known != state.unread.end() && known->second.text == text;
  state.unread[storage_key] = state_t::unread_t{text, used};
  if (said || !log_admits(level_alert)) return;
  const std::vector<std::string> items = text.get_vector();
  const std::string shown = conf_opt_value_t::get_string_from_vector(items);
  log_at(level_alert, state.file + ": " + storage_key.substr(storage_key.find('/') + 1) + ": " +
                          gettext("invalid value") + " '" + masked_value(storage_key, shown) + "', " +
                          gettext("using") + " " + std::to_string(used));
}

// Sets a value that came from a file. One the map refuses stays out of it, for that key
// alone: the rest of the model is still written.
void carry(conf_map_if& map, const std::string& storage_key, const conf_opt_value_t& value, const state_t& state) {
  try {
    map.do_set_value(storage_key, value);
  } catch (const std::exception& e) {
    log_at(level_alert, state.file + ": " + e.what() + " - " + gettext("the value is left out of the file"));
  }
}

// A plain string setting is one item, whatever commas, blanks or quotes it holds;
// the value it came from, when it still reads as the member, keeps its items (in
// their written form), so that a list another program wrote stays a list.
bool origin_of(const state_t& state, const std::string& storage_key, const std::string& member,
               conf_opt_value_t& value) {
  const conf_storage_t::const_iterator found = state.origins.find(storage_key);
  if (found == state.origins.end() || found->second.get_string() != member) return false;
  value = found->second.as_written();
  return true;
}

}  // namespace

void read(const conf_map_if& map, const std::string& section, const std::string& key, bool& member, state_t&) {
  member = map.get_value(section, key, member).get_bool();
}

void read(const conf_map_if& map, const std::string& section, const std::string& key, int& member, state_t& state) {
  const std::string storage_key = section + "/" + key;
  const conf_opt_value_t value = map.do_get_value(storage_key, conf_opt_value_t(member));
  // A key the file lacks keeps the member, and the text it was read from when that
  // did not read.
  if (!present(map, storage_key)) return;
  const std::map<std::string, int_rule_t>::const_iterator own = state.rules.find(storage_key);
  const int_rule_t rule = own != state.rules.end() ? own->second : int_rule_t();
  long long number = 0;
  bool fits = true;
  const bool whole = value.read_whole_number(number, fits);
  if (whole && fits && number >= rule.low && number <= rule.high) {
    member = static_cast<int>(number);
    state.unread.erase(storage_key);
    return;
  }
  if (whole && rule.clamp) member = number < rule.low ? rule.low : rule.high;
  unread(state, storage_key, value, member);
}

void read_real(const conf_map_if& map, const std::string& section, const std::string& key, int& member,
               state_t& state) {
  const std::string storage_key = section + "/" + key;
  const conf_opt_value_t value = map.do_get_value(storage_key, conf_opt_value_t(member));
  if (!present(map, storage_key)) return;
  const std::vector<std::string> items = value.get_vector();
  const std::string text = items.empty() ? std::string() : conf_opt_value_t::trim(items.front(), blanks);
  // Decimal forms only: strtod would also take hexadecimal, "inf" and "nan".
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  const bool decimal = !text.empty() && text.find_first_not_of("0123456789+-.eE") == std::string::npos &&
                       end == text.c_str() + text.size();
  if (decimal && number > -2147483649.0 && number < 2147483648.0) {
    member = static_cast<int>(number);
    state.unread.erase(storage_key);
    return;
  }
  // Beyond int (an overflow reads as infinite) the nearer bound stands in.
  if (decimal) member = number < 0 ? INT_MIN : INT_MAX;
  unread(state, storage_key, value, member);
}

void read(const conf_map_if& map, const std::string& section, const std::string& key, std::vector<std::string>& member,
          state_t& state) {
  const std::string storage_key = section + "/" + key;
  const conf_opt_value_t value = map.do_get_value(storage_key, conf_opt_value_t(member));
  member = value.get_vector();
  if (present(map, storage_key)) state.origins[storage_key] = value;
}

void read(const conf_map_if& map, const std::string& section, const std::string& key, std::string& member,
          state_t& state) {
  const std::string storage_key = section + "/" + key;
  conf_opt_value_t origin;
  if (!origin_of(state, storage_key, member, origin)) origin = conf_opt_value_t(std::vector<std::string>(1, member));
  const conf_opt_value_t value = map.do_get_value(storage_key, origin);
  member = value.get_string();
  state.origins[storage_key] = value;
}

void write(conf_map_if& map, const std::string& section, const std::string& key, bool member, state_t&) {
  map.set_value(section, key, member);
}

void write(conf_map_if& map, const std::string& section, const std::string& key, int member, state_t& state) {
  const std::string storage_key = section + "/" + key;
  const std::map<std::string, state_t::unread_t>::const_iterator found = state.unread.find(storage_key);
  if (found != state.unread.end() && found->second.used == member)
    carry(map, storage_key, found->second.text, state);
  else
    map.set_value(section, key, member);
}

void write(conf_map_if& map, const std::string& section, const std::string& key, const std::vector<std::string>& member,
           state_t& state) {
  const std::string storage_key = section + "/" + key;
  const conf_storage_t::const_iterator origin = state.origins.find(storage_key);
  if (origin != state.origins.end() && origin->second.get_vector() == member)
    carry(map, storage_key, conf_opt_value_t(member), state);
  else
    map.set_value(section, key, member);
}

void write(conf_map_if& map, const std::string& section, const std::string& key, const std::string& member,
           state_t& state) {
  const std::string storage_key = section + "/" + key;
  const conf_storage_t& storage = map.get_storage();
  const conf_storage_t::const_iterator found = storage.find(storage_key);
  conf_opt_value_t origin;
  if (found != storage.end() && found->second.get_string() == member)
    map.do_set_value(storage_key, found->second.as_written());
  else if (origin_of(state, storage_key, member, origin))
    carry(map, storage_key, origin, state);
  else
    map.do_set_value(storage_key, conf_opt_value_t(std::vector<std::string>(1, member)));
}

void set_by_user(state_t& state, const std::string& section, const std::string& key) {
  state.unread.erase(section + "/" + key);
}

}  // namespace conf_fields
}  // namespace zu
