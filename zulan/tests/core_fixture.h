#pragma once

#include "common/glade_xml.h"
#include "common/guard_conf.h"
#include "common/tests/gui_fixture.h"
#include "common/zu_conf.h"
#include "common/zu_sync.h"
#include "common/zu_sys_utils.h"
#include "ravlo_config.h"
#include "test_support/temp_dir.h"
#include "zulan/command_server.h"
#include "zulan/component.h"
#include "zulan/updater.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/signals2/signal.hpp>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zu_test {

// Records what the core asks of the parts built on top of it. The journal is
// written from connection threads, the rest on the GTK thread.
struct recorder_t {
  std::mutex mutex;
  std::vector<std::string> journal;  // "source|kind|text"
  std::vector<std::vector<std::string>> scans;
  std::vector<std::string> reports;
  std::vector<std::string> threats;
  std::vector<int> released;
  int result_counts = 0;
  int sc_result_counts = 0;
  int notifies = 0;  // what number_of_notifies answers
  int scanner_status = zu::scanner_if::status_not_initialized;
  bool scan_active = false;
  int terminated = 0;

  template <class F>
  auto locked(F f) {
    std::lock_guard<std::mutex> lock(mutex);
    return f();
  }
};

inline recorder_t& recorded() {
  static recorder_t r;
  return r;
}

class fake_journal_t : public zu::journal_if {
public:
  void write(const std::string& source, zu::notify::notify_id kind, const std::string& text) override {
    recorded().locked([&] {
      recorded().journal.push_back(source + "|" + std::to_string(kind) + "|" + text);
      return 0;
    });
  }
};

class fake_scanner_t : public zu::scanner_if {
public:
  void add_to_current_scan(const std::vector<std::string>& items) override {
    recorded().locked([&] {
      recorded().scans.push_back(items);
      return 0;
    });
  }
  int get_status() override { return recorded().scanner_status; }
  std::string get_status_str() override { return " is paused"; }
  bool scan_active() override { return recorded().scan_active; }
  void scan(const std::vector<std::string>& paths, bool, bool) override { add_to_current_scan(paths); }
  void terminate() override { ++recorded().terminated; }
  void update_settings() override {}
};

class fake_results_t : public zu::results_if {
public:
  explicit fake_results_t(bool scanner_page) : scanner_page_(scanner_page) {}
  int number_of_notifies() override {
    return recorded().locked([&] {
      ++(scanner_page_ ? recorded().sc_result_counts : recorded().result_counts);
      return recorded().notifies;
    });
  }
  void add_report(const std::string& archive) override {
    recorded().locked([&] {
      recorded().reports.push_back(archive);
      return 0;
    });
  }

private:
  bool scanner_page_;
};

class fake_updater_t : public zu::updater_if {
public:
  void start(int mode) override {
    starts.push_back(mode);
    running = true;
    started_signal();
  }
  void stop() override {
    ++stops;
    running = false;
    finished_signal();
  }
  bool active() const override { return running; }
  void on_started(const std::function<void()>& slot) override { started_signal.connect(slot); }
  void on_finished(const std::function<void()>& slot) override { finished_signal.connect(slot); }

  boost::signals2::signal<void()> started_signal;
  boost::signals2::signal<void()> finished_signal;
  std::vector<int> starts;
  int stops = 0;
  bool running = false;
};

inline fake_updater_t& updater() {
  static fake_updater_t* u = new fake_updater_t;
  return *u;
}

// The alert pieces: threats and releases go to the recorder, the tray keeps its last
// tooltip, and whether a notification area shows it is the test's answer.
class fake_alerts_t : public zu::alerts_if {
public:
  void start_session() override {}
  void finish_session() override {
    if (on_finish) on_finish();
  }
  void add_autostart() override {}
  void connect_tray_menu() override {}
  void init_updater_signals() override {}
  void start_updater() override { ++updater_starts; }
  void set_tray(GdkPixbuf*, const std::string& tooltip) override { tray_tooltip = tooltip; }
  bool tray_embedded() override { return embedded; }
  void show_threat(const std::string& text) override { recorded().threats.push_back(text); }
  void release_threat(int id) override { recorded().released.push_back(id); }

  boost::function<void()> on_finish;  // what the session's end does besides
  int updater_starts = 0;
  std::string tray_tooltip;
  bool embedded = false;
};

inline fake_alerts_t& alerts() {
  static fake_alerts_t* a = new fake_alerts_t;
  return *a;
}

// The panel's socket in this test process.
inline const std::string& socket_path() {
  static temp_dir_t* dir = new temp_dir_t;
  // Reachable by the other user that one test plays.
  static const std::string path = (chmod(dir->path().c_str(), 0755), dir->path() + "/zu.sock");
  return path;
}

// Builds the main object once per process as start-up would, on our interface
// files, with the parts above, and starts the command server.
inline void set_up_core() {
  static const bool done = [] {
    zu::zu_main_t& app = *zu::zu_main();
    std::unique_ptr<zu::zu_conf_t> conf(new zu::zu_conf_t());
    conf->zu_socket = "local:" + socket_path();
    conf->to_tray_on_close = false;
    app.set_conf(std::move(conf));
    app.set_guard_conf(std::unique_ptr<zu::guard_conf_t>(new zu::guard_conf_t(socket_path() + ".no-template")));
    app.set_journal(boost::make_shared<fake_journal_t>());
    app.set_scanner(boost::make_shared<fake_scanner_t>());
    app.set_results(boost::make_shared<fake_results_t>(false));
    app.set_sc_results(boost::make_shared<fake_results_t>(true));
    app.set_updater(boost::shared_ptr<zu::updater_if>(&updater(), [](zu::updater_if*) {}));
    app.set_alerts(boost::shared_ptr<zu::alerts_if>(&alerts(), [](zu::alerts_if*) {}));
    app.init_form();
    // The pages' components as the program's start-up adds them, on the installed forms.
    const std::vector<zu::component_resources_t> components = {
        {RAVLO_DATADIR "/journal_window.glade", "window1", "Journal", false},
        {RAVLO_DATADIR "/quarantine_window.glade", "window1", "Quarantine", true},
        {RAVLO_DATADIR "/scanner_window2.glade", "window1", "Scanner Panel", true},
        {RAVLO_DATADIR "/results_window.glade", "window1", "Results", true},
        {RAVLO_DATADIR "/settings_window2.glade", "window1", "Settings", false}};
    for (const zu::component_resources_t& description : components) app.add_component(description);
    app.switch_on_main();
    app.connect_dialogs();
    zu::zu_sync_t::prepare();
    app.set_server_thread(zu_utils::_thread_for_func(&zu::run_command_server, &app, "zu_server_thread"));
    // The file appears at bind, a moment before the server listens: wait for a
    // connection that is taken.
    const bool listening = wait_for([] {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
      const bool taken = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(fd);
      return taken;
    });
    return listening;
  }();
  ASSERT_TRUE(done) << "the command server never listened";
}

// GTK once per process; no display is a failure, not a skip.
class core_test_t : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  void SetUp() override { set_up_core(); }
  void TearDown() override {
    pump();
    screenshot(zu::zu_main()->xml()->get("window1"));
  }
  GtkWidget* w(const char* name) { return zu::zu_main()->xml()->get(name); }
};

}  // namespace zu_test
