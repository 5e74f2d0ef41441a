#include "report_parser/entry_type.h"

#include <cassert>
#include <utility>

namespace report {

entry_info_t::entry_info_t(entry_type_t t) : type(t) {
  assert(type != entry_action);
  assert(type != entry_virus);
}

entry_info_t::entry_info_t(entry_type_t t, entry_action_type_t a) : type(t), action(a) {
  assert(type == entry_action);
}

entry_info_t::entry_info_t(entry_type_t t, entry_virus_type_t v) : type(t), virus(v) {
  assert(type == entry_virus);
}

archive_t::archive_t(entry_t e, archive_t* p) : entry(std::move(e)), parent(p) {}

invalid_line::invalid_line(std::string line)
    : line_(std::move(line)), text_("invalid line:'" + line_ + "'") {}

const char* invalid_line::what() const noexcept { return text_.c_str(); }

}  // namespace report
