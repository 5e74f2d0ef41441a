/*
 * Reads the file monitor's notify text and turns the user's answer into monitor settings.
 * parse_notify_text strips the noncurable marker, turns escaped newlines into real ones, drops
 * empty lines and reads the fixed lines in order, using read_id for the number. action_at maps the
 * chosen list position to an action, action_label gives the word stored for it, and
 * store_action_for_type writes that word into the setting that holds the action for the virus
 * type.
 */
#include "zulan/notify_text.h"

#include "common/guard_conf.h"
#include "common/zu_error.h"
#include "report_parser/entry_type.h"

#include <libintl.h>

#include <cctype>
#include <vector>

namespace zu {

namespace {

const std::string noncurable_prefix = "noncurable ";

// Surrounding whitespace is trimmed, and more than 10 digits is refused before the loop, so the
// 64-bit sum cannot overflow. Example: " 4294967296 " has 10 digits, passes the loop and is
// refused by the range check.
std::uint32_t read_id(const std::string& line) {
  std::size_t begin = 0;
  std::size_t end = line.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(line[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(line[end - 1]))) --end;
  std::string const digits = line.substr(begin, end - begin);
  if (digits.empty() || digits.size() > 10) throw zu_error_t("", "bad notification id '" + line + "'");
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) throw zu_error_t("", "bad notification id '" + line + "'");
    value = value * 10 + std::uint64_t(c - '0');
  }
  if (value > 0xffffffffu) throw zu_error_t("", "bad notification id '" + line + "'");
  return std::uint32_t(value);
}

}  // namespace

notify_text_t parse_notify_text(const std::string& text) {
  notify_text_t result;
  std::string body = text;
  // The marker must open the text, trailing space included; "noncurable" followed by a newline
  // stays as the id line and then fails read_id.
  if (body.compare(0, noncurable_prefix.size(), noncurable_prefix) == 0) {
    result.noncurable = true;
    body.erase(0, noncurable_prefix.size());
  }
  // Searching again from at + 1 steps past the newline just written. Example: a, backslash, n, b
  // becomes a, newline, b.
  for (std::size_t at = body.find("\\n"); at != std::string::npos; at = body.find("\\n", at + 1))
    body.replace(at, 2, "\n");
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty pieces from doubled or trailing newlines are skipped, so line indexes below count only
  // non-empty lines. An empty body yields no lines.
  while (start <= body.size()) {
    std::size_t const end = body.find('\n', start);
    std::string const line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Lines after the fourth are ignored.
  if (lines.size() < 3) throw zu_error_t("", gettext("protocol error"));
  result.id = read_id(lines[0]);
  result.object_information = lines[1];
  result.virus_type = lines[2];
  if (lines.size() > 3) {
    result.virus_list = lines[3];
    result.has_virus_list = true;
  }
  return result;
}

// Example: position 0 is cure for a curable object but quarantine for a noncurable one. A negative
// position, or one past the list (3 and up for noncurable), gives action_undefined.
guard_api_t::action_t action_at(bool noncurable, int position) {
  static const guard_api_t::action_t curable_list[] = {guard_api_t::action_cure, guard_api_t::action_quarantine,
                                                       guard_api_t::action_delete, guard_api_t::action_ignore};
  static const guard_api_t::action_t noncurable_list[] = {guard_api_t::action_quarantine, guard_api_t::action_delete,
                                                          guard_api_t::action_ignore};
  if (noncurable) return position >= 0 && position < 3 ? noncurable_list[position] : guard_api_t::action_undefined;
  return position >= 0 && position < 4 ? curable_list[position] : guard_api_t::action_undefined;
}

// action_rename has a word although neither list in action_at contains it; action_undefined gives
// an empty string.
std::string action_label(guard_api_t::action_t action) {
  switch (action) {
    case guard_api_t::action_rename: return "Rename";
    case guard_api_t::action_quarantine: return "Move";
    case guard_api_t::action_delete: return "Delete";
    case guard_api_t::action_ignore: return "ignore";
    case guard_api_t::action_cure: return "Cure";
    case guard_api_t::action_undefined: break;
  }
  return "";
}

// A pointer to member picks the setting, so one assignment serves every type. The unknown type,
// and any value the switch does not name, leave conf untouched and return false.
bool store_action_for_type(guard_conf_t& conf, const std::string& virus_type, const std::string& word) {
  std::string guard_conf_t::*setting = nullptr;
  switch (report::virus_type_of_word(virus_type)) {
    case report::entry_virus_infected: setting = &guard_conf_t::infected_files; break;
    case report::entry_virus_modification: setting = &guard_conf_t::incurable_files; break;
    case report::entry_virus_suspicious: setting = &guard_conf_t::suspicious_files; break;
    case report::entry_virus_adware: setting = &guard_conf_t::action_adware; break;
    case report::entry_virus_dialer: setting = &guard_conf_t::action_dialers; break;
    case report::entry_virus_joke: setting = &guard_conf_t::action_jokes; break;
    case report::entry_virus_riskware: setting = &guard_conf_t::action_riskware; break;
    case report::entry_virus_hacktool: setting = &guard_conf_t::action_hacktools; break;
    case report::entry_virus_unknown: return false;
  }
  if (setting == nullptr) return false;
  conf.*setting = word;
  return true;
}

}  // namespace zu
