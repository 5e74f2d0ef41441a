#include "common/conf_opt_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> items_t;

struct parse_case {
  const char* name;
  std::string text;
  items_t items;
  std::string rendered;  // what the items render back to
  std::string stderr_line;
};

const std::string bad_escape_line =
    "EXCEPTION: parsing configuration: get_vector_from_string(): unknown escape sequence\n";

TEST(ConfOptValue, ParsesAndRendersTheValueListSyntax) {
  const parse_case cases[] = {
      // the empty text is one empty item, and renders back empty
      {"Empty", "", {""}, "", ""},
      {"TwoWords", "a,b", {"a", "b"}, "a,b", ""},
      // fields are not trimmed on reading; the renderer trims them
      {"BlankAfterComma", "a, b", {"a", " b"}, "a,b", ""},
      {"TrailingSeparator", "a,", {"a", ""}, "a,", ""},
      {"LoneSeparator", ",", {"", ""}, ",", ""},
      // an empty item stays in its place and later items follow it
      {"TwoSeparatorsInARow", "a,,b", {"a", "", "b"}, "a,,b", ""},
      {"QuotedBlank", "\"/home/a b\"", {"/home/a b"}, "\"/home/a b\"", ""},
      {"QuotedComma", "\"x,y\",z", {"x,y", "z"}, "\"x,y\",z", ""},
      // the two quote characters close each other's stretch
      {"MixedQuotes", "\"a,b'", {"a,b"}, "\"a,b\"", ""},
      // a stretch left open runs to the end of the text
      {"OpenQuote", "'a,b", {"a,b"}, "\"a,b\"", ""},
      {"EscapedNewline", "a\\nb", {"a\nb"}, "a\\nb", ""},
      // quote characters and the escape character are written escaped
      {"EscapedQuote", "\\\"x", {"\"x"}, "\\\"x", ""},
      {"EscapedComma", "a\\,b", {"a,b"}, "\"a,b\"", ""},
      // a bad escape empties the whole value
      {"UnknownEscape", "ok,\\q", {""}, "", bad_escape_line},
      {"EscapeAtEnd",
       "a\\",
       {""},
       "",
       "EXCEPTION: parsing configuration: get_vector_from_string(): cannot end with escape\n"},
      // tabs stay inside an item and cause no quoting
      {"TabInside", "a\tb", {"a\tb"}, "a\tb", ""},
      // an item that begins with a quote keeps it inside the list quotes
      {"BlankInsideKeepsOuterQuote", "\\\"a b", {"\"a b"}, "\"\\\"a b\"", ""},
  };
  for (const parse_case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const items_t items = conf_opt_value_t::get_vector_from_string(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_line);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(conf_opt_value_t::get_string_from_vector(items), c.rendered);
  }
}

// A rendered list reads back item for item, for us and for every other reader of
// the syntax; the paths a second panel start hands to the first travel this way too.
TEST(ConfOptValue, EveryRenderedListReadsBackTheSame) {
  const struct {
    const char* name;
    items_t items;
    std::string rendered;  // empty: not checked
  } cases[] = {
      {"Quote", {"p\"ss"}, "p\\\"ss"},
      {"Apostrophe", {"Bob's files"}, "\"Bob\\'s files\""},
      {"Backslash", {"C:\\Temp"}, "C:\\\\Temp"},
      {"BackslashAmongOthers", {"C:\\Temp", "/home/a b", "x,y"}, "C:\\\\Temp,\"/home/a b\",\"x,y\""},
      {"BackslashAndN", {"a\\nb"}, "a\\\\nb"},
      {"TrailingBackslash", {"a\\", "b"}, "a\\\\,b"},
      {"LoneQuotes", {"\"", "'", "\\"}, "\\\",\\',\\\\"},
      {"CommasInASentence", {"Dear admin, a virus was found"}, "\"Dear admin, a virus was found\""},
      {"ProgramWithOptions", {"/opt/hook.sh --tag=a,b"}, "\"/opt/hook.sh --tag=a,b\""},
      {"TabInside", {"tab\tinside"}, "tab\tinside"},
      {"NonAscii",
       {"Gr\xc3\xbc\xc3\x9f"
        "e",
        "caf\xe9"},
       ""},
      {"LineBreak", {"line\nbreak"}, "line\\nbreak"},
      {"ShellLookalikes", {"$(touch x)", "-rf", "--help", "`id`;|&"}, ""},
      {"EmptyItems", {"", "a", ""}, ",a,"},
      {"ScanPaths", {"/home/u/My Files", "/tmp/it's", "/mnt/c/Temp\\x", "/srv/a,b"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const std::string rendered = conf_opt_value_t::get_string_from_vector(c.items);
    if (!c.rendered.empty()) {
      EXPECT_EQ(rendered, c.rendered);
    }
    EXPECT_EQ(conf_opt_value_t::get_vector_from_string(rendered), c.items) << rendered;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(ConfOptValue, RendersTrimmedItemsAndQuotesBlanksAndCommas) {
  EXPECT_EQ(conf_opt_value_t::get_string_from_vector({" a ", "\tb\r\n", "c d", "e,f", "  "}), "a,b,\"c d\",\"e,f\",");
  EXPECT_EQ(conf_opt_value_t::get_string_from_vector({}), "");
}

TEST(ConfOptValue, StringOfOneItemHasNoListQuotes) {
  // A plain string setting reads back as it was stored, whatever blanks it holds.
  EXPECT_EQ(conf_opt_value_t(std::string("/home/a b/.ravlo")).get_string(), "/home/a b/.ravlo");
  EXPECT_EQ(conf_opt_value_t(std::string("\"/home/a b\"")).get_string(), "/home/a b");
  // A real list keeps its list form, or its items could not be told apart.
  EXPECT_EQ(conf_opt_value_t(items_t{"a b", "c"}).get_string(), "\"a b\",c");
  EXPECT_EQ(conf_opt_value_t().get_string(), "");
}

struct bool_case {
  const char* name;
  items_t items;
  bool value;
  bool warns;
};

TEST(ConfOptValue, ReadsTruthValues) {
  const bool_case cases[] = {
      {"NoItems", {}, false, false},
      {"Yes", {"yes"}, true, false},
      {"YesCapitals", {"YES"}, true, false},
      {"True", {"tRuE"}, true, false},
      {"One", {"1"}, true, false},
      {"No", {"No"}, false, false},
      {"False", {"FALSE"}, false, false},
      {"Zero", {"0"}, false, false},
      {"On", {"on"}, false, true},
      {"Off", {"off"}, false, true},
      {"LeadingBlank", {" yes"}, false, true},
      {"Two", {"2"}, false, true},
      {"Empty", {""}, false, true},
      // only the first item counts
      {"SecondIgnored", {"yes", "no"}, true, false},
      // an embedded NUL must not pass for the word before it
      {"EmbeddedNul", {std::string("no\0x", 4)}, false, true},
  };
  for (const bool_case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const bool value = conf_opt_value_t(c.items.empty() ? conf_opt_value_t() : conf_opt_value_t(c.items)).get_bool();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(value, c.value);
    if (c.warns)
      EXPECT_EQ(err, "WARNING: parsing configuration: get_bool(): undefined value for bool:" + c.items[0] + "\n");
    else
      EXPECT_EQ(err, "");
  }
}

TEST(ConfOptValue, ReadsLeadingNumbers) {
  struct {
    const char* name;
    conf_opt_value_t value;
    int as_int;
    double as_double;
  } const cases[] = {
      {"NoItems", conf_opt_value_t(), 0, 0.0},
      {"Empty", conf_opt_value_t(std::string()), 0, 0.0},
      {"Letters", conf_opt_value_t(std::string("abc")), 0, 0.0},
      {"NumberThenLetters", conf_opt_value_t(std::string("12abc")), 12, 12.0},
      {"Negative", conf_opt_value_t(-7), -7, -7.0},
      {"Fraction", conf_opt_value_t(std::string("2.9")), 2, 2.9},
      {"Exponent", conf_opt_value_t(std::string("1e3")), 1, 1000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.get_int(), c.as_int);
    EXPECT_DOUBLE_EQ(c.value.get_double(), c.as_double);
  }
}

TEST(ConfOptValue, ConstructorsGiveTheFileForms) {
  EXPECT_EQ(conf_opt_value_t(true).get_vector(), items_t{"Yes"});
  EXPECT_EQ(conf_opt_value_t(false).get_vector(), items_t{"No"});
  EXPECT_TRUE(conf_opt_value_t(true).get_bool());
  EXPECT_FALSE(conf_opt_value_t(false).get_bool());
  EXPECT_EQ(conf_opt_value_t(-42).get_vector(), items_t{"-42"});
  // a C string must not be taken for a bool
  EXPECT_EQ(conf_opt_value_t("a,b").get_vector(), (items_t{"a", "b"}));
  // an empty list becomes one empty item, not no items
  EXPECT_EQ(conf_opt_value_t(items_t{}).get_vector(), items_t{""});
  EXPECT_NE(conf_opt_value_t(), conf_opt_value_t(items_t{}));
  EXPECT_EQ(conf_opt_value_t(items_t{"a"}), conf_opt_value_t(std::string("a")));
}

TEST(ConfOptValue, TrimsOnlyTheGivenCharacters) {
  EXPECT_EQ(conf_opt_value_t::trim("--a-b--", "-"), "a-b");
  EXPECT_EQ(conf_opt_value_t::trim("----", "-"), "");
  EXPECT_EQ(conf_opt_value_t::trim(" a ", "-"), " a ");
}

}  // namespace
