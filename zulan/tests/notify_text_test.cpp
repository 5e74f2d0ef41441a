/*
 * Tests the parsing of the guard's question text into a notify_text_t and the small mappings
 * around it. These map a position in the offered list to an action, an action to its settings
 * word, and a type word to the guard setting it writes. Each table row runs under SCOPED_TRACE
 * with its name, so a failure points at its row.
 */
#include "zulan/notify_text.h"

#include "common/guard_conf.h"
#include "common/zu_error.h"

#include <gtest/gtest.h>

namespace {

using guard = zu::guard_api_t;

// Lines are split by a literal backslash-n or a real newline, and blank lines are skipped. The id
// line may have surrounding blanks, but the object, type and list lines keep theirs. A fourth line
// is optional, and anything after it is ignored. The largest id, 4294967295, still fits 32 bits.
TEST(NotifyText, ReadsTheQuestion) {
  struct row_t {
    const char* name;
    const char* text;
    bool noncurable;
    unsigned id;
    const char* object;
    const char* type;
    const char* list;
    bool has_list;
  } const rows[] = {
      {"EscapedNewlines", "17\\n/home/u/a.exe\\ninfected\\nTest.Virus", false, 17, "/home/u/a.exe", "infected",
       "Test.Virus", true},
      {"Noncurable", "noncurable 17\\n/home/u/a.exe\\ninfected\\nTest.Virus", true, 17, "/home/u/a.exe", "infected",
       "Test.Virus", true},
      {"RealNewlinesAndBlankLines", "\n 42 \n\n/tmp/x\n\\n\\nadware\nA\nignored", false, 42, "/tmp/x", "adware", "A",
       true},
      {"BlanksKeptInLines", "5\\n /a b \\n jokes \\n x y ", false, 5, " /a b ", " jokes ", " x y ", true},
      {"NoVirusList", "7\\n/a\\nriskware", false, 7, "/a", "riskware", "", false},
      {"LargestId", "4294967295\\n/a\\ninfected", false, 4294967295u, "/a", "infected", "", false},
      // Only the exact prefix with its blank marks an incurable file.
      {"PrefixWithoutBlank", "noncurable\\n9\\n/a\\ninfected", false, 0, "", "", "", false},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // This row expects a throw rather than parsed fields: "noncurable" followed by a line break
    // leaves a first line that is not a number.
    if (std::string(row.name) == "PrefixWithoutBlank") {
      EXPECT_THROW(zu::parse_notify_text(row.text), zu::zu_error_t);
      continue;
    }
    zu::notify_text_t const text = zu::parse_notify_text(row.text);
    EXPECT_EQ(row.noncurable, text.noncurable);
    EXPECT_EQ(row.id, text.id);
    EXPECT_EQ(row.object, text.object_information);
    EXPECT_EQ(row.type, text.virus_type);
    EXPECT_EQ(row.list, text.virus_list);
    EXPECT_EQ(row.has_list, text.has_virus_list);
  }
}

// Each text must throw zu_error_t: fewer than three lines, an id that is not one non-negative
// number, or an id beyond 32 bits.
TEST(NotifyText, RefusesTextsThatAreNoQuestion) {
  const char* const texts[] = {
      "17\\n/home/u/a.exe",          // two lines only
      "",                            // nothing
      "noncurable ",                 // the prefix alone
      "x17\\n/a\\ninfected",         // id not a number
      "17 5\\n/a\\ninfected",        // two numbers
      "-1\\n/a\\ninfected",          // negative
      "4294967296\\n/a\\ninfected",  // beyond 32 bits
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_THROW(zu::parse_notify_text(text), zu::zu_error_t);
  }
}

// An incurable file's list has no Cure entry, so its positions shift down by one: position 0 is
// quarantine. Any position past the list's end, or negative, gives action_undefined.
TEST(NotifyText, PositionsGiveTheListsAnswers) {
  struct row_t {
    bool noncurable;
    int position;
    guard::action_t action;
  } const rows[] = {
      {false, 0, guard::action_cure},      {false, 1, guard::action_quarantine}, {false, 2, guard::action_delete},
      {false, 3, guard::action_ignore},    {false, 4, guard::action_undefined},  {false, -1, guard::action_undefined},
      {true, 0, guard::action_quarantine}, {true, 1, guard::action_delete},      {true, 2, guard::action_ignore},
      {true, 3, guard::action_undefined},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(std::to_string(row.noncurable) + "/" + std::to_string(row.position));
    EXPECT_EQ(row.action, zu::action_at(row.noncurable, row.position));
  }
}

TEST(NotifyText, ActionWordsAreTheSettingsVocabulary) {
  EXPECT_EQ("", zu::action_label(guard::action_undefined));
  EXPECT_EQ("Rename", zu::action_label(guard::action_rename));
  EXPECT_EQ("Move", zu::action_label(guard::action_quarantine));
  EXPECT_EQ("Delete", zu::action_label(guard::action_delete));
  EXPECT_EQ("ignore", zu::action_label(guard::action_ignore));
  EXPECT_EQ("Cure", zu::action_label(guard::action_cure));
}

// Each type word writes only its own setting, and "modifications" maps to incurable_files. The
// other settings are compared with a default-constructed conf.
TEST(NotifyText, StoresTheActionInTheTypesSetting) {
  struct row_t {
    const char* type;
    std::string zu::guard_conf_t::*setting;
  } const rows[] = {
      {"infected", &zu::guard_conf_t::infected_files},       {"suspicious", &zu::guard_conf_t::suspicious_files},
      {"modifications", &zu::guard_conf_t::incurable_files}, {"adware", &zu::guard_conf_t::action_adware},
      {"dialers", &zu::guard_conf_t::action_dialers},        {"jokes", &zu::guard_conf_t::action_jokes},
      {"riskware", &zu::guard_conf_t::action_riskware},      {"hacktools", &zu::guard_conf_t::action_hacktools},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.type);
    zu::guard_conf_t conf;
    zu::guard_conf_t const before;
    EXPECT_TRUE(zu::store_action_for_type(conf, row.type, "Delete"));
    EXPECT_EQ("Delete", conf.*row.setting);
    // No other action setting moved.
    for (auto const& other : rows) {
      if (other.setting != row.setting) {
        EXPECT_EQ(before.*other.setting, conf.*other.setting) << other.type;
      }
    }
  }
  zu::guard_conf_t conf;
  // The type word is matched exactly, so "Infected" with a capital letter is refused and stores
  // nothing.
  EXPECT_FALSE(zu::store_action_for_type(conf, "Infected", "Delete"));
}

}  // namespace
