/*
 * Table-driven tests of the zu_utils helpers: number and text conversion, size units, POSIX-style
 * path splitting, symlink resolution, the current user's environment, pattern expansion,
 * URI-to-path conversion, command-line joining, globbing, UTF-8 repair and bounded formatting.
 * Most tests walk an array of rows, each under SCOPED_TRACE so a failing row names itself. Tests
 * that change HOME or USER hold an env_guard_t for their scope, and tests that touch files work
 * inside a temp_dir_t. own_entry supplies the password entry that the user and home expectations
 * are checked against.
 */
#include "common/zu_error.h"
#include "common/zu_utils.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

#include <pwd.h>
#include <unistd.h>

namespace {

using zu_test::env_guard_t;

// Throws when the real uid has no password entry, so the tests that need it fail loudly instead of
// dereferencing null. The entry lives in getpwuid's static storage, which a later call may
// overwrite, so callers read from it at once.
passwd const& own_entry() {
  passwd const* entry = getpwuid(getuid());
  if (entry == nullptr) throw std::runtime_error("test needs a password entry");
  return *entry;
}

// The rows pin to_bool to reading a leading integer and comparing it with 1. Blanks and a plus
// sign before it and any text after it are allowed, so "1abc" and "\t1\n" are true, while "11",
// "-1", words and a number past int range are false.
TEST(ToBool, OnlyTheNumberOneIsTrue) {
  struct row {
    const char* text;
    bool value;
  } const rows[] = {
      {"1", true},    {"  1", true},
      {"+1", true},   {"01", true},
      {"1abc", true}, {"\t1\n", true},
      {"0", false},   {"2", false},
      {"-1", false},  {"true", false},
      {"yes", false}, {"", false},
      {"11", false},  {"99999999999999999999", false},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(zu_utils::to_bool(r.text), r.value);
  }
}

// Reading skips leading blanks and stops at the first non-digit, so " -7x" gives -7. No number
// gives 0, and so does "2147483648", one past INT_MAX, while INT_MIN itself is read exactly.
TEST(ToInt, ReadsTheLeadingNumberOrZero) {
  struct row {
    const char* text;
    int value;
  } const rows[] = {{"42", 42}, {" -7x", -7}, {"x7", 0}, {"", 0}, {"2147483648", 0}, {"-2147483648", INT_MIN}};
  for (auto const& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(zu_utils::to_int(r.text), r.value);
  }
}

// bool is written as "1" or "0", which to_bool reads back. The container form puts the separator
// only between items, so one item gets none and an empty vector gives an empty string.
TEST(ToStr, WritesValuesAndJoinsContainers) {
  EXPECT_EQ(zu_utils::to_str(true), "1");
  EXPECT_EQ(zu_utils::to_str<bool>(false), "0");
  EXPECT_EQ(zu_utils::to_str(42), "42");
  EXPECT_EQ(zu_utils::to_str(std::vector<std::string>{"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(zu_utils::to_str(std::vector<std::string>{"a"}, ", "), "a");
  EXPECT_EQ(zu_utils::to_str(std::vector<std::string>{}, ", "), "");
  // An empty item still gets its separators.
  EXPECT_EQ(zu_utils::to_str(std::vector<std::string>{"a", "", "c"}, ";"), "a;;c");
}

// The bounds are exclusive: a size equal to 1024 of a unit stays in that unit (1024 bytes, 1048576
// as 1024.0 KB), and only one byte more moves it up. Fractions are cut to one decimal, not
// rounded: 2047/1024 is 1.999 yet the row expects 1.9. Negative sizes stay in bytes.
TEST(FileSizeStr, PicksTheLargestUnitTheSizeExceeds) {
  struct row {
    long long size;
    double value;
    const char* unit;
  } const rows[] = {
      {0, 0, "bytes"},           {1024, 1024, "bytes"}, {1025, 1.0, "KB"},          {2047, 1.9, "KB"},
      {1048576, 1024.0, "KB"},   {1048577, 1.0, "MB"},  {1073741824, 1024.0, "MB"}, {1073741825, 1.0, "GB"},
      {5368709120LL, 5.0, "GB"}, {-5, -5, "bytes"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.size);
    std::pair<double, std::string> const got = zu_utils::file_size_str(r.size);
    EXPECT_DOUBLE_EQ(got.first, r.value);
    EXPECT_EQ(got.second, r.unit);
  }
}

// Trailing and doubled slashes are dropped before splitting. A bare name has dir ".", the root is
// its own dir and base, and an empty path gives "." for both.
TEST(PathParts, DirNameAndBaseNameFollowPosix) {
  struct row {
    const char* path;
    const char* dir;
    const char* base;
  } const rows[] = {
      {"/usr/lib", "/usr", "lib"},
      {"/usr/lib/", "/usr", "lib"},
      {"name", ".", "name"},
      {"/", "/", "/"},
      {"", ".", "."},
      {"/usr//lib//", "/usr", "lib"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(zu_utils::dir_name(r.path), r.dir);
    EXPECT_EQ(zu_utils::base_name(r.path), r.base);
  }
  // No fixed buffer: a path far longer than PATH_MAX still works.
  std::string const long_path = "/" + std::string(10000, 'a') + "/leaf";
  EXPECT_EQ(zu_utils::base_name(long_path), "leaf");
  // The directory is the leading slash plus 10000 letters, 10001 characters, with the slash before
  // the leaf removed.
  EXPECT_EQ(zu_utils::dir_name(long_path).size(), 10001u);
}

// realpath resolves every component, so a missing one anywhere gives an empty string, even one
// that a later ".." would cancel. canonical is taken from the directory itself, because the
// temporary path may pass through a symlink. read_link on a regular file throws zu_error_t, whose
// message carries the path and strerror(EINVAL), the errno readlink sets for a non-link.
TEST(PathParts, RealpathAndReadLink) {
  zu_test::temp_dir_t dir;
  { std::ofstream(dir / "target") << "x"; }
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  std::string const canonical = zu_utils::realpath(dir.path());
  EXPECT_EQ(zu_utils::realpath(dir / "sub/../link"), "");  // "sub" does not exist
  EXPECT_EQ(zu_utils::realpath(dir / "./link"), canonical + "/target");
  EXPECT_EQ(zu_utils::realpath(dir / "missing"), "");
  EXPECT_EQ(zu_utils::read_link(dir / "link"), dir / "target");
  try {
    zu_utils::read_link(dir / "target");
    FAIL() << "no exception";
  } catch (zu::zu_error_t const& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read link " + (dir / "target") + " - " + std::strerror(EINVAL));
  }
}

// USER is set to another name to show that get_cur_env ignores it and takes the login name from
// the real uid's password entry.
TEST(CurrentEnv, NameComesFromTheRealUserIdNotFromUser) {
  env_guard_t user("USER", "somebody-else");
  zu_utils::current_env_t const env = zu_utils::get_cur_env();
  EXPECT_EQ(env.user, own_entry().pw_name);
}

// A set HOME wins, for get_home_dir too, while an unset or empty HOME falls back to the password
// entry's directory. Each guard has its own block, so HOME is restored before the next case.
TEST(CurrentEnv, HomeIsHomeWhenSetElseThePasswordEntry) {
  {
    env_guard_t home("HOME", "/tmp/elsewhere");
    EXPECT_EQ(zu_utils::get_cur_env().home, "/tmp/elsewhere");
    EXPECT_EQ(zu_utils::get_home_dir(), "/tmp/elsewhere");
  }
  {
    env_guard_t home("HOME", nullptr);
    EXPECT_EQ(zu_utils::get_cur_env().home, own_entry().pw_dir);
  }
  {
    env_guard_t home("HOME", "");
    EXPECT_EQ(zu_utils::get_cur_env().home, own_entry().pw_dir);
  }
}

// Only the ends are checked, because the name comes from the account's entry, which the test
// cannot choose; an empty name passes unchecked.
TEST(CurrentEnv, RealNameLosesBlanksAndCommasAtTheEnds) {
  std::string const name = zu_utils::get_cur_env().real_name;
  if (!name.empty()) {
    EXPECT_NE(name.front(), ',');
    EXPECT_NE(name.back(), ',');
    EXPECT_NE(name.front(), ' ');
    EXPECT_NE(name.back(), ' ');
  }
}

// HOME is fixed and USER is set to a wrong name, so the rows show that $HOME follows the
// environment while $USER follows the uid's login. Matching is plain text search: letters may
// follow a pattern, every occurrence is replaced, and unknown $-words stay as written.
TEST(ReplacePatterns, ExpandsUserHomeAndRealName) {
  env_guard_t home("HOME", "/home/tester");
  env_guard_t user("USER", "intruder");
  std::string const login = own_entry().pw_name;
  struct row {
    const char* name;
    std::string text;
    std::string expected;
  } const rows[] = {
      {"HomeDir", "$HOME/.ravlo", "/home/tester/.ravlo"},
      // plain text, not words: letters may follow directly
      {"HomeThenLetters", "$HOMEdir", "/home/testerdir"},
      {"EveryOccurrence", "$HOME:$HOME", "/home/tester:/home/tester"},
      {"UserFromUid", "/var/$USER", "/var/" + login},
      {"NoDollar", "plain text", "plain text"},
      {"UnknownPattern", "$SHELL", "$SHELL"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(zu_utils::replace_patterns(r.text), r.expected);
  }
}

// HOME's own value contains $HOME. If inserted text were scanned again, the result would grow or
// loop, so it must be the value exactly once.
TEST(ReplacePatterns, InsertedTextIsNotScannedAgain) {
  env_guard_t home("HOME", "/x/$HOME");
  EXPECT_EQ(zu_utils::replace_patterns("$HOME"), "/x/$HOME");
}

TEST(EncodeUri, TurnsUrisIntoLocalPaths) {
  env_guard_t home("HOME", "/home/tester");
  struct row {
    const char* name;
    const char* text;
    const char* expected;
  } const rows[] = {
      {"EscapedBlankAndLineEnd", "file:///tmp/my%20file\r\n", "/tmp/my file"},
      {"PlainFileUri", "file:///etc/passwd", "/etc/passwd"},
      {"Computer", "x-nautilus-desktop:///computer", "/"},
      {"Home", "x-nautilus-desktop:///home", "/home/tester"},
      {"OtherDesktopWord", "x-nautilus-desktop:///trash", "x-nautilus-desktop:///trash"},
      {"PathWithBlanksAround", "  /tmp/a b \t", "/tmp/a b"},
      // a host name means a remote file: left alone
      {"HostName", "file://host/tmp/x%20y", "file://host/tmp/x%20y"},
      {"NoHexDigits", "file:///tmp/a%zzb", "/tmp/ab"},
      // decoded once only
      {"EscapedPercent", "file:///tmp/100%2541", "/tmp/100%41"},
      {"ShortEscapeAtEnd", "file:///tmp/a%4", "/tmp/a\x04"},
      {"LonePercentAtEnd", "file:///tmp/a%", "/tmp/a"},
      // no "file:///" anywhere: escapes stay
      {"PathKeepsEscapes", "/tmp/a%20b", "/tmp/a%20b"},
      {"Empty", "", ""},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(zu::encode_uri(r.text), r.expected);
  }
}

// cmdline_args reads the zu::params globals, so the test sets them. argv[0] is skipped and the
// rest are joined with single blanks, while argc of 1 or 0 gives an empty string. The last case
// also resets params, so no later test sees these stack arrays.
TEST(CmdlineArgs, JoinsArgumentsAfterTheProgramName) {
  char program[] = "ravlo-zu";
  char scan[] = "--scan";
  char tmp[] = "/tmp";
  char* argv[] = {program, scan, tmp, nullptr};
  zu::params::argv = argv;
  zu::params::argc = 3;
  EXPECT_EQ(zu_utils::cmdline_args(), "--scan /tmp");
  zu::params::argc = 1;
  EXPECT_EQ(zu_utils::cmdline_args(), "");
  zu::params::argc = 0;
  zu::params::argv = nullptr;
  EXPECT_EQ(zu_utils::cmdline_args(), "");
}

// The files are made out of order to show that glob sorts its matches. A pattern with no match, or
// under a missing directory, gives an empty vector rather than an error.
TEST(Glob, GivesSortedMatchesOrNothing) {
  zu_test::temp_dir_t dir;
  for (const char* name : {"b.txt", "a.txt", "c.log"}) std::ofstream(dir / name) << "x";
  EXPECT_EQ(zu_utils::glob(dir / "*.txt", 0), (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));
  EXPECT_TRUE(zu_utils::glob(dir / "*.none", 0).empty());
  EXPECT_TRUE(zu_utils::glob(dir / "missing/*", 0).empty());
}

// Every byte that is not part of a whole character becomes one U+FFFD; valid text, a
// four-byte character included, passes untouched.
TEST(ValidUtf8, ReplacesWhatIsNotAWholeCharacter) {
  // The three UTF-8 bytes of U+FFFD. In the rows, the cut three-byte character gives two of them,
  // the overlong slash and the surrogate are refused byte by byte, and even an embedded NUL is
  // replaced.
  std::string const fffd = "\xef\xbf\xbd";
  struct row {
    char const* name;
    std::string text;
    std::string valid;
  } const rows[] = {
      {"plain", "found EICAR", "found EICAR"},
      {"multibyte", "gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80", "gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80"},
      {"latin-1 byte", "caf\xe9 ok", "caf" + fffd + " ok"},
      {"cut sequence at the end", "abc\xe6\xbc", "abc" + fffd + fffd},
      {"stray continuation", "\x80x", fffd + "x"},
      {"overlong slash", "\xc0\xaf", fffd + fffd},
      {"surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
      {"embedded NUL", std::string("a\0b", 3), "a" + fffd + "b"},
      {"empty", "", ""},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(zu_utils::valid_utf8(r.text), r.valid);
  }
}

// The 3000-character output comes back as 1023 bytes: longer output is cut, not grown or refused.
TEST(Format, CutsAt1023Bytes) {
  EXPECT_EQ(zu_utils::format("%s-%d", "a", 5), "a-5");
  EXPECT_EQ(zu_utils::format("%s", std::string(3000, 'x').c_str()).size(), 1023u);
}

}  // namespace
