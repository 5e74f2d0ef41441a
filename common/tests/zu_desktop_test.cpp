/*
 * Tests desktop detection and zu_utils::open_url against controlled environment variables and fake
 * opener scripts. env_t stacks environment guards. The OpenUrl fixture builds a private bin
 * directory on PATH and installs shell scripts named like the real openers that record their
 * arguments. It reads those arguments back once each script has finished.
 */
#include "common/tests/log_capture.h"
#include "common/zu_desktop.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"
#include "test_support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Sets the variables for its life and puts back what was there, the last set first.
class env_t {
public:
  void set(const char* name, const char* value) { guards_.emplace_back(new zu_test::env_guard_t(name, value)); }
  // Guards are dropped newest first, so a variable set twice goes back to its value before the
  // second set and then to the original; SetUp and each row both set the desktop variables.
  ~env_t() {
    while (!guards_.empty()) guards_.pop_back();
  }

private:
  std::vector<std::unique_ptr<zu_test::env_guard_t>> guards_;
};

struct desktop_row {
  const char* name;
  const char* kde_full_session;
  const char* gnome_id;
  const char* desktop_session;
  bool kde;
  bool gnome;
  zu_env::de_type type;
};

// Only the exact lowercase "true" counts for KDE_FULL_SESSION, and an empty
// GNOME_DESKTOP_SESSION_ID counts as absent. With both KDE and GNOME detected, the type is GNOME.
desktop_row const desktop_rows[] = {
    {"Nothing", nullptr, nullptr, nullptr, false, false, zu_env::de_other},
    {"KdeFullSession", "true", nullptr, nullptr, true, false, zu_env::de_kde},
    {"KdeFullSessionUpperCase", "TRUE", nullptr, nullptr, false, false, zu_env::de_other},
    {"KdeBySessionName", nullptr, nullptr, "kde", true, false, zu_env::de_kde},
    {"GnomeId", nullptr, "this-is-deprecated", nullptr, false, true, zu_env::de_gnome},
    {"GnomeIdEmpty", nullptr, "", nullptr, false, false, zu_env::de_other},
    {"GnomeBySessionName", nullptr, "", "gnome", false, true, zu_env::de_gnome},
    {"OtherSessionName", nullptr, nullptr, "xfce", false, false, zu_env::de_other},
    {"BothCountAsGnome", "true", "1", nullptr, true, true, zu_env::de_gnome},
};

TEST(ZuEnv, DesktopFromEnvironment) {
  for (auto const& r : desktop_rows) {
    SCOPED_TRACE(r.name);
    env_t env;
    env.set("KDE_FULL_SESSION", r.kde_full_session);
    env.set("GNOME_DESKTOP_SESSION_ID", r.gnome_id);
    env.set("DESKTOP_SESSION", r.desktop_session);
    EXPECT_EQ(zu_env::kde_running(), r.kde);
    EXPECT_EQ(zu_env::gnome_running(), r.gnome);
    EXPECT_EQ(zu_env::get_de_type(), r.type);
  }
}

// Fake openers on a PATH of their own: each writes its arguments, one a line, to
// <name>.args in the sandbox.
class OpenUrl : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directory(bin_);
    // PATH holds only the sandbox, so no opener on the host can run. The desktop variables are
    // cleared so the host's session cannot decide the choice.
    env_.set("PATH", bin_.c_str());
    env_.set("KDE_FULL_SESSION", nullptr);
    env_.set("GNOME_DESKTOP_SESSION_ID", nullptr);
    env_.set("DESKTOP_SESSION", nullptr);
  }
  void install(const std::string& name) {
    // The script writes .args first and creates .done last, so seeing .done means .args is
    // complete.
    std::string const path = bin_ + "/" + name;
    // Builtins only: the sandbox PATH holds nothing else.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir_.path() << "/"
                        << name << ".args'\n: > '" << dir_.path() << "/" << name << ".done'\n";
    chmod(path.c_str(), 0755);
  }
  // The arguments the opener got, once it has written them.
  std::string args_of(const std::string& name) {
    std::string const done = dir_ / (name + ".done");
    zu_test::wait_until([&] { return std::filesystem::exists(done); }, std::chrono::seconds(10));
    return zu_test::read_file(dir_ / (name + ".args"));
  }

  zu_test::temp_dir_t dir_;
  // Initialised from dir_, so it must stay declared after dir_.
  std::string bin_ = dir_ / "bin";
  env_t env_;
};

TEST_F(OpenUrl, ChoosesOpenerAndPassesUrlAsOneArgument) {
  // Quotes, blanks and shell syntax reach the opener untouched, as one argument.
  std::string const url = "file:///opt/ravlo/doc/it's $(help) & `more`.html";
  // xdg-open is preferred whenever present. Without it, kfmclient wins when KDE_FULL_SESSION is
  // set, even beside a GNOME id, and it receives "openURL" before the URL.
  struct row {
    const char* name;
    std::vector<std::string> installed;
    const char* kde;
    const char* gnome;
    const char* opener;
    std::string args;
  } const rows[] = {
      {"XdgOpenWinsUnderKde", {"xdg-open", "kfmclient", "gnome-open"}, "true", nullptr, "xdg-open", url + "\n"},
      {"KdeWithoutXdgOpen", {"kfmclient", "gnome-open"}, "true", "1", "kfmclient", "openURL\n" + url + "\n"},
      {"GnomeWithoutXdgOpen", {"kfmclient", "gnome-open"}, nullptr, "1", "gnome-open", url + "\n"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts from an empty bin so openers from an earlier row cannot be found.
    std::filesystem::remove_all(bin_);
    std::filesystem::create_directory(bin_);
    for (auto const& program : r.installed) install(program);
    env_t env;
    env.set("KDE_FULL_SESSION", r.kde);
    env.set("GNOME_DESKTOP_SESSION_ID", r.gnome);
    zu_utils::open_url(url);
    EXPECT_EQ(args_of(r.opener), r.args);
    // Markers are removed so the next row cannot read a stale .done or .args.
    for (auto const& program : r.installed) {
      std::filesystem::remove(dir_ / (program + ".args"));
      std::filesystem::remove(dir_ / (program + ".done"));
    }
  }
}

TEST_F(OpenUrl, NoOpenerAndNoDesktopLogsOneLine) {
  // kfmclient and gnome-open are installed, yet there is no xdg-open and no desktop variable has
  // been set since SetUp; the only result checked is a single alert line.
  install("kfmclient");
  install("gnome-open");
  zu_test::log_capture_t log(zu::level_alert);
  zu_utils::open_url("http://www.example.com/");
  EXPECT_EQ(log.taken(), (std::vector<std::string>{"ravlo-zu alert unknown session, xdg-open not found"}));
}

}  // namespace
