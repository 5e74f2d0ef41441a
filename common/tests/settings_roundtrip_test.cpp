// Every value survives a store and a new read through each settings model, and a
// file the panel wrote is written back byte for byte.
#include "common/agent_app_id.h"
#include "common/scanner_conf.h"
#include "common/tests/conf_test_util.h"
#include "common/tests/counting_guard_conf.h"
#include "common/tests/log_capture.h"
#include "common/zu_conf.h"
#include "common/zu_values.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using zu_test::data_file;
using zu_test::filled;
using zu_test::read_file;
using zu_test::write_file;

typedef std::vector<std::string> items_t;

// Texts that the value syntax treats specially, and some it must leave alone.
const items_t texts = {
    "p\"ss",
    "Bob's files",
    "C:\\Temp",
    "a,b",
    "two words",
    "tab\there",
    "Gr\xc3\xbc\xc3\x9f"
    "e",
    "caf\xe9",
    "/opt/hook.sh --tag=a,b",
    "Dear admin, a virus was found",
    "$(touch x)",
    "-rf",
    "'single'",
    "\"double\"",
    "back\\slash\\",
};

std::string text(std::size_t i) { return texts[i % texts.size()]; }

using zu_test::counting_guard_conf_t;

class SettingsRoundTrip : public ::testing::Test {
public:
  zu_test::home_t home_;
  const std::string template_ = RAVLO_SOURCE_DIR "/common/tests/data/marlix_template.conf";
  const std::string system_ini_ = RAVLO_SOURCE_DIR "/common/tests/data/ravlo32.ini";

  std::string panel_file() const { return home_ / "ravlo-zu.conf"; }
  std::string monitor_file() const { return home_ / ".ravlo/ravlo-marlix.conf"; }
  std::string ini_file() const { return home_ / ".ravlo/ravlo32.ini"; }

  int start_monitor(counting_guard_conf_t& conf) { return zu_test::start_monitor(conf, monitor_file()); }
};

// The string and list members of the panel settings that nothing rewrites on reading.
template <class F>
void panel_texts(zu::zu_conf_t& c, F&& f) {
  f(c.agent_address);
  f(c.language);
  f(c.schedule);
  f(c.scanner);
  f(c.root_command);
  f(c.sound_command);
  f(c.scanner_infected_files);
  f(c.proxy_address);
  f(c.proxy_user);
  f(c.proxy_pass);
  f(c.marlix_init);
  f(c.marlix_pid);
}

template <class F>
void panel_lists(zu::zu_conf_t& c, F&& f) {
  f(c.scan_pathes);
  f(c.sounds);
  f(c.scanner_excluded_paths);
}

TEST_F(SettingsRoundTrip, PanelSettings) {
  zu::zu_conf_t conf;
  conf.init_config(panel_file());
  std::size_t i = 0;
  panel_texts(conf, [&i](std::string& member) { member = text(i++); });
  panel_lists(conf, [](items_t& member) { member = texts; });
  conf.store_config(true);
  const std::string written = read_file(panel_file());

  zu::zu_conf_t again;
  again.init_config(panel_file());
  i = 0;
  panel_texts(again, [&i](std::string& member) { EXPECT_EQ(member, text(i++)); });
  panel_lists(again, [](items_t& member) { EXPECT_EQ(member, texts); });
  again.store_config(true);
  EXPECT_EQ(read_file(panel_file()), written) << "written back byte for byte";
}

template <class F>
void monitor_texts(zu::guard_conf_t& c, F&& f) {
  f(c.address);
  f(c.daemon);
  f(c.log);
  f(c.mail_command);
  f(c.mail_template);
  f(c.host_master);
  f(c.move_files_to);
  f(c.infected_files);
  f(c.skip_object);
  f(c.external_program);
}

template <class F>
void monitor_lists(zu::guard_conf_t& c, F&& f) {
  f(c.access_mask);
  f(c.included_paths);
  f(c.excluded_paths);
  f(c.included_extensions);
  f(c.excluded_programs);
}

TEST_F(SettingsRoundTrip, FileMonitorSettings) {
  {
    counting_guard_conf_t conf(template_);
    start_monitor(conf);
    std::size_t i = 0;
    monitor_texts(conf, [&i](std::string& member) { member = text(i++); });
    monitor_lists(conf, [](items_t& member) { member = texts; });
    conf.store_config(false);
  }
  const std::string written = read_file(monitor_file());
  counting_guard_conf_t again(template_);
  EXPECT_EQ(start_monitor(again), 0) << "nothing changed, so no restart";
  std::size_t i = 0;
  monitor_texts(again, [&i](std::string& member) { EXPECT_EQ(member, text(i++)); });
  monitor_lists(again, [](items_t& member) { EXPECT_EQ(member, texts); });
  EXPECT_EQ(read_file(monitor_file()), written) << "written back byte for byte";
}

template <class F>
void ini_texts(zu::scanner_conf_t& c, F&& f) {
  f(c.daemon_user);
  f(c.daemon_engine_path);
  f(c.scanner_output_mode);
  f(c.scanner_infected_files);
  f(c.updater_vxl_dir);
  f(c.updater_proxy_login);
  f(c.updater_proxy_password);
  f(c.updater_proxy_server);
}

TEST_F(SettingsRoundTrip, ScannerIni) {
  {
    zu::scanner_conf_t conf;
    conf.init_config(system_ini_);
    conf.set_mandatory_values();
    std::size_t i = 0;
    ini_texts(conf, [&i](std::string& member) { member = text(i++); });
    conf.store_config(ini_file(), true);
  }
  const std::string written = read_file(ini_file());
  zu::scanner_conf_t again;
  again.init_config(ini_file());
  std::size_t i = 0;
  ini_texts(again, [&i](std::string& member) { EXPECT_EQ(member, text(i++)); });
  again.store_config(ini_file(), true);
  EXPECT_EQ(read_file(ini_file()), written) << "written back byte for byte";
}

// Values of an installed file as it writes them, and as the user's file lacks them.
struct installed_t {
  const char* name;
  const char* text;  // after "Key = "
};
const installed_t installed_values[] = {
    {"Comma", "\"Dear admin, a virus was found\""},
    {"SingleQuote", "it\\'s"},
    {"DoubleQuotes", "\\\"hi\\\""},
    {"Backslash", "C:\\\\Temp"},
    {"Equals", "a=b"},
    {"Hash", "#tag"},
    {"Utf8",
     "Gr\xc3\xbc\xc3\x9f"
     "e"},
    {"Empty", ""},
    {"List", "a,b"},
    {"LineBreak", "\"mail -s a\\nb\""},
    {"LineBreakAlone", "gksu\\nsudo"},
};

// One settings model as start-up drives it: the installed file first, then the user's;
// the string member under test, and the key's line in a written file.
struct model_case_t {
  const char* name;
  const char* key;
  const char* section;  // the installed file's header before the key, or empty
  std::string (*load)(const std::string& installed, const std::string& user, const std::string& store_to);
};

std::string panel_load(const std::string& installed, const std::string& user, const std::string& store_to) {
  zu::zu_conf_t conf(installed);
  conf.init_config(user);
  const std::string first = conf.sound_command;
  // the overlay and a reload read the members again, over the same file
  conf.add_agent(zu_agent::scanner_app_id(), "Scanner", {{"Scanner/ScannerExcludedPaths", ""}});
  conf.update();
  EXPECT_EQ(conf.sound_command, first) << "changed by a later read";
  if (!store_to.empty()) conf.store_config(true);
  return conf.sound_command;
}

std::string monitor_load(const std::string& installed, const std::string& user, const std::string& store_to) {
  counting_guard_conf_t conf(installed);
  if (store_to.empty()) {
    conf.init_config(user);
    return conf.mail_template;
  }
  zu_test::start_monitor(conf, user);
  return conf.mail_template;
}

std::string ini_load(const std::string& installed, const std::string& user, const std::string& store_to) {
  zu::scanner_conf_t conf;
  conf.init_config(installed);
  if (::access(user.c_str(), F_OK) == 0) conf.init_config(user);
  const std::string first = conf.daemon_user;
  conf.update();
  EXPECT_EQ(conf.daemon_user, first) << "changed by a later read";
  if (!store_to.empty()) conf.store_config(store_to, true);
  return conf.daemon_user;
}

// A key the user's file lacks keeps the installed value: the member reads exactly as
// from the installed file alone, through every later read, and start-up's store gives
// the user's file the installed line byte for byte.
TEST_F(SettingsRoundTrip, MissingKeyKeepsTheInstalledValue) {
  ASSERT_EQ(::mkdir((home_ / ".ravlo").c_str(), 0700), 0);
  const model_case_t models[] = {
      {"Panel", "SoundCommand", "", &panel_load},
      {"FileMonitor", "MailTemplate", "", &monitor_load},
      {"ScannerIni", "User", "[Daemon]\n", &ini_load},
  };
  const std::string installed = home_ / "installed.conf";
  for (const model_case_t& model : models) {
    const std::string user = std::string(model.name) == "FileMonitor" ? monitor_file() : home_ / "user.conf";
    for (const installed_t& value : installed_values) {
      SCOPED_TRACE(std::string(model.name) + "/" + value.name);
      const std::string line = std::string(model.key) + " = " + value.text + "\n";
      write_file(installed, std::string(model.section) + "Level = alert\n" + line);
      ::unlink(user.c_str());
      testing::internal::CaptureStderr();
      const std::string alone = model.load(installed, user, "");
      write_file(user, std::string(model.section) + "Level = debug\n");
      EXPECT_EQ(model.load(installed, user, user), alone);
      const std::string errors = testing::internal::GetCapturedStderr();
      EXPECT_EQ(errors, "") << "the value parser complained";
      const std::string written = read_file(user);
      EXPECT_NE(written.find("\n" + line), std::string::npos) << written;
    }
  }
}

// Number settings whose text is no number that fits: the models use the key's default
// (or the nearer named bound) and say so once, at alert, naming the file, the key and
// the text; start-up's store keeps the text in the file.
TEST_F(SettingsRoundTrip, NumbersThatDoNotReadKeepTheirTextAndTheDefaultIsUsed) {
  ASSERT_EQ(::mkdir((home_ / ".ravlo").c_str(), 0700), 0);
  const struct {
    const char* name;
    const char* text;  // as a file writes it
    int hour;          // what an hour of the day reads as, against a default of 8
    int real;          // what the monitor's real-number limit reads as, against a default of 0
  } texts[] = {
      {"BeyondIntUp", "99999999999", 23, INT_MAX},
      {"BeyondIntDown", "-99999999999", 0, INT_MIN},
      {"WrapsToOne", "4294967297", 23, INT_MAX},
      {"JustBeyondInt", "2147483648", 23, INT_MAX},
      {"NumberThenLetters", "12abc", 8, 0},
      {"Empty", "", 8, 0},
      {"BlankInside", "\"1 2\"", 8, 0},
      {"Word", "many", 8, 0},
  };
  struct model_t {
    const char* name;
    const char* key;
    const char* section;  // the key's section header, or empty
    int expected;         // the default; -1 for an hour of the day, -2 for the real-number limit
    std::size_t starts;   // each start says it once
    // Starts the model on a user's file holding `line`; gives the file and the member.
    std::pair<std::string, int> (*start)(SettingsRoundTrip& test, const std::string& line);
  };
  const model_t models[] = {
      {"PanelPort", "ProxyPort", "", 3128, 1,
       [](SettingsRoundTrip& t, const std::string& line) {
         write_file(t.panel_file(), "Level = alert\n" + line);
         zu::zu_conf_t conf;
         conf.init_config(t.panel_file());
         conf.add_agent(zu_agent::scanner_app_id(), "Scanner", {{"Scanner/ScannerExcludedPaths", ""}});
         conf.update();
         conf.store_config(true);
         return std::make_pair(t.panel_file(), conf.proxy_port);
       }},
      {"PanelHour", "PlaySoundSince", "", -1, 1,
       [](SettingsRoundTrip& t, const std::string& line) {
         write_file(t.panel_file(), line);
         zu::zu_conf_t conf;
         conf.init_config(t.panel_file());
         conf.store_config(true);
         return std::make_pair(t.panel_file(), conf.play_sound_since);
       }},
      {"FileMonitor", "NumberThreads", "", 4, 2,
       [](SettingsRoundTrip& t, const std::string& line) {
         write_file(t.monitor_file(), "Level = alert\n" + line);
         counting_guard_conf_t conf(t.template_);
         t.start_monitor(conf);
         counting_guard_conf_t again(t.template_);
         EXPECT_EQ(t.start_monitor(again), 0) << "the second start finds nothing changed";
         return std::make_pair(t.monitor_file(), again.number_threads);
       }},
      {"FileMonitorRealNumber", "MaxFileSizeToScan", "", -2, 1,
       [](SettingsRoundTrip& t, const std::string& line) {
         write_file(t.monitor_file(), "Level = alert\n" + line);
         counting_guard_conf_t conf(t.template_);
         t.start_monitor(conf);
         return std::make_pair(t.monitor_file(), conf.max_file_size_to_scan);
       }},
      {"ScannerIni", "ScanTimeout", "[Scanner]\n", 0, 1,
       [](SettingsRoundTrip& t, const std::string& line) {
         write_file(t.ini_file(), "[Daemon]\nUser = me\n[Scanner]\n" + line);
         zu::scanner_conf_t conf;
         conf.init_config(t.ini_file());
         conf.store_config(t.ini_file(), true);
         return std::make_pair(t.ini_file(), conf.scanner_scan_timeout);
       }},
  };
  for (const model_t& model : models) {
    for (const auto& text : texts) {
      SCOPED_TRACE(std::string(model.name) + "/" + text.name);
      const std::string line = std::string(model.key) + " = " + text.text + "\n";
      zu_test::log_capture_t log(zu::level_alert);
      testing::internal::CaptureStderr();
      const std::pair<std::string, int> started = model.start(*this, line);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(started.second, model.expected == -1 ? text.hour : model.expected == -2 ? text.real : model.expected);
      const std::string written = read_file(started.first);
      const std::string::size_type at = written.find("\n" + line);
      EXPECT_NE(at, std::string::npos) << written;
      EXPECT_LT(written.find(model.section), at) << "in its section";
      EXPECT_EQ(log.count(started.first + ": " + model.key + ": invalid value '" + text.text + "', using "),
                model.starts)
          << "said once, naming the file, the key and the text";
    }
  }
}

// A carriage return or NUL has no escape in the file syntax: an installed value that
// holds one does not reach the user's file, for that key alone, and start-up goes on.
TEST_F(SettingsRoundTrip, InstalledValueWithACarriageReturnIsLeftOutForThatKeyAlone) {
  ASSERT_EQ(::mkdir((home_ / ".ravlo").c_str(), 0700), 0);
  const std::string installed = home_ / "installed.conf";
  for (const std::string& odd : {std::string("mail\r-s"), std::string("mail\0-s", 7)}) {
    SCOPED_TRACE(odd);
    write_file(installed, "Level = alert\nMailTemplate = " + odd + "\nSoundCommand = " + odd + "\nTimeout = 9\n");
    write_file(monitor_file(), "Level = debug\n");
    write_file(panel_file(), "Level = debug\n");
    zu_test::log_capture_t log(zu::level_alert);
    counting_guard_conf_t monitor(installed);
    EXPECT_NO_THROW(start_monitor(monitor));
    zu::zu_conf_t panel(installed);
    panel.init_config(panel_file());
    EXPECT_NO_THROW(panel.store_config(true));
    for (const std::string& file : {monitor_file(), panel_file()}) {
      const std::string written = read_file(file);
      EXPECT_EQ(written.find(odd), std::string::npos) << written;
      EXPECT_NE(written.find("Level = debug\n"), std::string::npos) << written;
    }
    EXPECT_NE(read_file(monitor_file()).find("Timeout = 9\n"), std::string::npos);
    EXPECT_EQ(log.count(monitor_file() + ": Carriage return or NUL in the value of '/MailTemplate'"), 1u);
    EXPECT_EQ(log.count(panel_file() + ": Carriage return or NUL in the value of '/SoundCommand'"), 1u);
  }
}

// A file kept through a link, starting with a byte-order mark, with a carriage return
// and a NUL inside values: start-up reads and rewrites it without losing any of it.
TEST_F(SettingsRoundTrip, FileMonitorFileWithOddBytesBehindALink) {
  ASSERT_EQ(::mkdir((home_ / ".ravlo").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((home_ / "shared").c_str(), 0700), 0);
  const std::string target = home_ / "shared/marlix.conf";
  const std::string body =
      filled(filled(data_file("marlix_suite_written.conf"), "HOME", home_.path()), "USER", zu::values::user());
  std::string odd = "\xEF\xBB\xBF" + body;
  const std::string license = "LicenseKey = K-0042-CAFE", host = "HostMaster = root@localhost";
  const std::string odd_license = "LicenseKey = K-0042\r-CAFE",
                    odd_host = std::string("HostMaster = root@local") + '\0' + "host";
  odd.replace(odd.find(license), license.size(), odd_license);
  odd.replace(odd.find(host), host.size(), odd_host);
  write_file(target, odd);
  ASSERT_EQ(::symlink(target.c_str(), monitor_file().c_str()), 0);

  counting_guard_conf_t conf(template_);
  EXPECT_NO_THROW(start_monitor(conf));
  EXPECT_EQ(conf.restarts, 0);
  struct stat st;
  ASSERT_EQ(::lstat(monitor_file().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
  EXPECT_EQ(read_file(target), odd) << "nothing of the file changed";
  EXPECT_EQ(conf.excluded_paths, (items_t{home_.path() + "/My Files", "/srv/Bob's files", "C:\\Temp", "/proc"}));
  EXPECT_EQ(conf.mail_template, "Dear admin, a virus was found in \"%s\"");
  EXPECT_EQ(conf.external_program, "/opt/hook.sh --tag=a,b");

  // an edit from the settings window is written through the link, the rest kept
  conf.mail_template = "C:\\Temp has 'it'";
  conf.store_config(false);
  EXPECT_EQ(conf.restarts, 1);
  counting_guard_conf_t again(template_);
  start_monitor(again);
  EXPECT_EQ(again.mail_template, "C:\\Temp has 'it'");
  EXPECT_NE(read_file(target).find(odd_license + "\n"), std::string::npos);
  EXPECT_NE(read_file(target).find(odd_host + "\n"), std::string::npos);
  EXPECT_EQ(again.host_master, std::string("root@local") + '\0' + "host");
  EXPECT_EQ(read_file(target).compare(0, 3, "\xEF\xBB\xBF"), 0);
}

TEST_F(SettingsRoundTrip, PanelFileWithOddBytes) {
  write_file(panel_file(), std::string("\xEF\xBB\xBFSoundCommand = play\r-q\nRootCommand = su") + '\0' + "do\n");
  zu::zu_conf_t conf;
  conf.init_config(panel_file());
  EXPECT_EQ(conf.sound_command, "play\r-q");
  EXPECT_NO_THROW(conf.store_config(true));
  zu::zu_conf_t again;
  again.init_config(panel_file());
  EXPECT_EQ(again.sound_command, "play\r-q");
  EXPECT_EQ(again.root_command, std::string("su") + '\0' + "do");
  EXPECT_EQ(read_file(panel_file()).compare(0, 3, "\xEF\xBB\xBF"), 0);
}

TEST_F(SettingsRoundTrip, ScannerIniWithAByteOrderMark) {
  ASSERT_EQ(::mkdir((home_ / ".ravlo").c_str(), 0700), 0);
  write_file(ini_file(), "\xEF\xBB\xBF[Daemon]\r\nLicenseKey = K-1\r\nUser = me\r\n[Updater]\r\nProxyLogin = a\rb\r\n");
  zu::scanner_conf_t conf;
  conf.init_config(ini_file());
  EXPECT_EQ(conf.daemon_user, "me");
  EXPECT_EQ(conf.updater_proxy_login, "a\rb");
  conf.store_config(ini_file(), true);
  const std::string written = read_file(ini_file());
  EXPECT_EQ(written.compare(0, 3 + 9, "\xEF\xBB\xBF[Daemon]\n"), 0) << written;
  EXPECT_LT(written.find("\nLicenseKey = K-1\n"), written.find("[Scanner]")) << "still in its section";
  EXPECT_NE(written.find("ProxyLogin = a\rb\n"), std::string::npos);
}

// The file monitor's settings as the suite writes them: the panel's start-up reads
// and stores them, and they stay exactly as they were, without a restart.
TEST_F(SettingsRoundTrip, FileMonitorFileAsTheSuiteWritesIt) {
  ASSERT_EQ(::mkdir((home_ / ".ravlo").c_str(), 0700), 0);
  const std::string fixture =
      filled(filled(data_file("marlix_suite_written.conf"), "HOME", home_.path()), "USER", zu::values::user());
  write_file(monitor_file(), fixture);
  counting_guard_conf_t conf(template_);
  EXPECT_EQ(start_monitor(conf), 0);
  EXPECT_EQ(read_file(monitor_file()), fixture);
  EXPECT_EQ(conf.mail_command, "/usr/sbin/sendmail -t -f ravlo");
  EXPECT_EQ(conf.excluded_programs, (items_t{"/usr/bin/rsync", "/opt/backup tool/run"}));
}

}  // namespace
