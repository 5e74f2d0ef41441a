/*
 * Tests of zu::values, the functions that name the program's per-user and installed paths. The
 * Values fixture gives each test a fresh temporary directory as HOME, so every per-user path is
 * expected under its .ravlo directory. Fixture members are built in declaration order: the
 * directory first, then the guard that points HOME at it.
 */
#include "common/zu_values.h"

#include "common/file_operations.h"
#include "ravlo_config.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// The user directory follows HOME, so each test gets a home of its own.
class Values : public ::testing::Test {
protected:
  zu_test::temp_dir_t home_;
  // Declared after home_, so the directory exists before HOME names it. It is destroyed first, so
  // HOME is restored before the directory goes.
  zu_test::env_guard_t home_env_{"HOME", home_.path().c_str()};
  std::string user_dir() const { return home_.path() + "/.ravlo"; }
};

TEST_F(Values, PerUserPathsLieInTheUserDirectory) {
  const struct {
    const char* name;
    std::string (*function)();
    const char* suffix;
  } cases[] = {
      {"ravlo_dir", &zu::values::ravlo_dir, ""},
      {"ravlo_ini", &zu::values::ravlo_ini, "/ravlo32.ini"},
      {"ravlo_dll", &zu::values::ravlo_dll, "/ravlo32.dll"},
      {"bases", &zu::values::bases, "/bases"},
      {"tmp_dir", &zu::values::tmp_dir, "/tmp"},
      {"quarantine", &zu::values::quarantine, "/quarantine"},
      {"zu_socket", &zu::values::zu_socket, "/.ravlo-zu"},
      {"pid_file", &zu::values::pid_file, "/.ravlo-zu.pid"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.function(), user_dir() + row.suffix);
  }
  EXPECT_EQ(zu::values::home(), home_.path());
  EXPECT_FALSE(file_operations::file_or_link_exists(user_dir())) << "paths create nothing";
}

// Only a regular, non-empty timestamp file is used; missing, empty, symlinked or directory stamps
// all fall back to timestamp.orig. Each case removes and recreates bases first, so one case's file
// cannot leak into the next.
TEST_F(Values, TimestampFallsBackToTheOriginalUnlessFilled) {
  const std::string bases = user_dir() + "/bases";
  const std::string stamp = bases + "/timestamp";
  const std::string orig = bases + "/timestamp.orig";
  const struct {
    const char* name;
    void (*prepare)(const std::string& stamp, const std::string& bases);
    bool uses_stamp;
  } cases[] = {
      {"Missing", [](const std::string&, const std::string&) {}, false},
      {"Empty", [](const std::string& s, const std::string&) { std::ofstream(s).flush(); }, false},
      {"Filled", [](const std::string& s, const std::string&) { std::ofstream(s) << "1700000000\n"; }, true},
      // a link is not looked through, even to a filled file
      {"LinkToFilled",
       [](const std::string& s, const std::string& b) {
         std::ofstream(b + "/real") << "1700000000\n";
         // An ASSERT inside the lambda ends only the lambda, not the test, though the failure is
         // still recorded.
         ASSERT_EQ(::symlink((b + "/real").c_str(), s.c_str()), 0);
       },
       false},
      {"Directory", [](const std::string& s, const std::string&) { ASSERT_EQ(::mkdir(s.c_str(), 0755), 0); }, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    file_operations::remove(bases);
    file_operations::create_dir_recursive(bases);
    row.prepare(stamp, bases);
    EXPECT_EQ(zu::values::bases_timestamp(), row.uses_stamp ? stamp : orig);
  }
}

// These come from the build-time RAVLO_PREFIX and RAVLO_SYSCONFDIR. The dll expectation makes the
// same choice as sys_ravlo_dll: a non-empty file under /var wins.
TEST_F(Values, InstalledPaths) {
  EXPECT_EQ(zu::values::ravlo_bin_dir(), RAVLO_PREFIX);
  EXPECT_EQ(zu::values::sys_ravlo_ini(), std::string(RAVLO_SYSCONFDIR) + "/ravlo32.ini");
  // This machine has no engine installed under /var, so the installed one is named.
  const std::string var_dll = "/var/ravlo/lib/ravlo32.dll";
  EXPECT_EQ(zu::values::sys_ravlo_dll(),
            file_operations::filesize(var_dll) > 0 ? var_dll : std::string(RAVLO_PREFIX) + "/lib/ravlo32.dll");
}

}  // namespace
