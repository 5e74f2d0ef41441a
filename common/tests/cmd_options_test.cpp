/*
 * Tests command-line parsing end to end by running the cmdline_child program at CMDLINE_CHILD in a
 * forked process with a private HOME. Its standard output and error are captured in files, and its
 * "name=value" output lines are parsed into a map. Each table row gives the arguments, the
 * expected exit status, required field values and texts that standard error must hold. In those
 * rows, @DIR@ stands for the test folder as given and @REAL@ for the same folder resolved by
 * realpath. Further tests check the exact help text, the version banner, and that --hq writes the
 * condition file under HOME at once.
 */
#include "common/storable_map.h"
#include "common/tests/conf_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

namespace {

// status is -1 when the child did not exit normally; fields holds each output line split at its
// first '='.
struct run_t {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> fields;
};

// Runs the child that plays the panel's start with these arguments and HOME.
run_t run_child(const std::vector<std::string>& args, const std::string& home, const std::string& dir) {
  // Output goes to files rather than pipes, so the parent can simply wait for the child and read
  // them afterwards; run passes the HOME folder as dir.
  const std::string out_path = dir + "/out", err_path = dir + "/err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The files are opened in the child after fork, so the parent's descriptors are untouched, and
    // O_TRUNC gives every run fresh files.
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("HOME", home.c_str(), 1);
    std::vector<char*> argv;
    // argv[0] is the program path itself; the c_str pointers stay valid because args outlives the
    // exec in this child.
    argv.push_back(const_cast<char*>(CMDLINE_CHILD));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(CMDLINE_CHILD, argv.data());
    ::_exit(127);
  }
  run_t run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal reads as -1, which matches no row's expected status.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = zu_test::read_file(out_path);
  run.err = zu_test::read_file(err_path);
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // Splitting at the first '=' keeps any later '=' in the value; for example "agent=unix:/a=b"
    // maps agent to "unix:/a=b".
    const std::string::size_type equal = line.find('=');
    if (equal != std::string::npos) run.fields[line.substr(0, equal)] = line.substr(equal + 1);
  }
  return run;
}

// Builds the exact usage text the child must print. Each row goes on its own line, indented five
// blanks, with the option padded to 22 columns; for example, "-v, --version" has 13 characters and
// gets 9 blanks before its text.
std::string usage_text() {
  const char* const rows[][2] = {
      {"-a, --agent=ADDR", "Set agent location (with \"local:\" or \"unix:\" prefix)"},
      {"-e, --hq", "Enable central protection mode"},
      {"-c, --conf=FILE", "Set name of configuration file"},
      {"-d, --debug=LEVEL", "Log verbosity level (errors, alerts, info, verbose, debug)"},
      {"-v, --version", "Print version"},
      {"-s, --scan", "Run scanning"},
      {"-g, --guard", "Start Marlix Guard"},
      {"-t, --tray", "Hide to a tray"},
      {"-h, --help", "Print this help message"},
  };
  // The blank after "[OPTION]" is part of the expected text.
  std::string text = "Usage: ravlo-zu [OPTION] ";
  for (const auto& row : rows) {
    // 256 bytes hold any of these rows, and snprintf would cut a longer one rather than overrun
    // the buffer.
    char line[256];
    std::snprintf(line, sizeof line, "\n     %-22s%s", row[0], row[1]);
    text += line;
  }
  return text;
}

struct row_t {
  const char* name;
  std::vector<std::string> args;  // "@DIR@" stands for a folder that exists
  // The expected exit status; fields a row does not list are not checked.
  int status;
  std::map<std::string, std::string> fields;  // those that must have these values
  std::vector<std::string> err_has;           // texts that standard error must hold
};

class CmdOptions : public ::testing::Test {
protected:
  zu_test::home_t home_;
  zu_test::temp_dir_t dir_;
  // The resolved form of dir_, which the child reports for folders it scans, for example when the
  // temporary folder lies behind a symbolic link.
  std::string real_dir_;

  // Makes a with a/b inside it for the nested-path cases, c as a second folder, and "x y", whose
  // blank the file URI case writes as %20.
  void SetUp() override {
    ::mkdir((dir_ / "a").c_str(), 0700);
    ::mkdir((dir_ / "a/b").c_str(), 0700);
    ::mkdir((dir_ / "c").c_str(), 0700);
    ::mkdir((dir_ / "x y").c_str(), 0700);
    char resolved[4096];
    real_dir_ = ::realpath(dir_.path().c_str(), resolved);
  }

  // Only @DIR@ is filled into arguments, since @REAL@ appears only in expected values; home_
  // serves both as HOME and as the output folder.
  run_t run(const std::vector<std::string>& args) {
    std::vector<std::string> filled;
    for (const std::string& arg : args) filled.push_back(zu_test::filled(arg, "DIR", dir_.path()));
    return run_child(filled, home_.path(), home_.path());
  }
};

TEST_F(CmdOptions, ParsesTheTableOfOptions) {
  // Nothing shows that the child's preset settings survive, although backtrace, which the child
  // presets to true, reads 0 without -b. Nested folders collapse to the parent in either order. A
  // file URI is decoded and loses its trailing CR LF. A bare item without -s, like any bad option,
  // ends the child with status 1.
  const row_t rows[] = {
      {"Nothing",
       {},
       0,
       {{"scan", "0"},
        {"hq", "0"},
        {"backtrace", "0"},
        {"agent_address", "from-settings"},
        {"scan_pathes", "from-settings"}},
       {}},
      {"AgentShort", {"-a", "unix:/tmp/s"}, 0, {{"agent", "unix:/tmp/s"}, {"agent_address", "unix:/tmp/s"}}, {}},
      {"AgentLong", {"--agent=local:/x"}, 0, {{"agent_address", "local:/x"}}, {}},
      {"ConfShort", {"-c", "/tmp/my.conf"}, 0, {{"conf", "/tmp/my.conf"}, {"conf_path", "/tmp/my.conf"}}, {}},
      {"ConfLong", {"--conf", "/tmp/my.conf"}, 0, {{"conf_path", "/tmp/my.conf"}}, {}},
      {"DebugShort", {"-d", "debug"}, 0, {{"debug", "debug"}}, {}},
      {"DebugLong", {"--debug=trace"}, 0, {{"debug", "trace"}}, {}},
      {"GuardTray", {"-g", "--tray"}, 0, {{"guard", "1"}, {"tray", "1"}}, {}},
      {"GuardLongTrayShort", {"--guard", "-t"}, 0, {{"guard", "1"}, {"tray", "1"}}, {}},
      {"Backtrace", {"-b"}, 0, {{"backtrace", "1"}}, {}},
      {"BacktraceLong", {"--backtrace"}, 0, {{"backtrace", "1"}}, {}},
      {"Iter", {"-i"}, 0, {{"iter", "1"}}, {"iteration mode is enabled"}},
      {"IterLong", {"--iter"}, 0, {{"iter", "1"}}, {"iteration mode is enabled"}},
      {"SessionJoined", {"--sessionid=abc"}, 0, {{"session", "abc"}}, {}},
      {"SessionSeparate", {"--sessionid", "abc"}, 0, {{"session", "abc"}}, {}},
      {"ScanTwo",
       {"-s", "@DIR@/a", "@DIR@/c"},
       0,
       {{"scan", "1"}, {"scan_items", "@REAL@/a|@REAL@/c"}, {"scan_pathes", "@REAL@/a|@REAL@/c"}},
       {}},
      {"ScanChildThenParent", {"-s", "@DIR@/a/b", "@DIR@/a"}, 0, {{"scan_items", "@REAL@/a"}}, {}},
      {"ScanParentThenChild", {"--scan", "@DIR@/a", "@DIR@/a/b"}, 0, {{"scan_items", "@REAL@/a"}}, {}},
      {"ScanNothing",
       {"-s"},
       0,
       {{"scan", "1"}, {"scan_items", ""}, {"scan_absent", ""}, {"scan_pathes", "from-settings"}},
       {}},
      {"ScanAttachedValueIgnored", {"--scan=@DIR@/a"}, 0, {{"scan", "1"}, {"scan_items", ""}}, {}},
      // A path that names nothing is not scanned, but kept as given for start-up to name.
      {"ScanMissingDropped",
       {"-s", "@DIR@/none", "@DIR@/c"},
       0,
       {{"scan_items", "@REAL@/c"}, {"scan_absent", "@DIR@/none"}},
       {}},
      {"ScanOnlyMissing",
       {"-s", "@DIR@/none", "file:///no/such%20dir"},
       0,
       {{"scan_items", ""}, {"scan_absent", "@DIR@/none|file:///no/such%20dir"}, {"scan_pathes", "from-settings"}},
       {}},
      {"ScanFileUri", {"-s", "file://@DIR@/x%20y\r\n"}, 0, {{"scan_items", "@REAL@/x y"}}, {}},
      {"OptionsAfterItems", {"-s", "@DIR@/c", "-g"}, 0, {{"guard", "1"}, {"scan_items", "@REAL@/c"}}, {}},
      {"DashDashEndsOptions", {"-s", "--", "-g"}, 0, {{"guard", "0"}, {"scan_items", ""}}, {}},
      {"ItemWithoutScan", {"foo"}, 1, {}, {"ERROR: No such option foo", "invalid command option"}},
      {"UnknownShort", {"-x"}, 1, {}, {"invalid command option"}},
      {"UnknownLong", {"--bogus"}, 1, {}, {"invalid command option"}},
      {"MissingArgument", {"-a"}, 1, {}, {"invalid command option"}},
      {"SessionWithoutValue", {"--sessionid"}, 1, {}, {"invalid command option"}},
      {"ValueForFlag", {"--guard=1"}, 1, {}, {"invalid command option"}},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    const run_t result = run(row.args);
    EXPECT_EQ(result.status, row.status) << result.err;
    for (const auto& field : row.fields) {
      SCOPED_TRACE(field.first);
      // Presence is checked first so that a missing field is reported as such; at() then throws,
      // which gtest records as a failure.
      EXPECT_EQ(result.fields.count(field.first), 1u);
      // A value may use either marker: scan_absent keeps a missing path as given (@DIR@), while
      // scan_items holds resolved ones (@REAL@).
      EXPECT_EQ(result.fields.at(field.first),
                zu_test::filled(zu_test::filled(field.second, "REAL", real_dir_), "DIR", dir_.path()));
    }
    for (const std::string& text : row.err_has) {
      EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
    }
    // A failed parse must print no fields at all.
    if (row.status != 0) {
      EXPECT_TRUE(result.out.empty()) << result.out;
    }
  }
}

TEST_F(CmdOptions, HelpPrintsTheUsageAndEndsTheProcess) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"},
                                               {"--help"},
                                               {"-g", "--help", "-g"},
                                               // an error earlier does not stop the help
                                               {"-x", "-h"}}) {
    SCOPED_TRACE(args.front());
    const run_t result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.empty());
    // The usage, with its final newline, must be the last thing on standard error; anything before
    // it, such as the error for -x, is allowed.
    const std::string usage = usage_text() + "\n";
    ASSERT_GE(result.err.size(), usage.size());
    EXPECT_EQ(result.err.substr(result.err.size() - usage.size()), usage);
  }
  // the unlisted options stay unlisted
  EXPECT_EQ(usage_text().find("--iter"), std::string::npos);
}

TEST_F(CmdOptions, VersionPrintsThreeLines) {
  for (const char* option : {"-v", "--version"}) {
    SCOPED_TRACE(option);
    const run_t result = run({option});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err.find("Ravlo Zulan for Linux, 6.0.0.0\n"), 0u) << result.err;
    // Exactly three newlines means the version output is three lines, starting with the banner.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3);
  }
}

TEST_F(CmdOptions, HqStoresTheConditionAtOnce) {
  const run_t result = run({"--hq"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Opens the condition file that the child wrote under its HOME.
  zu::storable_map_t conditions(home_ / ".ravlo/.condition", {});
  EXPECT_EQ(conditions.data()["HQMode"], "1");
  EXPECT_EQ(conditions.data()["ConfirmQuit"], "1") << "the other default is kept";
  // without --hq nothing is written
  zu_test::home_t other;
  // A second run, with a fresh HOME and only -g, must not create the file; a failing stat shows
  // that it is absent.
  run_child({"-g"}, other.path(), other.path());
  struct stat st;
  EXPECT_NE(::stat((other / ".ravlo/.condition").c_str(), &st), 0);
}

}  // namespace
