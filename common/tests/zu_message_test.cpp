/*
 * Tests zu_message_t, a message of source, format, arguments and extra text that renders through a
 * translate_t and travels as a text archive. In the format, %% starts a directive. A missing
 * argument renders empty and extra arguments are dropped. Widths or precisions over 1024 are
 * refused with a zu_error_t before any formatting. Archive tests cover a round trip, fixtures read
 * from the test data directory, and bad archives, which throw and leave the message as it was.
 */
#include "common/tests/catalogue.h"
#include "common/zu_error.h"
#include "common/zu_message.h"
#include "common/zu_translate.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// Reads a named file from the directory given by ZU_TEST_DATA_DIR.
std::string fixture(const std::string& name) { return zu_test::read_file(std::string(ZU_TEST_DATA_DIR) + "/" + name); }

// Builds a message with a fixed source; only the format and arguments vary between rows.
zu::zu_message_t message(const std::string& format, std::vector<std::string> args) {
  zu::zu_message_t m;
  m.source = "Marlix Guard";
  m.format = format;
  m.args = std::move(args);
  return m;
}

TEST(ZuMessage, WordsFormatAndArguments) {
  zu::translate_t const translate;
  struct row {
    const char* name;
    const char* format;
    std::vector<std::string> args;
    const char* text;
  } const rows[] = {
      {"Started", "%%s started", {"Marlix Guard"}, "Marlix Guard started"},
      // a directive without argument renders empty
      {"NoArguments", "%%s started", {}, " started"},
      {"UnknownArgument", "%%s started", {"/usr/bin/x"}, "/usr/bin/x started"},
      {"ExtraArgumentsDropped", "%%s started", {"Marlix Guard", "more", "most"}, "Marlix Guard started"},
      {"FormatNotAKey", "file %%s: %%s", {"/tmp/a", "cure"}, "file /tmp/a: cured"},
      {"Positional", "%%2%% then %%1%%", {"a", "b"}, "b then a"},
      {"NoDirective", "plain", {}, "plain"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    // Numbered directives pick arguments by position, so %%2%% then %%1%% with a and b renders b
    // then a.
    EXPECT_EQ(message(r.format, r.args).str(translate), r.text);
  }
}

// A format the checker refuses is never formatted: the reason comes back instead.
TEST(ZuMessage, RefusesAFormatWithAHugeWidthOrPrecision) {
  zu::translate_t const translate;
  struct row {
    const char* name;
    const char* format;
    std::vector<std::string> args;
    const char* reason;
  } const rows[] = {
      {"HugeWidth", "%%2000000000s", {"x"}, "a width larger than 1024"},
      {"HugePrecision", "%%.2000000000s", {"x"}, "a precision larger than 1024"},
  };
  // Each reason names the limit the value broke, so the check is on the message text and not only
  // on the exception type.
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    try {
      message(r.format, r.args).str(translate);
      ADD_FAILURE() << "formatted";
    } catch (const zu::zu_error_t& e) {
      EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << e.what();
    }
  }
}

// The messages that made the panel build texts of gigabytes: each reads as an archive
// and is refused before anything is formatted.
TEST(ZuMessage, RefusesTheLargeWidthReproducers) {
  zu::translate_t const translate;
  for (const char* file :
       {"message_width_two_billion.txt", "message_width_near_int_limit.txt", "message_two_large_widths.txt"}) {
    SCOPED_TRACE(file);
    zu::zu_message_t m;
    m.load_archive(fixture(file));
    // The source is read even though rendering throws, which shows the archive itself is well
    // formed and only the format is refused.
    EXPECT_EQ(m.source, "Marlix");
    EXPECT_THROW(m.str(translate), zu::zu_error_t);
  }
}

// While the catalogue exists, translate_t looks up words in it, and both the format and the
// argument change in the result.
TEST(ZuMessage, CatalogueWordsFormatAndArgument) {
  zu_test::catalogue_t catalogue;
  zu::translate_t const translate;
  EXPECT_EQ(message("%%s started", {"Marlix Guard"}).str(translate), "started: Guard-xx");
}

// The text constructor doubles each percent sign, so the text's own directives reach the
// formatter. 50%s and %d renders empty directives, and a lone 100% ends in an incomplete directive
// that throws.
TEST(ZuMessage, TextConstructorShowsTheTextAsGiven) {
  zu::translate_t const translate;
  zu::zu_message_t const m("50%s and %d");
  EXPECT_EQ(m.format, "50%%s and %%d");
  EXPECT_EQ(m.str(translate), "50 and ");  // the directives reach the formatter unchanged
  EXPECT_THROW(zu::zu_message_t("100%").str(translate), zu::zu_error_t);
}

// The arguments include a blank inside one word and an empty string, and extra holds a newline;
// all must survive the archive unchanged.
TEST(ZuMessage, ArchiveRoundTripKeepsAllMembers) {
  zu::zu_message_t sent = message("%%s stopped", {"Scanner", "two words", ""});
  sent.extra = "x y\nz";
  zu::zu_message_t received;
  received.load_archive(sent.get_archive());
  EXPECT_EQ(received.source, sent.source);
  EXPECT_EQ(received.extra, sent.extra);
  EXPECT_EQ(received.format, sent.format);
  EXPECT_EQ(received.args, sent.args);
}

TEST(ZuMessage, ReadsArchiveFixtures) {
  zu::translate_t const translate;
  zu::zu_message_t m;
  m.load_archive(fixture("message_guard_started.txt"));
  EXPECT_EQ(m.source, "Marlix Guard");
  EXPECT_EQ(m.extra, "");
  EXPECT_EQ(m.str(translate), "Marlix Guard started");

  // written by an older serialization library (archive version 8)
  m.load_archive(fixture("message_older_writer.txt"));
  EXPECT_EQ(m.source, "Scanner");
  EXPECT_EQ(m.extra, "extra");
  EXPECT_EQ(m.args, (std::vector<std::string>{"Scanner", "unused"}));
  EXPECT_EQ(m.str(translate), "Scanner stopped");  // the second argument is dropped
}

// Each bad file throws, and the format and arguments keep their earlier values, so a failed load
// changes no member.
TEST(ZuMessage, BadArchivesFailAndKeepTheMessage) {
  const char* const files[] = {
      "message_missing_header.txt",
      "message_truncated.txt",
      // sizes far beyond the text: refused before anything is allocated for them
      "message_huge_string_length.txt",
      "message_huge_argument_count.txt",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    zu::zu_message_t m = message("kept", {"a"});
    EXPECT_THROW(m.load_archive(fixture(file)), std::exception);
    EXPECT_EQ(m.format, "kept");
    EXPECT_EQ(m.args, std::vector<std::string>{"a"});
  }
  zu::zu_message_t m;
  // Empty archive text throws as well.
  EXPECT_THROW(m.load_archive(""), std::exception);
}

}  // namespace
