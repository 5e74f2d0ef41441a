/*
 * Builds, once in the constructor, a map from each fixed English word to its display text, asking
 * gettext for the row's message identifier. tr looks a word up in that map, untr scans it for a
 * display text, and tr_phrase rewrites a whole text by substring replacement. The function tr()
 * hands out a single shared instance built on first use, and project_name asks the catalogue on
 * every call.
 */
#include "common/zu_translate.h"

#include "common/zu_switcher.h"

#include <boost/algorithm/string/replace.hpp>

#include <libintl.h>

namespace zu {
namespace {

// key is the word as it arrives from its source and message_id is what gettext is asked for;
// several keys may share one message_id (both "cure" and "cured" lead to "cured").
struct phrase_row {
  const char* key;
  const char* message_id;
};

// Keys as the scanner, the file monitor and the settings write them; the message
// identifier differs where a word shows as another (an action as its outcome, a level
// name capitalised).
phrase_row const phrase_table[] = {
    // threat kinds and phrases of scan reports
    {"infected", "infected"},
    {"suspicious", "suspicious"},
    {"modifications", "modifications"},
    {"malicious", "malicious"},
    {"adware", "adware"},
    {"dialers", "dialers"},
    {"jokes", "jokes"},
    {"riskware", "riskware"},
    {"hacktools", "hacktools"},
    {"archive", "archive"},
    {"infected with", "infected with"},
    {"probably infected with", "probably infected with"},
    {"password protected, skipped", "password protected, skipped"},
    // action names as the settings store them
    {"Report", "Report"},
    {"Cure", "Cure"},
    {"Delete", "Delete"},
    {"Move", "Move"},
    {"Rename", "Rename"},
    {"Ignore", "Ignore"},
    {"Mixed", "Mixed"},
    // log level names
    {"quiet", "Quiet"},
    {"errors", "Errors"},
    {"error", "Error"},
    {"warning", "Warning"},
    {"warnings", "Warnings"},
    {"info", "Info"},
    {"verbose", "Verbose"},
    {"debug", "Debug"},
    {"trace", "Trace"},
    // actions, their outcomes and report words
    {"cured", "cured"},
    {"cure", "cured"},
    {"renamed", "renamed"},
    {"rename", "renamed"},
    {"moved", "moved"},
    {"removed", "removed"},
    {"remove", "removed"},
    {"deleted", "deleted"},
    {"ignored", "ignored"},
    {"ignore", "ignored"},
    {"restored", "restored"},
    {"curing", "curing"},
    {"eradicated", "eradicated"},
    {"report", "ignored"},
    {"nothing", "ignored"},
    {"quarantine", "moved"},
    {"not found", "not found"},
    {"threat detected", "threat detected"},
    {"contains an error", "contains an error"},
    {"file too large, skipped", "file too large, skipped"},
    {"decompression error", "decompression error"},
    {"read error", "read error"},
    {"nesting limit", "nesting limit"},
    {"manually", "manually"},
    {"automatic", "automatic"},
    // message texts; format texts keep their placeholder in the catalogue
    {"canot start Marlix Guard - %s", "canot start Marlix Guard - %s"},
    {"%s started", "%s started"},
    {"%s stopped", "%s stopped"},
    {"moved to Quarantine", "moved to Quarantine"},
    {"moved to quarantine", "moved to Quarantine"},
    {"failed to register with Dazuko", "failed to register with Dazuko"},
    // further phrases of scan reports
    {"packed by", "packed by"},
    {"contains an advertising software", "contains an advertising software"},
    {"contains a dialer program", "contains a dialer program"},
    {"contains an intrusion tool", "contains an intrusion tool"},
    {"contains a joke (hoax) program", "contains a joke (hoax) program"},
    {"contains a potentially dangerous software", "contains a potentially dangerous software"},
    // the panel's components
    {"Zulan", "Zulan"},
    {"Scanner", "Scanner"},
    {"Settings", "Settings"},
    {"Quarantine", "Quarantine"},
    {"Updater", "Updater"},
    {"Marlix Guard", "Marlix Guard"},
};

}  // namespace

translate_t::translate_t() {
  // gettext runs here once per row, so the map keeps the catalogue of the language in force at
  // construction; operator[] assigns, so a repeated key would keep its last row's text.
  for (auto const& row : phrase_table) phrases[row.key] = gettext(row.message_id);
}

translate_t::~translate_t() = default;

std::string translate_t::tr(const std::string& text) const {
  if (text.empty()) return text;
  auto const found = phrases.find(text);
  return found != phrases.end() ? found->second : text;
}

std::string translate_t::untr(const std::string& text) const {
  if (text.empty()) return text;
  // The scan runs in byte-wise key order and stops at the first match: with no translation for
  // "cured", both "cure" and "cured" display as "cured", and untr("cured") gives "cure".
  for (auto const& row : phrases)
    if (row.second == text) return row.first;
  return text;
}

std::string translate_t::tr_phrase(const std::string& text) const {
  std::string result = text;
  // Each pass works on the output of the passes before it, so a key that sorts earlier is replaced
  // first ("infected" before "infected with", any capitalised word before a lower-case one) and
  // later keys only see what that replacement left.
  for (auto const& row : phrases) boost::algorithm::replace_all(result, row.first, row.second);
  return result;
}

// The function-local object is built by the first call that reaches it and lives until exit; C++11
// makes that construction run once even when several threads call at the same time.
translate_t* tr() {
  static active_t active;
  switcher_t guard(active, active);
  static translate_t object;
  return &object;
}

// Unlike the table, this asks the catalogue on every call, so it follows the language in force at
// the moment of the call.
std::string project_name() { return gettext("Ravlo Zulan for Linux"); }

}  // namespace zu
