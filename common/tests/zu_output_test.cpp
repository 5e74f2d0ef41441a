#include "common/zu_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace {

struct output_case {
  const char* name;
  const char* command;
  std::string input;
  std::string output;
  std::string error_output;
};

TEST(GetOutput, CapturesBothOutputs) {
  const std::string big_error(200 * 1024, 'x');
  const std::string big_input(300 * 1024, 'y');
  const output_case cases[] = {
      {"OneLineEach", "printf 'out\\n'; printf 'err\\n' >&2", "", "out\n", "err\n"},
      // A child that fills the error pipe before it closes standard output must not
      // hang waiting for us while we wait for it.
      {"BigErrorBeforeOutput", "head -c 204800 /dev/zero | tr '\\0' x >&2; echo done", "", "done\n", big_error},
      // Input and output larger than a pipe at the same time.
      {"BigInputEchoed", "cat", big_input, big_input, ""},
      {"EmptyInputIsEndOfFile", "cat; echo eof", "", "eof\n", ""},
      {"FailingCommandStillGivesOutput", "echo hi; exit 1", "", "hi\n", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::string error = "stale";
    EXPECT_EQ(zu::get_output(row.command, row.input, &error), row.output);
    EXPECT_EQ(error, row.error_output);
    // Without an error string the error output is drained and dropped all the same.
    EXPECT_EQ(zu::get_output(row.command, row.input, nullptr), row.output);
  }
}

TEST(GetOutput, CommandThatStopsReadingDropsTheRestOfTheInput) {
  // Writing on into a closed pipe raises SIGPIPE, which must not end the caller.
  const std::string input(1024 * 1024, 'z');
  EXPECT_EQ(zu::get_output("head -c 3", input, nullptr), "zzz");
}

TEST(GetOutput, ChildSeesOnlyTheThreeStandardDescriptors) {
  int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec: must not reach the child
  ASSERT_GE(leaked, 0);
  // ls itself opens one descriptor (3) to read the directory.
  EXPECT_EQ(zu::get_output("ls /proc/self/fd", "", nullptr), "0\n1\n2\n3\n");
  ::close(leaked);
}

TEST(GetOutput, RefusesOutputBeyondTheLimit) {
  const std::string command = "head -c " + std::to_string(zu::max_output_size + 1) + " /dev/zero";
  try {
    zu::get_output(command, "", nullptr);
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "command output too long");
  }
}

TEST(ZuSystem, GivesTheExitStatus) {
  const struct {
    const char* name;
    const char* command;
    int status;
  } cases[] = {
      {"ExitThree", "exit 3", 3},
      {"PrintsAndSucceeds", "echo text; echo more >&2; exit 0", 0},
      {"MissingProgram", "/no/such/program", 127},
      {"UnbalancedParenthesis", "echo (", -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(zu::zu_system(row.command, ""), row.status);
  }
}

TEST(ShellQuote, KeepsEveryValueOneWord) {
  const char* values[] = {
      "plain",       "with blank",  "it's", "\"double\"", "$(echo owned)",   "`echo owned`", "a;b|c&",
      "back\\slash", "line\nbreak", "*",    "",           "'; echo owned; '"};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    EXPECT_EQ(zu::get_output("printf '%s|' " + zu::shell_quote(value), "", nullptr), std::string(value) + "|");
  }
}

}  // namespace
