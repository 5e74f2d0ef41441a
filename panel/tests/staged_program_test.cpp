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

}  // namespace
