/*
 * Tests zu::translate_t against its fixed table of words. tr and the call operator map a key to
 * its shown text, untr maps a shown text back to a key, and tr_phrase replaces keys inside a
 * longer text. When several keys share one text, the reverse lookup gives the smallest key by byte
 * order. While a catalogue_t is alive, texts come from the test catalogue, and each instance keeps
 * the texts of the language in force when it was built.
 */
#include "common/tests/catalogue.h"
#include "common/zu_translate.h"

#include <gtest/gtest.h>

namespace {

// Every word of the table with the text it shows without a catalogue.
struct word_row {
  const char* key;
  const char* shown;
};
// Several keys share one shown text: ignore, ignored, nothing and report all show "ignored", and
// cure and cured both show "cured". The reverse tests depend on this.
word_row const all_words[] = {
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
    {"Report", "Report"},
    {"Cure", "Cure"},
    {"Delete", "Delete"},
    {"Move", "Move"},
    {"Rename", "Rename"},
    {"Ignore", "Ignore"},
    {"Mixed", "Mixed"},
    {"quiet", "Quiet"},
    {"errors", "Errors"},
    {"error", "Error"},
    {"warning", "Warning"},
    {"warnings", "Warnings"},
    {"info", "Info"},
    {"verbose", "Verbose"},
    {"debug", "Debug"},
    {"trace", "Trace"},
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
    {"canot start Marlix Guard - %s", "canot start Marlix Guard - %s"},
    {"%s started", "%s started"},
    {"%s stopped", "%s stopped"},
    {"moved to Quarantine", "moved to Quarantine"},
    {"moved to quarantine", "moved to Quarantine"},
    {"failed to register with Dazuko", "failed to register with Dazuko"},
    {"packed by", "packed by"},
    {"contains an advertising software", "contains an advertising software"},
    {"contains a dialer program", "contains a dialer program"},
    {"contains an intrusion tool", "contains an intrusion tool"},
    {"contains a joke (hoax) program", "contains a joke (hoax) program"},
    {"contains a potentially dangerous software", "contains a potentially dangerous software"},
    {"Zulan", "Zulan"},
    {"Scanner", "Scanner"},
    {"Settings", "Settings"},
    {"Quarantine", "Quarantine"},
    {"Updater", "Updater"},
    {"Marlix Guard", "Marlix Guard"},
};

TEST(Translate, EveryWordShowsItsText) {
  // The count is fixed at compile time, so a row added to or dropped from the table has to be
  // matched here.
  static_assert(sizeof all_words / sizeof all_words[0] == 72, "the table has 72 words");
  zu::translate_t const translate;
  for (auto const& w : all_words) {
    SCOPED_TRACE(w.key);
    EXPECT_EQ(translate.tr(w.key), w.shown);
    EXPECT_EQ(translate(w.key), w.shown);
  }
}

TEST(Translate, EveryShownTextComesBackAsTheFirstKeyByteWise) {
  zu::translate_t const translate;
  for (auto const& w : all_words) {
    SCOPED_TRACE(w.key);
    // Expected key: the smallest by std::string comparison among the keys with the same text. For
    // "ignored" that is "ignore", which sorts before "ignored", "nothing" and "report"; for "moved
    // to Quarantine" it is the capital-Q key, since upper case sorts first.
    std::string first = w.key;
    for (auto const& other : all_words)
      if (std::string(other.shown) == w.shown && std::string(other.key) < first) first = other.key;
    EXPECT_EQ(translate.untr(w.shown), first);
  }
}

TEST(Translate, SharedTextsComeBackAsTheLowestKey) {
  zu::translate_t const translate;
  struct row {
    const char* shown;
    const char* key;
  } const rows[] = {
      {"ignored", "ignore"}, {"cured", "cure"},  {"renamed", "rename"},
      {"removed", "remove"}, {"moved", "moved"}, {"moved to Quarantine", "moved to Quarantine"},
      {"Quiet", "quiet"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.shown);
    EXPECT_EQ(translate.untr(r.shown), r.key);
  }
}

TEST(Translate, UnknownEmptyAndOtherCaseTextsPassUnchanged) {
  zu::translate_t const translate;
  struct row {
    const char* text;
  } const rows[] = {{""}, {"Infected"}, {" infected"}, {"infected "}, {"no such word"}};
  for (auto const& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(translate.tr(r.text), r.text);
    EXPECT_EQ(translate.untr(r.text), r.text);
  }
}

TEST(Translate, PhraseWiseReplacesEveryWordInKeyOrder) {
  zu::translate_t const translate;
  // "cure" sorts before "cured": the outcome word is not doubled.
  EXPECT_EQ(translate.tr_phrase("cure and cure"), "cured and cured");
  // A key that fills the whole text is replaced as well.
  EXPECT_EQ(translate.tr_phrase("quiet"), "Quiet");
}

TEST(Translate, CatalogueTextsAndTheirReverse) {
  // The catalogue stays in force to the end of the test, so both directions below see its texts.
  zu_test::catalogue_t catalogue;
  zu::translate_t const translate;
  EXPECT_EQ(translate.tr("%s started"), "started: %s");  // placeholder kept
  EXPECT_EQ(translate.tr("quiet"), "Quiet-xx");
  EXPECT_EQ(translate.tr("nothing"), "ignored-xx");
  EXPECT_EQ(translate.tr("infected"), "infected");  // no catalogue entry
  // Several keys share "ignored-xx", and the smallest of them comes back, as without a catalogue.
  EXPECT_EQ(translate.untr("ignored-xx"), "ignore");
  EXPECT_EQ(translate.untr("cured-xx"), "cure");
  EXPECT_EQ(translate.untr("moved to Quarantine-xx"), "moved to Quarantine");
  EXPECT_EQ(translate.untr("cured"), "cured");  // the English text is no longer shown
}

TEST(Translate, InstanceBuiltBeforeTheLanguageKeepsEnglish) {
  // Built while English is in force, so it keeps English texts after the catalogue is set.
  zu::translate_t const before;
  zu_test::catalogue_t catalogue;
  zu::translate_t const after;
  EXPECT_EQ(before.tr("quiet"), "Quiet");
  EXPECT_EQ(after.tr("quiet"), "Quiet-xx");
}

}  // namespace
