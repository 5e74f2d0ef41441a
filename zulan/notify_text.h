#pragma once

#include "zulan/guard_api.h"

#include <cstdint>
#include <string>

namespace zu {

class guard_conf_t;

// The file monitor's question about one dangerous file, as read from the text of its
// "notify" command: lines split at newlines or at the two characters backslash and n,
// empty lines skipped; the id, the object, the virus type and the threats found.
struct notify_text_t {
  bool noncurable = false;
  std::uint32_t id = 0;
  std::string object_information;
  std::string virus_type;
  std::string virus_list;
  bool has_virus_list = false;  // the fourth line was there
};

// Throws zu_error_t "protocol error" when the id, object or virus type line is missing
// and zu_error_t for an id that is not a 32-bit unsigned decimal number.
notify_text_t parse_notify_text(const std::string& text);

// The answer that the position chosen in the shown action list stands for.
guard_api_t::action_t action_at(bool noncurable, int position);

// The word the monitor settings store for an answer ("Cure", "Move", ..., "ignore").
std::string action_label(guard_api_t::action_t action);

// Writes the word into the monitor setting that holds the action for the virus type;
// false (and nothing changed) for a type the monitor has no setting for.
bool store_action_for_type(guard_conf_t& conf, const std::string& virus_type, const std::string& word);

}  // namespace zu
