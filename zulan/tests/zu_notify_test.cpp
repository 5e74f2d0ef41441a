/*
 * Tests the file-action pop-up by building one from a question text, finding its window among the
 * GTK toplevels, driving its widgets and checking the lines a monitor double receives on the task
 * socket. In the question text, fields are separated by a literal backslash followed by n, not by
 * newlines: the id, the path, the virus type and the virus list, optionally prefixed by
 * "noncurable ". Before any pop-up opens, SetUp points the shared guard settings at a fresh config
 * file and at sockets in a temporary folder, then starts the double on the task socket. Each
 * answer is checked as a whole protocol line: the action, the question id, then two numbers, the
 * first of which follows the for-all-files check box.
 */
#include "zulan/zu_notify.h"

#include "common/guard_conf.h"
#include "common/glib_ptr.h"
#include "common/tests/gui_fixture.h"
#include "common/tests/log_capture.h"
#include "common/zu_error.h"
#include "test_support/monitor_double.h"
#include "test_support/temp_dir.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

#include <boost/make_shared.hpp>
#include <glade/glade.h>

#include <fstream>
#include <memory>

namespace {

using zu_test::monitor_double_t;

// Question 17 for a curable file, with all four fields present; several tests reuse it and then
// look for id 17.
const char* const question = "17\\n/home/u/a.exe\\ninfected\\nTest.Virus";

// The pop-up's window of the question currently open, found among the toplevels.
GtkWidget* popup_window() {
  // The loop keeps the last match, and only visible windows count, so a pop-up that was hidden is
  // treated as gone.
  const zu::glist_ptr windows(gtk_window_list_toplevels());
  GtkWidget* found = nullptr;
  for (GList* w = windows.get(); w != nullptr; w = w->next)
    if (GTK_WIDGET_VISIBLE(w->data) && std::string(gtk_widget_get_name(GTK_WIDGET(w->data))) == "file_action_window")
      found = GTK_WIDGET(w->data);
  return found;
}

// Finds a named widget through the Glade tree the window was built from; a window not made by
// Glade yields null.
GtkWidget* child(GtkWidget* window, const char* name) {
  GladeXML* xml = glade_get_widget_tree(window);
  return xml != nullptr ? glade_xml_get_widget(xml, name) : nullptr;
}

class ZuNotify : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    // One settings object for the process: the file-monitor client keeps it by reference.
    if (zu::zu_main()->guard_conf() == nullptr)
      zu::zu_main()->set_guard_conf(std::make_unique<zu::guard_conf_t>(ZU_TEST_DATA_DIR "/ravlo-marlix.conf"));
    // Starting from "IncurableFiles = Cure" gives the for-all-files test a known value to see
    // change, both in memory and in the saved file.
    std::ofstream(dir_ / "ravlo-marlix.conf") << "IncurableFiles = Cure\n";
    conf().init_config(dir_ / "ravlo-marlix.conf");
    conf().socket = "local:" + dir_ / "task.sock";
    conf().main_socket = "local:" + dir_ / "main.sock";
    // Pop-ups send their answers to this double, so it must be listening before open() is called.
    peer_.reset(new monitor_double_t({dir_ / "task.sock"}));
  }
  void TearDown() override {
    gui_test_t::TearDown();
    // Drops any pop-up for id 17 still registered, for example after an ASSERT ended the test
    // early, so it does not leak into the next test.
    zu::zu_notify_t::hide(17);
  }

  static zu::guard_conf_t& conf() { return *zu::zu_main()->guard_conf(); }
  // Keeps only the request text, in the order received, so a test can compare the whole exchange
  // with one vector.
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (auto const& r : peer_->requests()) lines.push_back(r.request);
    return lines;
  }
  std::unique_ptr<zu::zu_notify_t> open(const std::string& text) {
    std::unique_ptr<zu::zu_notify_t> popup(new zu::zu_notify_t(text, ZU_SOURCE_DATA_DIR "/zu_notify.glade"));
    // The pump lets the window be mapped; popup_window() only finds visible windows.
    zu_test::pump();
    return popup;
  }

  zu_test::temp_dir_t dir_;
  std::unique_ptr<monitor_double_t> peer_;
};

TEST_F(ZuNotify, ShowsTheQuestionAndSendsTheFirstEntry) {
  auto popup = open(question);
  GtkWidget* window = popup_window();
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(zu::zu_notify_t::is_open(17));
  EXPECT_STREQ("/home/u/a.exe", gtk_label_get_text(GTK_LABEL(child(window, "object_information"))));
  EXPECT_STREQ("infected", gtk_label_get_text(GTK_LABEL(child(window, "virus_type_label"))));
  EXPECT_STREQ("Test.Virus", gtk_label_get_text(GTK_LABEL(child(window, "virus_list_label"))));
  // A curable question shows the list that includes Cure, and the OK button with its default row
  // sends "cure" with the flags 0 1.
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(child(window, "actions_combobox_with_cure")));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(child(window, "actions_combobox")));
  zu_test::screenshot(window);
  gtk_button_clicked(GTK_BUTTON(child(window, "ok_button")));
  zu_test::pump();
  EXPECT_EQ(sent(), std::vector<std::string>{"0.1 RavloUnixZU task file_action cure 17 0 1"});
  EXPECT_FALSE(zu::zu_notify_t::is_open(17));
  EXPECT_EQ(nullptr, popup_window());
}

// Positions index the two lists differently: in the noncurable list 0 is quarantine and 2 is
// ignore, while in the cure list 2 is remove and 3 is ignore. Ignore is the only choice that sends
// 0 as the last number.
TEST_F(ZuNotify, ChoicesReachTheMonitor) {
  struct row_t {
    const char* name;
    const char* text;
    int position;
    bool all_files;
    const char* request;
  } const rows[] = {
      {"NoncurableFirstIsQuarantine", "noncurable 17\\n/a\\ninfected\\nV", 0, false,
       "0.1 RavloUnixZU task file_action quarantine 17 0 1"},
      {"IgnoreDoesNotAct", "17\\n/a\\ninfected\\nV", 3, false, "0.1 RavloUnixZU task file_action ignore 17 0 0"},
      {"NoncurableIgnore", "noncurable 17\\n/a\\ninfected\\nV", 2, false,
       "0.1 RavloUnixZU task file_action ignore 17 0 0"},
      {"DeleteForAllFiles", "17\\n/a\\nmodifications\\nV", 2, true, "0.1 RavloUnixZU task file_action remove 17 1 1"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    peer_.reset();  // its end removes the socket file, so before the next one binds
    peer_.reset(new monitor_double_t({dir_ / "task.sock"}));
    auto popup = open(row.text);
    GtkWidget* window = popup_window();
    ASSERT_NE(nullptr, window);
    // rfind with position 0 tests for a prefix; noncurable questions show the list without Cure.
    bool const noncurable = std::string(row.text).rfind("noncurable ", 0) == 0;
    GtkWidget* list = child(window, noncurable ? "actions_combobox" : "actions_combobox_with_cure");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(list));
    gtk_combo_box_set_active(GTK_COMBO_BOX(list), row.position);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(child(window, "for_all_files_checkbutton")), row.all_files);
    gtk_button_clicked(GTK_BUTTON(child(window, "ok_button")));
    zu_test::pump();
    EXPECT_EQ(sent(), std::vector<std::string>{row.request});
  }
}

TEST_F(ZuNotify, ForAllFilesStoresTheActionAndSaves) {
  conf().incurable_files = "Cure";
  int refreshed = 0;
  // The scoped connection disconnects at the end of the test, so the lambda cannot outlive the
  // counter it captures by reference.
  boost::signals2::scoped_connection const watch =
      zu::zu_notify_t::actions_stored().connect([&](zu::guard_conf_t&) { ++refreshed; });
  auto popup = open("17\\n/a\\nmodifications\\nV");
  GtkWidget* window = popup_window();
  ASSERT_NE(nullptr, window);
  // For a "modifications" question, row 2 with the check box set stores Delete in the
  // incurable_files setting.
  gtk_combo_box_set_active(GTK_COMBO_BOX(child(window, "actions_combobox_with_cure")), 2);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(child(window, "for_all_files_checkbutton")), TRUE);
  gtk_button_clicked(GTK_BUTTON(child(window, "ok_button")));
  // No pump is needed after the click, because storing and saving happen inside the click handler.
  EXPECT_EQ("Delete", conf().incurable_files);
  EXPECT_NE(std::string::npos, zu_test::read_file(dir_ / "ravlo-marlix.conf").find("Delete"));
  EXPECT_EQ(1, refreshed);
  // Saving must not restart the monitor: only the answer reached it.
  EXPECT_EQ(sent(), std::vector<std::string>{"0.1 RavloUnixZU task file_action remove 17 1 1"});
}

TEST_F(ZuNotify, UnknownVirusTypeChangesNoSettingButAnswers) {
  // An unknown type still shows its name and sends the default cure answer with the check box flag
  // set; only an alert is logged.
  zu_test::log_capture_t log(zu::level_alert);
  auto popup = open("17\\n/a\\nworms\\nV");
  GtkWidget* window = popup_window();
  ASSERT_NE(nullptr, window);
  EXPECT_STREQ("worms", gtk_label_get_text(GTK_LABEL(child(window, "virus_type_label"))));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(child(window, "for_all_files_checkbutton")), TRUE);
  gtk_button_clicked(GTK_BUTTON(child(window, "ok_button")));
  EXPECT_EQ(1u, log.count("unknown virus type worms"));
  EXPECT_EQ(sent(), std::vector<std::string>{"0.1 RavloUnixZU task file_action cure 17 1 1"});
}

TEST_F(ZuNotify, ClosingTheWindowAnswersNoChoice) {
  auto popup = open(question);
  GtkWidget* window = popup_window();
  ASSERT_NE(nullptr, window);
  // Closing the window without choosing sends the action "undefined", and the pop-up unregisters.
  zu_test::close_window(window);
  zu_test::pump();
  EXPECT_EQ(sent(), std::vector<std::string>{"0.1 RavloUnixZU task file_action undefined 17 0 1"});
  EXPECT_FALSE(zu::zu_notify_t::is_open(17));
}

// The monitor holds the file until it hears the answer: an answer that cannot reach
// it is told to the user, whether it was chosen or the window was closed.
TEST_F(ZuNotify, AnswerThatCannotReachTheMonitorIsReported) {
  // Records each journal write as source|kind|text, so the test can match the whole line.
  struct journal_t : zu::journal_if {
    void write(const std::string& source, zu::notify::notify_id kind, const std::string& text) override {
      lines.push_back(source + "|" + std::to_string(kind) + "|" + text);
    }
    std::vector<std::string> lines;
  };
  peer_.reset();  // nobody answers on the monitor's socket any more
  // Both ways of ending the pop-up must report the lost answer, once each.
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "WindowClosed" : "OkPressed");
    auto journal = boost::make_shared<journal_t>();
    zu::zu_main()->set_journal(journal);
    auto popup = open(question);
    GtkWidget* window = popup_window();
    ASSERT_NE(nullptr, window);
    if (closed)
      zu_test::close_window(window);
    else
      gtk_button_clicked(GTK_BUTTON(child(window, "ok_button")));
    zu_test::pump();
    // Unhooks the journal before this iteration's object is released at the end of the loop body.
    zu::zu_main()->set_journal(nullptr);
    EXPECT_FALSE(zu::zu_notify_t::is_open(17));
    ASSERT_EQ(1u, journal->lines.size());
    // Checks the line as a prefix, because the text after the colon carries the socket error.
    EXPECT_EQ(0u, journal->lines[0].find("Zulan|6|The action for /home/u/a.exe was not sent to Marlix Guard: "))
        << journal->lines[0];
  }
}

// hide() closes the window without sending anything. Repeated or unknown ids are ignored, and the
// returned handle can outlive the pop-up it opened.
TEST_F(ZuNotify, ReleaseHidesWithoutAnswering) {
  auto popup = open(question);
  ASSERT_NE(nullptr, popup_window());
  zu::zu_notify_t::hide(17);
  zu_test::pump();
  EXPECT_EQ(nullptr, popup_window());
  zu::zu_notify_t::hide(17);  // a second release
  zu::zu_notify_t::hide(99);  // an unknown question
  popup.reset();              // the handle outliving the pop-up sends nothing either
  zu_test::pump();
  EXPECT_TRUE(sent().empty());
}

// Pop-ups are tracked by id, so hiding 18 leaves 17 open.
TEST_F(ZuNotify, SeveralQuestionsAreOpenAtOnce) {
  auto first = open("17\\n/a\\ninfected\\nV");
  auto second = open("18\\n/b\\nadware\\nW");
  EXPECT_TRUE(zu::zu_notify_t::is_open(17));
  EXPECT_TRUE(zu::zu_notify_t::is_open(18));
  zu::zu_notify_t::hide(18);
  EXPECT_TRUE(zu::zu_notify_t::is_open(17));
  EXPECT_FALSE(zu::zu_notify_t::is_open(18));
}

TEST_F(ZuNotify, MissingVirusListStillOpens) {
  zu_test::log_capture_t log(zu::level_alert);
  // With only three fields the pop-up still opens, logs the missing virus list and leaves its
  // label empty.
  auto popup = open("17\\n/a\\ninfected");
  EXPECT_EQ(1u, log.count("cannot set virus list: protocol error"));
  GtkWidget* window = popup_window();
  ASSERT_NE(nullptr, window);
  EXPECT_STREQ("", gtk_label_get_text(GTK_LABEL(child(window, "virus_list_label"))));
}

TEST_F(ZuNotify, BadTextsOpenNothing) {
  // One text lacks the type and the list, the other has a non-numeric id. Both make the
  // constructor throw, leaving no window and no registered id.
  for (const char* text : {"17\\n/home/u/a.exe", "abc\\n/a\\ninfected\\nV"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(zu::zu_notify_t(text, ZU_SOURCE_DATA_DIR "/zu_notify.glade"), zu::zu_error_t);
    zu_test::pump();
    EXPECT_EQ(nullptr, popup_window());
    EXPECT_FALSE(zu::zu_notify_t::is_open(17));
  }
}

// An interface file without one of the widgets the pop-up needs: the lookup names it and
// no half-built window stays behind.
TEST_F(ZuNotify, MissingWidgetIsNamed) {
  try {
    zu::zu_notify_t popup(question, ZU_TEST_DATA_DIR "/zu_notify_without_ok.glade");
    FAIL() << "opened without an OK button";
  } catch (zu::zu_error_t const& e) {
    // The error message must start with the missing widget's name.
    EXPECT_EQ(0u, std::string(e.what()).rfind("widget ok_button ", 0)) << e.what();
  }
  zu_test::pump();
  EXPECT_EQ(nullptr, popup_window());
  EXPECT_FALSE(zu::zu_notify_t::is_open(17));
}

}  // namespace
