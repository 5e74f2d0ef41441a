// The program itself on its staged tree, as a new user starts it: a first start with
// --scan, the console scanner, the crontab helpers and the sound player played by
// doubles.
#include "common/glib_ptr.h"
#include "test_support/scanner_double_log.h"
#include "test_support/temp_dir.h"
#include "zulan/tests/panel_process.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

using zu_test::panel_process_t;
using zu_test::read_file;
using zu_test::wait_until;

// Saves the whole screen: the panel is another process, so its windows are only seen
// from the root window.
void screenshot_screen(const std::string& name) {
  GdkWindow* root = gdk_get_default_root_window();
  gint width = 0;
  gint height = 0;
  gdk_drawable_get_size(root, &width, &height);
  const zu::gobject_ptr<GdkPixbuf> shot(
      gdk_pixbuf_get_from_drawable(nullptr, root, nullptr, 0, 0, 0, 0, width, height));
  if (!shot) return;
  const std::string dir = ZU_TEST_ARTIFACTS_DIR;
  g_mkdir_with_parents(dir.c_str(), 0755);
  const std::string path = dir + "/" + name + ".png";
  if (gdk_pixbuf_save(shot.get(), path.c_str(), "png", nullptr, nullptr))
    ::testing::Test::RecordProperty("screenshot", path);
}

class StagedProgram : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    // The settings come through --conf, so the user folder does not exist yet: a first start.
    std::ofstream(conf()) << "Log = " << log_path() << "\n"
                          << "Level = verbose\n"
                          << "ToTrayOnClose = No\n"
                          << "Scanner = " << zu_test::scanner_double_program() << "\n"
                          << "ScanPathes = /stored/path\n"
                          << "PlaySound = Yes\n"
                          << "PlaySoundInterval = No\n"
                          << "SoundUseCommand = Yes\n"
                          << "SoundCommand = " << home_ / "player.sh"
                          << "\n"
                          << "Sounds = 0:0:0:,1:0:1:/snd/finished.wav,1:0:2:/snd/threat.wav,0:0:3:,0:0:4:,"
                             "0:0:5:,0:0:6:,1:0:7:/snd/info.wav\n";
    std::ofstream(home_ / "player.sh") << "#!/bin/sh\necho \"$@\" >> '" << home_ / "played.txt"
                                       << "'\n";
    chmod((home_ / "player.sh").c_str(), 0755);
    mkdir(scan_dir().c_str(), 0755);
    std::ofstream(scan_dir() + "/clean.txt") << "nothing here\n";
    std::ofstream(scan_dir() + "/sample.virus") << "a test threat\n";
  }

  std::string conf() const { return home_ / "panel.conf"; }
  std::string log_path() const { return home_ / "panel.log"; }
  std::string log() const { return read_file(log_path()); }
  std::string scan_dir() const { return home_ / "to scan"; }
  bool logged(const std::string& text) const {
    return wait_until([&] { return log().find(text) != std::string::npos; });
  }

  zu_test::temp_dir_t home_;
  zu_test::scanner_double_log_t scanner_log_{home_ / "scanner.txt"};
};

TEST_F(StagedProgram, FirstStartWithScanJournalsPlaysAndSchedules) {
  panel_process_t panel(home_.path(), {"--conf", conf(), "--scan", scan_dir()}, home_ / "output.txt",
                        {"CRONTAB_DOUBLE_LOG=" + home_ / "crontab.txt"});
  ASSERT_GT(panel.pid(), 0);

  // The journal shows the scan's start, its threat and its end.
  EXPECT_TRUE(logged("journal: Scanner: Scanning started")) << log() << read_file(home_ / "output.txt");
  EXPECT_TRUE(logged("journal: Scanner: threat has been found " + scan_dir() + "/sample.virus")) << log();
  EXPECT_TRUE(logged("journal: Scanner: Scanning finished")) << log();
  // Nothing failed, so the scanner's start and end report no error.
  EXPECT_EQ(log().find("journal: Zulan: Error"), std::string::npos) << log();
  // The path of --scan, not the stored one.
  EXPECT_NE(scanner_log_.text().find("in:" + scan_dir() + "\n"), std::string::npos) << scanner_log_.text();
  EXPECT_EQ(scanner_log_.text().find("/stored/path"), std::string::npos);

  // A journal event played through the sound layer's command.
  EXPECT_TRUE(wait_until([&] { return read_file(home_ / "played.txt").find("/snd/") != std::string::npos; })) << log();

  // A first start adds the default updater schedule.
  EXPECT_TRUE(wait_until([&] {
    return read_file(home_ / "crontab.txt").find("update-system-crontab.sh\n*/30\n*\n*\n*\n*\n--\n") !=
           std::string::npos;
  })) << read_file(home_ / "crontab.txt");

  // The staged template of the file monitor's settings carries the panel's socket into
  // the user's file.
  EXPECT_NE(read_file(home_ / ".ravlo/ravlo-marlix.conf").find("ZUSocket = local:" + home_ / ".ravlo/.ravlo-zu"),
            std::string::npos)
      << read_file(home_ / ".ravlo/ravlo-marlix.conf");

  while (gtk_events_pending()) gtk_main_iteration();
  screenshot_screen("StagedProgram.FirstStartWithScan");
  kill(panel.pid(), SIGTERM);
  EXPECT_EQ(panel.wait_exit(), 0);
}

// A machine with only GStreamer's base plug-ins has no audio output: every journal
// event's sound fails to start, and the panel runs on through all of them.
TEST_F(StagedProgram, KeepsRunningThroughSoundEventsGStreamerCannotPlay) {
  std::string settings = read_file(conf());
  auto const set = [&settings](const std::string& key, const std::string& value) {
    std::string::size_type const start = settings.find(key + " = ");
    ASSERT_NE(start, std::string::npos) << key;
    settings.replace(start, settings.find('\n', start) - start, key + " = " + value);
  };
  std::string const sound = home_ / "threat.wav";
  std::ofstream(sound) << "not really a sound\n";
  set("SoundUseCommand", "No");
  set("Sounds", "0:0:0:,1:0:1:" + sound + ",1:0:2:" + sound + ",0:0:3:,0:0:4:,0:0:5:,0:0:6:,1:0:7:" + sound);
  std::ofstream(conf()) << settings;
  std::string const plugins = home_ / "gst-plugins";
  ASSERT_EQ(0, mkdir(plugins.c_str(), 0700));
  ASSERT_EQ(0, symlink(ZU_GST_PLUGINS_DIR "/libgstplayback.so", (plugins + "/libgstplayback.so").c_str()));
  constexpr int threats = 10;
  for (int n = 0; n < threats; ++n) std::ofstream(scan_dir() + "/sample" + std::to_string(n) + ".virus") << "threat\n";

  panel_process_t panel(
      home_.path(), {"--conf", conf(), "--scan", scan_dir()}, home_ / "output.txt",
      {"CRONTAB_DOUBLE_LOG=" + home_ / "crontab.txt", "GST_PLUGIN_SYSTEM_PATH_1_0=" + plugins, "GST_PLUGIN_PATH_1_0",
       "GST_PLUGIN_PATH", "GST_REGISTRY_1_0=" + home_ / "gst-registry.bin", "GST_REGISTRY_FORK=no"});
  ASSERT_GT(panel.pid(), 0);

  EXPECT_TRUE(logged("journal: Scanner: Scanning finished")) << log() << read_file(home_ / "output.txt");
  for (int n = 0; n < threats; ++n)
    EXPECT_TRUE(
        logged("journal: Scanner: threat has been found " + scan_dir() + "/sample" + std::to_string(n) + ".virus"))
        << log();
  // The sound layer took the GStreamer road, and it failed for want of an output.
  EXPECT_TRUE(logged("unable to create GStreamer audiosink")) << log() << read_file(home_ / "output.txt");

  // Still running a while after the last event, and it ends as asked.
  EXPECT_EQ(panel.wait_exit(std::chrono::milliseconds(1500)), -1) << log() << read_file(home_ / "output.txt");
  kill(panel.pid(), SIGTERM);
  EXPECT_EQ(panel.wait_exit(), 0) << read_file(home_ / "output.txt");
}

}  // namespace
