#include "zulan/zu_sound.h"

#include "common/tests/log_capture.h"
#include "common/zu_conf.h"
#include "common/zu_output.h"
#include "common/zu_utils.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"
#include "test_support/wait_until.h"
#include "zulan/dl_loader.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using zu::notify::notify_id;

// The fake library's own controls, reached through the handle the player opened too.
struct fake_gst_t {
  fake_gst_t() : lib(FAKE_GST_LIBRARY) {
    lib.bind(&events_f, "fake_gst_events");
    lib.bind(&reset_f, "fake_gst_reset");
  }
  std::string events() { return events_f(); }
  void reset(const char* failing = nullptr) { reset_f(failing); }

  zu::dl_loader_t lib;
  const char* (*events_f)() = nullptr;
  void (*reset_f)(const char*) = nullptr;
};

// The player's surroundings as a test sets them: the library pattern it was made with,
// and the fixture's clock and hour, which the test moves.
class fake_sound_environment_t : public zu::sound_environment_if {
public:
  fake_sound_environment_t(const std::string& pattern, const std::time_t& now, const int& hour)
      : pattern_(pattern), now_(now), hour_(hour) {}
  std::string library_pattern() const override { return pattern_; }
  std::time_t now() const override { return now_; }
  int local_hour() const override { return hour_; }

private:
  std::string pattern_;
  const std::time_t& now_;
  const int& hour_;
};

bool wait_for_file(const std::string& path) {
  return zu_test::wait_until([&] { return !zu_test::read_file(path).empty(); });
}

// CTest runs every test in a process of its own, so the player is not initialised here.
TEST(ZuSoundBeforeInit, IsSilentWithAnEmptyTable) {
  auto conf = std::make_unique<zu::zu_conf_t>();
  conf->play_sound = true;
  zu::zu_main()->set_conf(std::move(conf));
  EXPECT_TRUE(zu::zu_sound_t::instance()->get_notify_map().empty());
  zu_test::log_capture_t log(zu::level_trace);
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  zu::zu_sound_t::instance()->play_file("/nonexistent.wav");  // would log a stat failure
  EXPECT_TRUE(log.taken().empty());
  zu::zu_main()->set_conf(nullptr);
}

class ZuSound : public ::testing::Test {
protected:
  void SetUp() override {
    auto conf = std::make_unique<zu::zu_conf_t>();
    conf->play_sound = true;
    conf->play_sound_interval = false;
    conf->sound_use_command = false;
    conf_ = conf.get();
    zu::zu_main()->set_conf(std::move(conf));
    table_[zu::notify::threats_detected] = boost::make_tuple(sound_file_, true);
    table_[zu::notify::info] = boost::make_tuple(std::string(), true);
    fake_.reset();
    init(FAKE_GST_LIBRARY);
  }
  void TearDown() override { zu::zu_main()->set_conf(nullptr); }

  void init(const std::string& pattern) {
    zu::zu_sound_t::instance()->init(
        1, argv_, [this]() -> const zu::notify::notify_map_t& { return table_; },
        std::make_unique<fake_sound_environment_t>(pattern, now_, hour_));
  }
  std::size_t plays() { return count("state 4"); }
  std::size_t count(const std::string& what) {
    std::string const events = fake_.events();
    std::size_t n = 0;
    for (std::size_t at = events.find(what); at != std::string::npos; at = events.find(what, at + 1)) ++n;
    return n;
  }

  zu_test::temp_dir_t dir_;
  std::string sound_file_ = dir_ / "alarm sound #1.wav";
  bool made_ = [this] {
    std::ofstream(sound_file_) << "RIFF";
    return true;
  }();
  char program_[8] = "ravlo";
  char* argv_[2] = {program_, nullptr};
  zu::notify::notify_map_t table_;
  zu::zu_conf_t* conf_ = nullptr;
  std::time_t now_ = 1000;
  int hour_ = 12;
  fake_gst_t fake_;
};

// Runs first: GStreamer's initialisation happens once per process, so only the first
// load can show a failed initialisation being tried again.
TEST_F(ZuSound, FailedInitialisationIsTriedAgainThenDoneOnce) {
  fake_.reset("init");
  zu_test::log_capture_t log(zu::level_alert);
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  EXPECT_EQ(1u, log.count("gst_init_check failed"));
  fake_.reset();
  now_ = 1001;
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  EXPECT_EQ(1u, count("init_check 1"));
  EXPECT_EQ(1u, plays());
  // A new player (after init) binds again but does not initialise again.
  init(FAKE_GST_LIBRARY);
  fake_.reset();
  now_ = 1002;
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  EXPECT_EQ(0u, count("init_check"));
  EXPECT_EQ(1u, plays());
}

TEST_F(ZuSound, PlaysTheKindsFileThroughAResetPipeline) {
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  std::string const events = fake_.events();
  EXPECT_NE(std::string::npos, events.find("make playbin play\nmake autoaudiosink sink\n")) << events;
  // Both elements are reset before the new file is set and the playbin started.
  std::size_t const reset = events.find("state 1\nstate 1\n");
  std::size_t const uri = events.find("set uri file://" + dir_.path() + "/alarm%20sound%20%231.wav");
  std::size_t const volume = events.find("set volume 1.0");
  std::size_t const playing = events.find("state 4");
  ASSERT_NE(std::string::npos, reset) << events;
  ASSERT_NE(std::string::npos, uri) << events;
  EXPECT_LT(reset, uri);
  EXPECT_LT(uri, volume);
  EXPECT_LT(volume, playing);
  // The elements are made once and reused for the next sound.
  now_ += 1;
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  EXPECT_EQ(1u, count("make playbin"));
  EXPECT_EQ(2u, plays());
}

TEST_F(ZuSound, OneSoundPerSecondOfTheClock) {
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  zu::zu_sound_t::instance()->play_file(sound_file_);  // the Play button is held too
  EXPECT_EQ(1u, plays());
  now_ += 1;
  zu::zu_sound_t::instance()->play_file(sound_file_);
  EXPECT_EQ(2u, plays());
}

TEST_F(ZuSound, AFailedPlayLeavesTheSecondFree) {
  zu_test::log_capture_t log(zu::level_alert);
  zu::zu_sound_t::instance()->play_file(dir_ / "missing.wav");
  EXPECT_EQ(1u, log.count("stat()"));
  zu::zu_sound_t::instance()->play_file(sound_file_);
  EXPECT_EQ(1u, plays());
}

TEST_F(ZuSound, SilentKindsAndSwitchedOffSoundsPlayNothing) {
  zu_test::log_capture_t log(zu::level_trace);
  zu::zu_sound_t::instance()->play(zu::notify::info);    // no file
  zu::zu_sound_t::instance()->play(zu::notify::errors);  // not in the table
  EXPECT_EQ(0u, plays());
  EXPECT_TRUE(log.taken().empty());
  conf_->play_sound = false;
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  EXPECT_EQ(0u, plays());
  zu::zu_sound_t::instance()->play_file(sound_file_);  // the Play button ignores the switch
  EXPECT_EQ(1u, plays());
}

TEST_F(ZuSound, HourWindowRefusesOutsideIt) {
  conf_->play_sound_interval = true;
  conf_->play_sound_since = 8;
  conf_->play_sound_to = 22;
  hour_ = 22;
  zu_test::log_capture_t log(zu::level_verbose);
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  EXPECT_EQ(0u, plays());
  EXPECT_EQ(1u, log.count("sound is not allowed by time"));
  hour_ = 21;
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  EXPECT_EQ(1u, plays());
}

TEST(SoundHourAllowed, FollowsTheWindow) {
  struct row_t {
    const char* name;
    int since, to, hour;
    bool allowed;
  } const rows[] = {
      {"DayStart", 8, 22, 8, true},    {"DayLastHour", 8, 22, 21, true},  {"DayEnd", 8, 22, 22, false},
      {"BeforeDay", 8, 22, 7, false},  {"NightLate", 22, 7, 23, true},    {"NightEarly", 22, 7, 6, true},
      {"NightEnd", 22, 7, 7, false},   {"NightBefore", 22, 7, 21, false}, {"EqualIsWholeDay", 5, 5, 4, true},
      {"EqualAtStart", 5, 5, 5, true},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.allowed, zu::sound_hour_allowed(row.since, row.to, row.hour));
  }
}

TEST_F(ZuSound, MissingLibraryIsLoggedAtEveryPlay) {
  std::string const pattern = dir_ / "libgstreamer-none.so*";
  init(pattern);
  zu_test::log_capture_t log(zu::level_alert);
  zu::zu_sound_t::instance()->play_file(sound_file_);
  now_ += 1;
  zu::zu_sound_t::instance()->play_file(sound_file_);
  EXPECT_EQ(2u, log.count(pattern + " is not found"));
}

TEST_F(ZuSound, LibraryWithoutASymbolIsRefused) {
  init(FAKE_GST_NO_DEINIT_LIBRARY);
  zu_test::log_capture_t log(zu::level_alert);
  zu::zu_sound_t::instance()->play_file(sound_file_);
  EXPECT_EQ(1u, log.count("gst_deinit"));
}

// No audio output (only the base plug-ins): every start fails at the sink. Each
// releases what it made and leaves GStreamer up; the cause is logged once, a new cause
// again, and every request, the Play button's too, tries afresh.
TEST_F(ZuSound, FailedElementIsReleasedAndGStreamerStaysUp) {
  fake_.reset("autoaudiosink");
  zu_test::log_capture_t log(zu::level_alert);
  zu::zu_sound_t::instance()->play_file(sound_file_);
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  zu::zu_sound_t::instance()->play_file(sound_file_);
  EXPECT_EQ(1u, log.count("unable to create GStreamer audiosink"));
  EXPECT_EQ(3u, count("make playbin"));
  EXPECT_EQ(3u, count("finalize playbin"));
  EXPECT_EQ(0u, count("deinit"));
  fake_.reset("playbin");
  zu::zu_sound_t::instance()->play_file(sound_file_);
  EXPECT_EQ(1u, log.count("unable to create Gstreamer playbin"));
  // The next play goes straight to the elements, which stay for the sounds after it.
  fake_.reset();
  zu::zu_sound_t::instance()->play_file(sound_file_);
  EXPECT_EQ(0u, count("init_check"));
  EXPECT_EQ(1u, plays());
  EXPECT_EQ(0u, count("finalize"));
}

// The same against the real library, with nothing but its playback plug-in in reach:
// before, the second sound shut GStreamer down a second time and that ended the process.
TEST_F(ZuSound, RealGStreamerWithoutAudioOutputKeepsRunning) {
  std::string const plugins = dir_ / "plugins";
  ASSERT_EQ(0, mkdir(plugins.c_str(), 0700));
  ASSERT_EQ(0, symlink(ZU_GST_PLUGINS_DIR "/libgstplayback.so", (plugins + "/libgstplayback.so").c_str()));
  std::string const registry = dir_ / "registry.bin";
  zu_test::env_guard_t system_path("GST_PLUGIN_SYSTEM_PATH_1_0", plugins.c_str());
  zu_test::env_guard_t path("GST_PLUGIN_PATH_1_0", nullptr);
  zu_test::env_guard_t old_path("GST_PLUGIN_PATH", nullptr);
  zu_test::env_guard_t registry_file("GST_REGISTRY_1_0", registry.c_str());
  zu_test::env_guard_t no_fork("GST_REGISTRY_FORK", "no");
  init(zu::gst_library_pattern());
  zu_test::log_capture_t log(zu::level_debug);
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  now_ += 1;
  zu::zu_sound_t::instance()->play(zu::notify::threats_detected);
  now_ += 1;
  zu::zu_sound_t::instance()->play_file(sound_file_);  // the settings page's Play button
  EXPECT_EQ(3u, log.count("gstreamer lib: "));
  std::size_t alerts = 0;
  for (std::string const& line : log.taken())
    if (line.find("unable to create GStreamer audiosink") != std::string::npos &&
        line.find("alert") != std::string::npos)
      ++alerts;
  EXPECT_EQ(1u, alerts);
  std::vector<std::string> const library = zu_utils::glob(zu::gst_library_pattern(), 0);
  ASSERT_FALSE(library.empty());
  zu::dl_loader_t gst(library.front().c_str());
  int (*is_initialized)() = nullptr;
  gst.bind(&is_initialized, "gst_is_initialized");
  EXPECT_TRUE(is_initialized());
}

TEST_F(ZuSound, CommandGetsTheFileAsOneLiteralWord) {
  conf_->sound_use_command = true;
  std::string const out = dir_ / "played";
  conf_->sound_command = "printf '%s' >" + zu::shell_quote(out);
  std::string const tricky = dir_ / "it's $(touch x) `a` \"b\".wav";
  table_[zu::notify::errors] = boost::make_tuple(tricky, false);
  zu::zu_sound_t::instance()->play(zu::notify::errors);
  ASSERT_TRUE(wait_for_file(out));
  EXPECT_EQ(tricky, zu_test::read_file(out));
  EXPECT_EQ(0u, count("make"));  // command mode never loads GStreamer
}

TEST_F(ZuSound, EmptyCommandPlaysNothingButTakesTheSecond) {
  conf_->sound_use_command = true;
  conf_->sound_command.clear();
  zu::zu_sound_t::instance()->play_file(sound_file_);
  conf_->sound_use_command = false;
  zu::zu_sound_t::instance()->play_file(sound_file_);
  EXPECT_EQ(0u, plays());
}

}  // namespace
