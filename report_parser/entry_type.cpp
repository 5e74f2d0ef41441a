/*
 * Maps threat kinds to their stored words and back through one table indexed by the kind's number,
 * with slot 0 reserved for no kind. Its constructors build classifications and assert that an
 * action goes only with entry_action and a virus kind only with entry_virus. Two predicates then
 * read a classification, and invalid_line composes its message once, at construction.
 */
#include "report_parser/entry_type.h"

#include <cassert>
#include <utility>

namespace report {

namespace {

// Indexed by entry_virus_type_t; the words are stored in records and settings files.
const char* const virus_words[] = {"",        "infected", "modifications", "suspicious", "adware",
                                   "dialers", "jokes",    "riskware",      "hacktools"};
constexpr int virus_word_count = sizeof virus_words / sizeof virus_words[0];

}  // namespace

const char* virus_type_word(entry_virus_type_t virus) {
  int const index = static_cast<int>(virus);
  // Both ends are checked because the number may come from stored data: 9 fails index < 9, and -1
  // fails index > 0, so both give "".
  return index > 0 && index < virus_word_count ? virus_words[index] : "";
}

entry_virus_type_t virus_type_of_word(const std::string& word) {
  if (word.empty()) return entry_virus_unknown;
  for (int i = 1; i < virus_word_count; ++i)
    if (word == virus_words[i]) return static_cast<entry_virus_type_t>(i);
  return entry_virus_unknown;
}

entry_info_t::entry_info_t(entry_type_t t) : type(t) {
  assert(type != entry_action);
  assert(type != entry_virus);
}

entry_info_t::entry_info_t(entry_type_t t, entry_action_type_t a) : type(t), action(a) { assert(type == entry_action); }

entry_info_t::entry_info_t(entry_type_t t, entry_virus_type_t v) : type(t), virus(v) { assert(type == entry_virus); }

bool names_threat(const entry_info_t& info) { return info.type == entry_virus || info.virus != entry_virus_unknown; }

bool threat_acted_on(const entry_info_t& info) {
  return info.type == entry_action && info.virus != entry_virus_unknown;
}

archive_t::archive_t(entry_t e, archive_t* p) : entry(std::move(e)), parent(p) {}

// text_ is built from line_ after the move, which holds because line_ is declared first and so is
// initialised first.
invalid_line::invalid_line(std::string line) : line_(std::move(line)), text_("invalid line:'" + line_ + "'") {}

const char* invalid_line::what() const noexcept { return text_.c_str(); }

}  // namespace report
