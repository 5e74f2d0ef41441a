/*
 * Turns the agent's answer into six flags, indexed as in get_request().
 */
#include "common/rights.h"

namespace zu_rights {

rights_t::rights_t() : rights_(rights_enum_size, true) {}

rights_t::rights_t(const std::map<unsigned, bool>& answer) : rights_(rights_enum_size, false) {
  const std::vector<unsigned> ids = get_request();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto found = answer.find(ids[i]);
    // Id ids[i] fills index i, so the id 50 at position 2 sets rights_id_50.
    rights_[i] = found != answer.end() && found->second;
  }
}

rights_t rights_t::none() { return rights_t(std::map<unsigned, bool>()); }

// An index outside 0..5 reads as withheld.
bool rights_t::get(rights_enum right) const { return right >= 0 && right < rights_enum_size && rights_[right]; }

std::vector<unsigned> rights_t::get_request() { return {47, 48, 50, 51, 52, 54}; }

}  // namespace zu_rights
