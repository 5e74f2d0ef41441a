/*
 * Tests the session helpers: how the program's arguments are rewritten into clone and restart
 * commands, what happens when no X session manager is reachable, and how the tray autostart entry
 * is copied into and removed from an autostart folder. Each Autostart fixture writes an installed
 * desktop entry in its own temporary folder while it is being constructed.
 */
#include "zulan/zu_session.h"

#include "common/tests/log_capture.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

typedef std::vector<std::string> args_t;

// Clone drops every argument that contains "sessionid", even a file path. Restart also appends
// "--sessionid=new", and then "--tray" unless a whole argument is already "-t" or "--tray".
TEST(SessionCommands, CloneAndRestartCommands) {
  struct row_t {
    const char* name;
    args_t arguments;
    args_t clone;
    args_t restart;
  } const rows[] = {
      {"JoinedId", {"ravlo-zu", "--sessionid=abc"}, {"ravlo-zu"}, {"ravlo-zu", "--sessionid=new", "--tray"}},
      // The separate value stays: only arguments that name the option are dropped.
      {"SeparateId",
       {"ravlo-zu", "--sessionid", "abc"},
       {"ravlo-zu", "abc"},
       {"ravlo-zu", "abc", "--sessionid=new", "--tray"}},
      {"ShortTrayKept", {"ravlo-zu", "-t"}, {"ravlo-zu", "-t"}, {"ravlo-zu", "-t", "--sessionid=new"}},
      {"LongTrayKept",
       {"ravlo-zu", "--tray", "--debug", "info"},
       {"ravlo-zu", "--tray", "--debug", "info"},
       {"ravlo-zu", "--tray", "--debug", "info", "--sessionid=new"}},
      // Only a whole argument counts as the tray option.
      {"TrayInsideAnotherArgument",
       {"ravlo-zu", "--scan", "/tmp/--tray"},
       {"ravlo-zu", "--scan", "/tmp/--tray"},
       {"ravlo-zu", "--scan", "/tmp/--tray", "--sessionid=new", "--tray"}},
      {"AnyMentionOfSessionid",
       {"ravlo-zu", "/home/u/sessionid.txt"},
       {"ravlo-zu"},
       {"ravlo-zu", "--sessionid=new", "--tray"}},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.clone, zu::clone_command(row.arguments));
    EXPECT_EQ(row.restart, zu::restart_command(row.arguments, "new"));
  }
}

TEST(Session, WithoutSessionManagerThePanelRunsOn) {
  // With SESSION_MANAGER unset, start_session logs its failure and stays disconnected while
  // keeping the id given earlier. Since nothing was opened, finishing twice logs no close.
  zu_test::env_guard_t no_manager("SESSION_MANAGER", nullptr);
  zu_test::log_capture_t log(zu::level_debug);
  zu::set_session_id("abc");
  EXPECT_EQ(1u, log.count("previous session id is abc"));
  zu::start_session();
  EXPECT_EQ(1u, log.count("failed to create X session"));
  EXPECT_FALSE(zu::session_connected());
  EXPECT_EQ("abc", zu::session_id());
  zu::finish_session();
  zu::finish_session();
  EXPECT_EQ(0u, log.count("X session closed"));
}

class Autostart : public ::testing::Test {
protected:
  std::string installed() const { return dir_ / "installed.desktop"; }
  std::string folder() const { return dir_ / "home/.config/autostart"; }
  std::string copy() const { return folder() + "/ravlo-zu-tray.desktop"; }

  zu_test::temp_dir_t dir_;
  // Runs during construction after dir_, which is declared first, so the installed entry exists
  // before any test body.
  bool made_ = [this] {
    std::ofstream(installed()) << "[Desktop Entry]\nExec=ravlo-zu --tray\n";
    return true;
  }();
};

TEST_F(Autostart, CopiesTheEntryIntoANewFolder) {
  // The autostart folder does not exist yet; adding creates it and copies the entry byte for byte.
  zu::add_autostart_in(installed(), folder());
  EXPECT_EQ(zu_test::read_file(installed()), zu_test::read_file(copy()));
  zu::del_autostart_in(folder());
  struct stat info;
  EXPECT_NE(0, stat(copy().c_str(), &info));
  zu::del_autostart_in(folder());  // nothing left to remove
}

// A second add keeps a copy that is already there, even one that differs from the installed entry.
TEST_F(Autostart, LeavesTheUsersOwnCopyAlone) {
  zu::add_autostart_in(installed(), folder());
  std::ofstream(copy()) << "edited by the user\n";
  zu::add_autostart_in(installed(), folder());
  EXPECT_EQ("edited by the user\n", zu_test::read_file(copy()));
}

TEST_F(Autostart, FailuresAreLoggedNotThrown) {
  zu_test::log_capture_t log(zu::level_alert);
  // A missing source file and a plain file standing where the folder should be are both logged
  // with the same prefix, so the count rises to 2.
  EXPECT_NO_THROW(zu::add_autostart_in(dir_ / "missing.desktop", folder()));
  EXPECT_EQ(1u, log.count("add autostart:"));
  // A file where the folder should be.
  std::ofstream(dir_ / "blocked") << "x";
  EXPECT_NO_THROW(zu::add_autostart_in(installed(), dir_ / "blocked/autostart"));
  EXPECT_EQ(2u, log.count("add autostart:"));
}

TEST_F(Autostart, InstalledEntryStartsThePanelInTheTray) {
  zu_test::temp_dir_t home;
  // add_autostart takes its folder from HOME, so the guard keeps the test away from the real home
  // folder.
  zu_test::env_guard_t home_guard("HOME", home.path().c_str());
  zu::add_autostart();
  std::string const entry = zu_test::read_file(home / ".config/autostart/ravlo-zu-tray.desktop");
  EXPECT_NE(std::string::npos, entry.find("[Desktop Entry]")) << entry;
  EXPECT_NE(std::string::npos, entry.find("/bin/ravlo-zu --tray")) << entry;
  zu::del_autostart();
  // After removal the entry reads as empty.
  EXPECT_EQ("", zu_test::read_file(home / ".config/autostart/ravlo-zu-tray.desktop"));
}

}  // namespace
