/*
 * Checks zu::check_format, which takes a format string, optionally with its arguments, and throws
 * zu_error_t whose text says why the format is refused. One table holds formats it must pass, and
 * boost::format must then also render each of them without error. Another table holds refusals,
 * each with a part of the expected reason. The last table bounds the size of the whole rendered
 * text by zu::max_rendered_size.
 */
#include "common/format_check.h"
#include "common/zu_error.h"

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct format_case {
  const char* name;
  const char* format;
  std::size_t arguments;
};

// What the file monitor and the formatter have in common passes, and the formatter then
// takes it with all of its own checks on.
TEST(FormatCheck, PassesWhatTheFormatterReadsWell) {
  const format_case rows[] = {
      {"NoDirective", "plain text", 0},
      {"Empty", "", 0},
      {"EscapedPercent", "100%% done", 0},
      {"OneString", "%s started", 1},
      {"TwoInOrder", "file %s: %s", 2},
      {"Positional", "%2% then %1%", 2},
      {"PositionalGap", "%2%", 2},  // the first argument may go unused
      {"PositionalPrintf", "%2$s %1$s", 2},
      {"FlagsWidthPrecision", "%-+#08.3f|%'=_ 5d", 2},
      {"WidthAtLimit", "%1024s", 1},
      {"PrecisionAtLimit", "%.1024s", 1},
      {"LengthModifiers", "%lld %hu %zu %jd %Lf", 5},
      {"Brackets", "%|5|%|-3d|", 2},
      {"PositionalInBrackets", "%|2$5|%|1$-3d|", 2},
      {"Tabulations", "%s%20t%s%30T.", 2},
      {"LeadingZeroIsAFlag", "%05d", 1},
      {"EmptyPrecision", "%.s", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_NO_THROW(zu::check_format(row.format));
    boost::format formatter(row.format);
    // Feeds exactly as many arguments as the format uses, since boost::format throws from str()
    // when the count does not match.
    for (std::size_t i = 0; i < row.arguments; ++i) formatter % 7;
    EXPECT_NO_THROW(formatter.str());
  }
}

struct refused_case {
  const char* name;
  std::string format;
  std::size_t arguments;
  const char* reason;  // part of the error text
};

TEST(FormatCheck, RefusesWithTheReason) {
  const refused_case rows[] = {
      {"HugeWidth", "%2000000000s", 1, "a width larger than 1024 at character 1"},
      {"WidthPastTheLimit", "%1025s", 1, "a width larger than 1024"},
      {"WidthOverflowingAnInt", "ab%99999999999999999999d", 1, "a width larger than 1024 at character 3"},
      {"HugeWidthAfterFlags", "%-02147483647s", 1, "a width larger than 1024"},
      {"HugePrecision", "%.2000000000f", 1, "a precision larger than 1024"},
      {"HugeWidthInBrackets", "%|1$2000000000s|", 1, "a width larger than 1024"},
      {"HugeTabulation", "%s%2000000000t", 1, "a width larger than 1024"},
      {"HugePositional", "%2000000000%", 1, "an argument number larger than 1024"},
      {"HugePositionalPrintf", "%99999999999$s", 1, "an argument number larger than 1024"},
      {"LonePercentAtTheEnd", "100%", 0, "a directive is not finished"},
      {"UnfinishedWidth", "%12", 1, "a directive is not finished"},
      {"UnknownConversion", "%y", 1, "a bad directive at character 1"},
      {"NulConversion", std::string("%\0", 2), 1, "a bad directive"},
      {"WriteCount", "%n", 0, "a bad directive"},
      {"StarWidth", "%*d", 2, "a width taken from the arguments"},
      {"StarPrecision", "%.*f", 2, "a precision taken from the arguments"},
      {"UnclosedBrackets", "%|5s", 1, "a bad directive"},
      {"PositionalInBrackets", "%|1%", 1, "a bad directive"},
      {"Mixed", "%1% and %s", 2, "numbered and unnumbered directives are mixed"},
      // found by the message fuzzer: the formatter wrote past its directive table
      {"TabulationFilledWithPercent", "!es%pt%s0%3T%%T.", 2, "a bad directive at character 10"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      zu::check_format(row.format);
      // Reached only when check_format returned, and that marks the row failed.
      ADD_FAILURE() << "passed";
    } catch (const zu::zu_error_t& e) {
      // Only a part of the message is matched, so rows that leave out the position still pass with
      // it.
      EXPECT_NE(std::string(e.what()).find(row.reason), std::string::npos) << e.what();
    }
  }
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  // Reserving the final size avoids regrowing while building texts of up to a megabyte.
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Every directive within its width can still add up: a request of a megabyte holds a
// hundred thousand of them, and a numbered directive repeats its argument. The whole is
// bounded; a plain message as large as a request still passes.
TEST(FormatCheck, BoundsTheWholeText) {
  const std::string megabyte(1000 * 1000, 'x');
  // Each %1024s, %.1024s or %1024t counts as 1024 bytes, so limit / 1024 of them still fit and one
  // more is refused.
  const std::size_t limit = zu::max_rendered_size;
  struct row_t {
    const char* name;
    std::string format;
    std::vector<std::string> args;
    bool refused;
  } const rows[] = {
      {"PlainMegabyte", megabyte, {}, false},
      {"MegabyteArgument", "%s", {megabyte}, false},
      {"MegabyteOfDirectives", repeated("%s", 500 * 1000), {}, false},
      {"WidthsUpToTheLimit", repeated("%1024s", limit / 1024), {}, false},
      {"WidthsPastTheLimit", repeated("%1024s", limit / 1024 + 1), {}, true},
      {"PrecisionsPastTheLimit", repeated("%.1024s", limit / 1024 + 1), {}, true},
      {"TabulationsPastTheLimit", repeated("%1024t", limit / 1024 + 1), {}, true},
      {"LiteralAndWidthsPastTheLimit", std::string(limit - 1024, 'x') + "%1024s!", {}, true},
      {"LiteralAndArgumentPastTheLimit",
       megabyte + "%s" + megabyte,
       {std::string(limit - 2 * megabyte.size(), 'a') + "b"},
       true},
      {"RepeatedNumberedArgument", repeated("%1%", 3), {megabyte}, true},
      {"RepeatedPrintfArgument", repeated("%1$s", 3), {megabyte}, true},
      // Arguments beyond the directives are dropped, so they do not count.
      {"UnusedArgumentsDoNotCount", "%s", {"a", megabyte, megabyte, megabyte}, false},
  };
  // The mixed rows land one byte over the limit. LiteralAndWidthsPastTheLimit is limit - 1024
  // literal bytes, plus 1024 of width, plus "!". LiteralAndArgumentPastTheLimit is two megabytes
  // of literal around an argument of limit - 2000000 + 1 bytes.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.refused) {
      EXPECT_NO_THROW(zu::check_format(row.format, row.args));
      continue;
    }
    try {
      zu::check_format(row.format, row.args);
      ADD_FAILURE() << "passed";
    } catch (const zu::zu_error_t& e) {
      // Every size refusal states the limit in bytes in its text.
      EXPECT_NE(std::string(e.what()).find("a text longer than " + std::to_string(limit) + " bytes"), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
