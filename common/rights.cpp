#include "common/rights.h"

namespace zu_rights {

rights_t::rights_t() : rights_(rights_enum_size, true) {}

bool rights_t::get(rights_enum right) const {
  return right >= 0 && right < rights_enum_size && rights_[right];
}

std::vector<unsigned> rights_t::get_request() { return {47, 48, 50, 51, 52, 54}; }

}  // namespace zu_rights
