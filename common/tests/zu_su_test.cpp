/*
 * Tests zu_su_t, which runs a command as administrator through a graphical or terminal front-end.
 * It picks the front-end from the su or sudo kind, the desktop session and what is on the PATH.
 * Each case builds a sandbox of fake front-end scripts that record their arguments and then run
 * the command. zu_su_t runs in a forked child so the process-wide front-end table starts empty,
 * and the child's text report is split into named sections. The cases check the choice of
 * front-end, the exact quoted command lines, how HOME is passed, that lookups happen only at the
 * first start, that root runs the command directly, and the cases where nothing is installed or
 * the kind choice throws.
 */
#include "common/zu_su.h"
#include "common/tests/log_capture.h"
#include "test_support/temp_dir.h"
#include "test_support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The user the front-end choice runs as when the tests run as root: the choice only
// happens for other users.
uid_t const unprivileged_id = 65534;

// Runs `body` in a child process (so the process-wide front-end table starts empty) as
// an unprivileged user, and gives what it returned, or its error text.
std::string in_child_as_user(const std::function<std::string()>& body, bool as_root = false) {
  int fds[2];
  // A failed pipe is returned as the result text.
  if (pipe(fds) != 0) return "pipe failed";
  pid_t const child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string result;
    try {
      // Groups are dropped first, then the group id, then the user id, because once setuid drops
      // root the other two calls would be refused.
      if (!as_root && getuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(unprivileged_id) != 0 || setuid(unprivileged_id) != 0))
        throw std::runtime_error("cannot drop root rights");
      result = body();
    } catch (const std::exception& e) {
      // Exceptions become text with an "EXCEPTION: " prefix, so the parent reads them like any
      // other result.
      result = std::string("EXCEPTION: ") + e.what();
    }
    ssize_t ignored = write(fds[1], result.data(), result.size());
    (void)ignored;
    // _exit skips the atexit handlers and static destructors inherited from the test process.
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, std::size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

void write_script(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  chmod(path.c_str(), 0755);
}

// A sandbox of fake front-ends. Each fake writes its arguments to <rec>/<name>.args, one
// a line, and then does what the real one would do with them; the command being run
// as administrator is <bin>/target, which records its arguments and HOME and then
// marks the run as done. Everything but the fakes and `which` is off the PATH.
class FrontEnds : public ::testing::Test {
protected:
  void SetUp() override {
    // The sandbox gets 0755 and rec gets 0777, so the unprivileged user can run the scripts and
    // write its records.
    chmod(dir_.path().c_str(), 0755);
    for (auto const* sub : {"bin", "tools", "elsewhere", "rec"}) fs::create_directory(dir_ / sub);
    chmod(rec_.c_str(), 0777);
    // The wrapper appends one line per call to which.calls before running the real which, so
    // lookups can be counted.
    write_script(dir_ / "tools/which", "echo x >> '" + rec_ + "/which.calls'\nexec /usr/bin/which \"$@\"\n");
    target_ = bin_ + "/target";
    // target records its arguments and a HOME line, then creates done, which is the file a run
    // waits for.
    write_script(target_, record("target") + "printf 'HOME=%s\\n' \"$HOME\" >> '" + rec_ + "/target.args'\n: > '" +
                              rec_ + "/done'\n");
  }

  static std::string record(const std::string& name) {
    // Writes each argument on its own line to $REC/<name>.args, replacing any earlier record.
    return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$REC/" + name + ".args\"\n";
  }

  // Installs the fakes named, in `where` (the PATH directory by default).
  void install(const std::vector<std::string>& programs, const std::string& where = "") {
    std::string const dir = where.empty() ? bin_ : where;
    for (auto const& p : programs) {
      std::string body = record(p);
      // xterm runs the string after -e with its output in xterm.out. su runs its second argument,
      // the one after -c. sudo and beesu run their arguments as given. kde4-config prints the path
      // of the elsewhere kdesu only when its fourth argument is kdesu. Every other fake runs its
      // first argument as a shell command.
      if (p == "xterm")
        body +=
            "while [ $# -gt 0 ]; do if [ \"$1\" = -e ]; then shift; exec /bin/sh -c \"$1\" > \"$REC/xterm.out\"; "
            "fi; shift; done\n";
      else if (p == "su")
        body += "exec /bin/sh -c \"$2\"\n";
      else if (p == "sudo" || p == "beesu")
        body += "exec \"$@\"\n";
      else if (p == "kde4-config")
        body += "[ \"$4\" = kdesu ] && printf '%s\\n' '" + dir_ / "elsewhere/kdesu" + "'\n";
      else
        body += "exec /bin/sh -c \"$1\"\n";
      write_script(dir + "/" + p, body);
    }
  }

  // Starts the target through a zu_su_t `starts` times in a child process with the
  // environment given, and reports what happened: "[name]" sections with the files the
  // fakes wrote, in name order, then the signals, the warning and the logged command.
  std::map<std::string, std::string> run(zu::zu_su_t::su_type kind, const std::map<std::string, const char*>& env,
                                         int starts = 1, bool as_root = false) {
    // The target path is quoted because zu_su_t is given a shell command line.
    std::string const command = "'" + target_ + "' -l";
    std::string const report = in_child_as_user(
        [&] {
          // PATH holds only the fakes and the which wrapper.
          setenv("PATH", (bin_ + ":" + dir_ / "tools").c_str(), 1);
          setenv("REC", rec_.c_str(), 1);
          setenv("HOME", "/home/tester", 1);
          // Desktop variables from the outer environment are cleared first. Each row then sets its
          // names, or unsets a name given as null.
          for (const char* name : {"KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"}) unsetenv(name);
          for (auto const& e : env)
            if (e.second != nullptr)
              setenv(e.first.c_str(), e.second, 1);
            else
              unsetenv(e.first.c_str());
          zu_test::log_capture_t log(zu::level_debug);
          std::string warning;
          int starting = 0;
          int started = 0;
          // The kind callback returns the row's fixed kind, and warnings are gathered into one
          // string.
          zu::zu_su_t su(
              command, [kind] { return kind; }, [&](const std::string& text) { warning += text; });
          su.starting_signal.connect([&] { ++starting; });
          su.started_signal.connect([&] { ++started; });
          std::string finder_runs;
          for (int i = 0; i < starts; ++i) {
            fs::remove(rec_ + "/done");
            su.start();
            // started only rises when a front-end was run. Only then is there a done file to wait
            // for, for up to 10 seconds.
            if (started > i) {
              zu_test::wait_until([&] { return fs::exists(rec_ + "/done"); }, std::chrono::seconds(10));
            }
            // The count adds up across starts, since which.calls is never cleared, so "7 7" means
            // the second start made no new lookups.
            finder_runs += std::to_string(count_lines(zu_test::read_file(rec_ + "/which.calls"))) + " ";
          }
          std::map<std::string, std::string> files;
          // The map sorts the record files by name before they go into the report.
          for (auto const& entry : fs::directory_iterator(rec_)) {
            std::string const name = entry.path().filename();
            if (name != "done" && name != "which.calls") files[name] = zu_test::read_file(entry.path());
          }
          std::string out;
          for (auto const& f : files) out += "[" + f.first + "]\n" + f.second;
          out += "[signals]\nstarting " + std::to_string(starting) + " started " + std::to_string(started) + "\n";
          out += "[finder runs]\n" + finder_runs + "\n";
          out += "[warning]\n" + warning + "\n";
          out += "[cmd]\n";
          for (auto const& line : log.taken())
            if (line.find("zu_su: cmd:") != std::string::npos) out += line + "\n";
          return out;
        },
        as_root);
    return sections(report);
  }

  static std::size_t count_lines(const std::string& text) {
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
  }

  // Text before the first header goes under "(head)", and each line is kept with a newline added.
  static std::map<std::string, std::string> sections(const std::string& report) {
    std::map<std::string, std::string> result;
    std::string name = "(head)";
    std::size_t pos = 0;
    while (pos < report.size()) {
      std::size_t const end = report.find('\n', pos);
      std::string const line = report.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? report.size() : end + 1;
      // A header needs at least one character between its brackets, so a line "[]" is kept as
      // text.
      if (line.size() > 2 && line.front() == '[' && line.back() == ']')
        name = line.substr(1, line.size() - 2);
      else
        result[name] += line + "\n";
    }
    return result;
  }

  zu_test::temp_dir_t dir_;
  // dir_ is declared first, so it exists when these paths are built from it.
  std::string bin_ = dir_ / "bin";
  std::string rec_ = dir_ / "rec";
  std::string target_;
};

std::string const admin_title = "Ravlo Zulan : Enter administrator password";
std::string const sudo_title = "Ravlo Zulan : Enter sudo password";

struct choice_row {
  const char* name;
  std::vector<std::string> installed;
  const char* desktop;  // DESKTOP_SESSION
  zu::zu_su_t::su_type kind;
  const char* front_end;  // the fake whose arguments are checked
};

choice_row const choice_rows[] = {
    // first pass: kind and desktop match
    {"GnomeSuGksu", {"kdesu", "gksu", "gksudo", "xterm", "beesu"}, "gnome", zu::zu_su_t::su, "gksu"},
    {"GnomeSudoGksudo", {"kdesu", "gksu", "gksudo", "xterm", "beesu"}, "gnome", zu::zu_su_t::sudo, "gksudo"},
    {"KdeSuKdesu", {"kdesu", "kdesudo", "gksu", "beesu"}, "kde", zu::zu_su_t::su, "kdesu"},
    {"KdeSudoKdesudo", {"kdesu", "kdesudo", "gksu"}, "kde", zu::zu_su_t::sudo, "kdesudo"},
    // second pass: the kind on another desktop
    {"GnomeSuWithoutGksuTakesKdesu", {"kdesu", "gksudo", "xterm"}, "gnome", zu::zu_su_t::su, "kdesu"},
    // third pass: whatever is installed
    {"KdeSudoOnlyKdesu", {"kdesu", "beesu"}, "kde", zu::zu_su_t::sudo, "kdesu"},
    {"OnlyBeesu", {"beesu"}, "gnome", zu::zu_su_t::su, "beesu"},
};

TEST_F(FrontEnds, ChoiceTable) {
  for (auto const& r : choice_rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(rec_);
    fs::create_directory(rec_);
    chmod(rec_.c_str(), 0777);
    // Every fake from the previous row is removed except target, so rows share no front-ends.
    for (auto const& entry : fs::directory_iterator(bin_))
      if (entry.path().filename() != "target") fs::remove(entry.path());
    install(r.installed);
    // Rows that install xterm also get fake su and sudo for the terminal to call.
    if (std::find(r.installed.begin(), r.installed.end(), "xterm") != r.installed.end()) install({"su", "sudo"});
    auto out = run(r.kind, {{"DESKTOP_SESSION", r.desktop}});
    // beesu runs its arguments directly, so its record shows the bare path and -l on two lines.
    // The other front-ends get the whole quoted command as one argument.
    std::string const args = std::string(r.front_end) == "beesu" ? target_ + "\n-l\n" : "'" + target_ + "' -l\n";
    EXPECT_EQ(out[std::string(r.front_end) + ".args"], args);
    EXPECT_EQ(out["target.args"], "-l\nHOME=/home/tester\n");
    EXPECT_EQ(out["signals"], "starting 1 started 1\n");
    EXPECT_EQ(out["warning"], "\n");
  }
}

TEST_F(FrontEnds, ExactCommandLineOfOneArgumentFrontEnd) {
  install({"gksu"});
  auto out = run(zu::zu_su_t::su, {{"DESKTOP_SESSION", "gnome"}});
  // The quoted command is quoted once more as a single argument, with each inner single quote
  // written as '\''.
  EXPECT_EQ(out["cmd"], "ravlo-zu debug zu_su: cmd:'" + bin_ + "/gksu' ''\\''" + target_ + "'\\'' -l'\n");
}

TEST_F(FrontEnds, TerminalWithSu) {
  install({"xterm", "su", "sudo", "kdesudo"});
  auto out = run(zu::zu_su_t::su, {{"DESKTOP_SESSION", "gnome"}});
  // The HOME assignment goes in front of the command inside su -c, so the root shell sees the
  // user's HOME. This gives two levels of quoting.
  EXPECT_EQ(out["xterm.args"], "-geometry\n60x10\n-T\n" + admin_title + "\n-e\necho '" + admin_title +
                                   "'; su -c 'HOME='\\''/home/tester'\\'' '\\''" + target_ + "'\\'' -l'\n");
  EXPECT_EQ(out["xterm.out"], admin_title + "\n");
  EXPECT_EQ(out["su.args"], "-c\nHOME='/home/tester' '" + target_ + "' -l\n");
  EXPECT_EQ(out["target.args"], "-l\nHOME=/home/tester\n");
}

TEST_F(FrontEnds, TerminalWithSudo) {
  install({"xterm", "su", "sudo"});
  auto out = run(zu::zu_su_t::sudo, {});
  EXPECT_EQ(out["xterm.args"],
            "-geometry\n60x10\n-T\n" + sudo_title + "\n-e\necho '" + sudo_title + "'; sudo '" + target_ + "' -l\n");
  EXPECT_EQ(out["xterm.out"], sudo_title + "\n");
  EXPECT_EQ(out["sudo.args"], target_ + "\n-l\n");
  EXPECT_EQ(out["target.args"], "-l\nHOME=/home/tester\n");
}

TEST_F(FrontEnds, HomeReachesTheRootShellUnchanged) {
  install({"xterm", "su"});
  struct row {
    const char* name;
    const char* home;
    std::string seen;
  } const rows[] = {
      {"Awkward", "/home/it's a $HOME `x` 100%s", "/home/it's a $HOME `x` 100%s"},
      {"Unset", nullptr, ""},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(rec_);
    fs::create_directory(rec_);
    chmod(rec_.c_str(), 0777);
    auto out = run(zu::zu_su_t::su, {{"HOME", r.home}});
    EXPECT_EQ(out["target.args"], "-l\nHOME=" + r.seen + "\n");
    EXPECT_EQ(out["xterm.out"], admin_title + "\n");
  }
}

TEST_F(FrontEnds, KdesuFoundByKde4Config) {
  install({"kde4-config"});
  install({"kdesu"}, dir_ / "elsewhere");
  // KDE_FULL_SESSION is set and no kdesu is on the PATH, so kde4-config is asked to locate it, and
  // it points to the elsewhere directory.
  auto out = run(zu::zu_su_t::su, {{"KDE_FULL_SESSION", "true"}});
  EXPECT_EQ(out["kdesu.args"], "'" + target_ + "' -l\n");
  // kdesudo is asked first, kdesu last.
  EXPECT_EQ(out["kde4-config.args"], "--path\nexe\n--locate\nkdesu\n");
  EXPECT_EQ(out["target.args"], "-l\nHOME=/home/tester\n");
}

TEST_F(FrontEnds, NothingInstalledWarnsAndRunsNothing) {
  install({"su", "sudo"});
  auto out = run(zu::zu_su_t::su, {{"DESKTOP_SESSION", "gnome"}});
  EXPECT_EQ(out["warning"], "Please install one of the following packages: gksu, gksudo, kdesu, kdesudo or beesu.\n");
  // starting_signal fires even when no front-end is found, and started_signal does not.
  EXPECT_EQ(out["signals"], "starting 1 started 0\n");
  EXPECT_EQ(out.count("target.args"), 0u);
  EXPECT_EQ(out["cmd"], "");
}

TEST_F(FrontEnds, SecondStartComposesAfreshWithoutLookups) {
  install({"gksu"});
  auto out = run(zu::zu_su_t::su, {{"DESKTOP_SESSION", "gnome"}}, 2);
  EXPECT_EQ(out["signals"], "starting 2 started 2\n");
  // Seven lookups by "which" at the first start, none at the second.
  EXPECT_EQ(out["finder runs"], "7 7 \n");
}

TEST_F(FrontEnds, RootRunsThePlainCommand) {
  if (getuid() != 0) GTEST_SKIP() << "the plain command runs only for root";
  install({"gksu", "beesu", "xterm"});
  // as_root keeps the child as root, so zu_su_t runs the command itself, without any lookup or
  // front-end.
  auto out = run(zu::zu_su_t::su, {{"DESKTOP_SESSION", "gnome"}}, 1, true);
  EXPECT_EQ(out["target.args"], "-l\nHOME=/home/tester\n");
  EXPECT_EQ(out.count("gksu.args"), 0u);
  EXPECT_EQ(out["finder runs"], "0 \n");
  EXPECT_EQ(out["warning"], "\n");
  EXPECT_EQ(out["cmd"], "ravlo-zu debug zu_su: cmd:'" + target_ + "' -l\n");
}

TEST_F(FrontEnds, CancelledKindChoiceRunsNothing) {
  install({"gksu"});
  std::string const report = in_child_as_user([&] {
    zu::zu_su_t su(
        "'" + target_ + "'", []() -> zu::zu_su_t::su_type { throw std::runtime_error("zu_su_dialog: cancel"); },
        [](const std::string&) {});
    int starting = 0;
    int started = 0;
    su.starting_signal.connect([&] { ++starting; });
    su.started_signal.connect([&] { ++started; });
    try {
      su.start();
      return std::string("no exception");
    } catch (const std::exception& e) {
      return std::string(e.what()) + " " + std::to_string(starting) + " " + std::to_string(started);
    }
  });
  // starting fired before the kind was asked for, and started never fired.
  EXPECT_EQ(report, "zu_su_dialog: cancel 1 0");
}

}  // namespace
