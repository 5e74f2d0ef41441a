#include "zulan/zu_update.h"

#include "common/glib_ptr.h"
#include "common/tests/gui_fixture.h"
#include "common/tests/log_capture.h"
#include "common/tests/main_loop.h"
#include "common/zu_sync.h"
#include "test_support/temp_dir.h"
#include "zulan/updater_signals.h"
#include "zulan/zu_animation.h"
#include "zulan/zu_tray.h"

#include <boost/make_shared.hpp>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using zu_test::run_until;

// Plays the updater script: notes its arguments, waits while a "hold" file exists,
// writes the "stderr" file to its standard error, then exits with the status written
// in "status".
class updater_double_t {
public:
  updater_double_t() {
    std::ofstream(script()) << "#!/bin/sh\n"
                            << "echo \"run $*\" >> '" << dir_ / "runs"
                            << "'\n"
                            << "while [ -e '" << dir_ / "hold"
                            << "' ]; do sleep 0.02; done\n"
                            << "[ -e '" << dir_ / "stderr"
                            << "' ] && cat '" << dir_ / "stderr"
                            << "' >&2\n"
                            << "exit $(cat '" << dir_ / "status"
                            << "')\n";
    chmod(script().c_str(), 0755);
    set_status(0);
  }
  ~updater_double_t() { release(); }
  std::string script() const { return dir_ / "update.sh"; }
  void set_status(int status) { std::ofstream(dir_ / "status") << status << "\n"; }
  void set_error_output(const std::string& text) { std::ofstream(dir_ / "stderr") << text; }
  void hold() { std::ofstream(dir_ / "hold") << "\n"; }
  void release() { std::remove((dir_ / "hold").c_str()); }
  std::string runs() const { return zu_test::read_file(dir_ / "runs"); }

private:
  zu_test::temp_dir_t dir_;
};

class ZuUpdate : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    zu::zu_sync_t::prepare();
    updater_.exited_signal.connect([this](const zu::child_exit_t& exit) {
      statuses_.push_back(exit.signal != 0 ? -exit.signal : exit.status);
      error_lines_.push_back(exit.error_line);
    });
  }
  bool wait_end(std::size_t runs) {
    return run_until([&] { return statuses_.size() >= runs; });
  }

  updater_double_t double_;
  zu::zu_update_t updater_{double_.script()};
  std::vector<int> statuses_;  // the exit status, or minus the signal's number
  std::vector<std::string> error_lines_;
};

TEST_F(ZuUpdate, ModesChooseTheScriptsArguments) {
  updater_.start(zu::zu_update_t::update_normal);
  ASSERT_TRUE(wait_end(1));
  updater_.start(zu::zu_update_t::update_only_copy);
  ASSERT_TRUE(wait_end(2));
  updater_.start(zu::zu_update_t::update_other);
  ASSERT_TRUE(wait_end(3));
  EXPECT_EQ("run \nrun --only-copy\nrun \n", double_.runs());
}

TEST_F(ZuUpdate, ExitStatusReachesTheSignals) {
  std::string order;
  updater_.started_signal.connect([&] { order += "started;"; });
  updater_.finished_signal.connect([&] { order += "finished;"; });
  updater_.exited_signal.connect(
      [&](const zu::child_exit_t& exit) { order += "exited " + std::to_string(exit.status) + ";"; });
  for (int status : {0, 1, 2}) {
    SCOPED_TRACE(status);
    order.clear();
    double_.set_status(status);
    std::size_t const before = statuses_.size();
    zu_test::log_capture_t log(zu::level_info);
    updater_.start(zu::zu_update_t::update_normal);
    ASSERT_TRUE(wait_end(before + 1));
    EXPECT_EQ("started;finished;exited " + std::to_string(status) + ";", order);
    EXPECT_EQ(1u, log.count(status == 0 ? "Bases have been updated."
                                        : "Updater finished (status: " + std::to_string(status) + ")"));
  }
}

TEST_F(ZuUpdate, SecondStartWhileRunningIsRefused) {
  double_.hold();
  updater_.start(zu::zu_update_t::update_normal);
  ASSERT_TRUE(run_until([&] { return !double_.runs().empty(); }));
  zu_test::log_capture_t log(zu::level_alert);
  updater_.start(zu::zu_update_t::update_only_copy);
  EXPECT_EQ(1u, log.count("updater already started"));
  EXPECT_TRUE(updater_.active());
  // Stopping ends the run with the terminating signal, which is not an exit status.
  updater_.stop();
  ASSERT_TRUE(wait_end(1));
  EXPECT_EQ(-SIGTERM, statuses_.front());
  EXPECT_FALSE(updater_.active());
  EXPECT_EQ("run \n", double_.runs());
}

// The main window's side of the updater's outcome: records what reaches it, in order,
// and reads the bases as fresh or not as a test says.
class fake_updater_outcome_t : public zu::updater_outcome_if {
public:
  explicit fake_updater_outcome_t(bool fresh) : fresh_(fresh) {}
  void update_tray() override { order += "tray;"; }
  void update_about() override { order += "about;"; }
  void set_status_text(const std::string& text) override {
    texts.push_back(text);
    order += "status " + text + ";";
  }
  void journal_error(const std::string& text) override {
    journal.push_back(text);
    order += "journal " + text + ";";
  }
  bool bases_fresh() override { return fresh_; }

  std::vector<std::string> texts;    // the status texts
  std::vector<std::string> journal;  // the journal's error entries
  std::string order;                 // every call

private:
  bool fresh_;
};

TEST(UpdaterReport, FollowsTheStatusAndTheBases) {
  struct row_t {
    const char* name;
    int status;
    int signal;
    const char* error_line;
    bool fresh;
    const char* status_text;  // null: left alone
    const char* journal;      // null: no entry
    const char* missing;      // the script when it is not there
  } const rows[] = {
      {"UpdatedAndFresh", 0, 0, "", true, "Bases have been updated.", nullptr, ""},
      {"UpdatedButStillOld", 0, 0, "", false, nullptr, nullptr, ""},
      {"StatusTwoClears", 2, 0, "", false, "", nullptr, ""},
      {"StatusOneFails", 1, 0, "", true, nullptr, "Updater failed (exit status 1)", ""},
      {"FailureWithItsLastWords", 1, 0, "cannot reach the update server", true, nullptr,
       "Updater failed (exit status 1): cannot reach the update server", ""},
      // Signal 2 is no "status 2": the run was interrupted, not told there was nothing to do.
      {"InterruptedFails", 0, SIGINT, "", true, nullptr, "Updater failed (signal Interrupt(2))", ""},
      {"KilledFails", 0, SIGTERM, "", true, nullptr, "Updater failed (signal Terminated(15))", ""},
      // The shell's "not found" for a script that is not there: a user reads why.
      {"NotInstalled", 127, 0, "sh: 1: /opt/u/update.sh: not found", true, nullptr,
       "The updater is not installed: /opt/u/update.sh", "/opt/u/update.sh"},
      // A script that is there and fails to find one of its own commands fails as itself.
      {"InstalledScriptsOwnCommandMissing", 127, 0, "update.sh: 3: wget: not found", true, nullptr,
       "Updater failed (exit status 127): update.sh: 3: wget: not found", ""},
      {"MissingButKilled", 0, SIGTERM, "", true, nullptr, "Updater failed (signal Terminated(15))", "/opt/u/update.sh"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    fake_updater_outcome_t outcome(row.fresh);
    zu::child_exit_t exit;
    exit.status = row.status;
    exit.signal = row.signal;
    exit.error_line = row.error_line;
    zu::updater_exited_cb(exit, outcome, row.missing);
    EXPECT_EQ(row.status_text ? std::vector<std::string>{row.status_text} : std::vector<std::string>{}, outcome.texts);
    EXPECT_EQ(row.journal ? std::vector<std::string>{row.journal} : std::vector<std::string>{}, outcome.journal);
  }
}

// The script's last line on its standard error comes with the end of a failed run.
TEST_F(ZuUpdate, FailedRunBringsTheScriptsLastErrorLine) {
  double_.set_status(1);
  double_.set_error_output("retrying\ncannot reach the update server\n");
  testing::internal::CaptureStderr();
  updater_.start(zu::zu_update_t::update_normal);
  bool const ended = wait_end(1);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_EQ(std::vector<int>{1}, statuses_);
  EXPECT_EQ(std::vector<std::string>{"cannot reach the update server"}, error_lines_);
}

// The whole wiring once per process: the animations it makes live as long as it.
TEST_F(ZuUpdate, WiringRunsAnimationsAndRefreshesInOrder) {
  static GtkWidget* const image = GTK_WIDGET(g_object_ref_sink(gtk_image_new()));
  auto const outcome = boost::make_shared<fake_updater_outcome_t>(true);
  zu::init_updater_signals(updater_, image, *zu::tray(), outcome);
  double_.set_status(1);
  updater_.start(zu::zu_update_t::update_normal);
  ASSERT_TRUE(wait_end(1));
  EXPECT_EQ("tray;about;journal Updater failed (exit status 1);", outcome->order);
}

// An updater that was never installed: the run's end, through the panel's wiring, says
// so in words a user reads, not as the shell's "not found".
TEST_F(ZuUpdate, MissingUpdaterIsReportedAsNotInstalled) {
  zu_test::temp_dir_t dir;
  std::string const script = dir / "update.sh";
  zu::zu_update_t missing(script);
  EXPECT_EQ(missing.missing_script(), script);
  EXPECT_EQ(updater_.missing_script(), "") << "the double is there";
  static GtkWidget* const image = GTK_WIDGET(g_object_ref_sink(gtk_image_new()));
  auto const outcome = boost::make_shared<fake_updater_outcome_t>(true);
  zu::init_updater_signals(missing, image, *zu::tray(), outcome);
  bool ended = false;
  missing.finished_signal.connect([&] { ended = true; });
  testing::internal::CaptureStderr();
  missing.start(zu::zu_update_t::update_normal);
  bool const done = run_until([&] { return ended && !outcome->journal.empty(); });
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done);
  EXPECT_EQ(outcome->journal, std::vector<std::string>{"The updater is not installed: " + script});
}

// Frames are told apart by their address; the callback records the index of each.
class ZuAnimation : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    zu::zu_sync_t::prepare();
    for (int i = 0; i < 5; ++i) {
      held_.emplace_back(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1, 1));
      frames_.push_back(held_.back().get());
    }
  }
  zu::zu_animation_t::frame_callback_t recorder() {
    return
        [this](GdkPixbuf* p) { shown_.push_back(int(std::find(frames_.begin(), frames_.end(), p) - frames_.begin())); };
  }
  std::vector<zu::gobject_ptr<GdkPixbuf>> held_;
  std::vector<GdkPixbuf*> frames_;
  std::vector<int> shown_;
};

TEST_F(ZuAnimation, ResumesWhereItStopped) {
  zu::zu_animation_t animation(recorder(), frames_, 10);
  animation.start();
  EXPECT_TRUE(shown_.empty());  // the first frame comes a period later
  ASSERT_TRUE(run_until([&] { return shown_.size() >= 3; }));
  animation.stop();
  zu_test::run_for(std::chrono::milliseconds(50));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), shown_);
  animation.start();
  ASSERT_TRUE(run_until([&] { return shown_.size() >= 7; }));
  animation.stop();
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 0, 1}), std::vector<int>(shown_.begin(), shown_.begin() + 7));
}

TEST_F(ZuAnimation, OneFrameShowsAtEveryTickAndNoneShowNothing) {
  std::vector<GdkPixbuf*> const one{frames_[2]};
  zu::zu_animation_t single(recorder(), one, 10);
  single.start();
  ASSERT_TRUE(run_until([&] { return shown_.size() >= 3; }));
  single.stop();
  EXPECT_EQ((std::vector<int>{2, 2, 2}), std::vector<int>(shown_.begin(), shown_.begin() + 3));
  shown_.clear();
  zu::zu_animation_t empty(recorder(), std::vector<GdkPixbuf*>(), 10);
  empty.start();
  zu_test::run_for(std::chrono::milliseconds(60));
  empty.stop();
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
