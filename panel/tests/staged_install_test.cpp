// The panel as `cmake --install` lays it out in an empty folder: every file comes from
// one place, and every window of the program is built from the staged interface files.
#include "common/glade_xml.h"
#include "common/guard_conf.h"
#include "common/tests/gui_fixture.h"
#include "common/zu_conf.h"
#include "common/zu_error.h"
#include "common/zu_sync.h"
#include "quarantine/zu_quarantine.h"
#include "ravlo_config.h"
#include "results/file_result.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"
#include "zulan/component.h"
#include "panel/panel_parts.h"
#include "panel/tests/staged_tree.h"
#include "panel/zu_file_actions.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_notify.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"

#include <glade/glade.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using zu_test::stage;

std::string read(const std::string& path) { return zu_test::read_file(path); }

// The widget ids of an interface file.
std::set<std::string> widget_ids(const std::string& path) {
  const std::string text = read(path);
  std::set<std::string> ids;
  const std::regex id("<widget class=\"[A-Za-z]+\" id=\"([^\"]+)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it) ids.insert((*it)[1].str());
  return ids;
}

TEST(StagedInstall, EveryFileIsInstalledFromOnePlace) {
  ASSERT_EQ(stage().status, 0);
  std::map<std::string, int> installed;
  for (const std::string& line : stage().lines) {
    // In an empty folder nothing can be up to date unless two sources share a
    // destination; the second copy is then silently skipped.
    EXPECT_EQ(line.find("Up-to-date:"), std::string::npos) << line;
    const std::string::size_type at = line.find("Installing: ");
    if (at != std::string::npos) ++installed[line.substr(at + 12)];
  }
  for (const auto& entry : installed) EXPECT_EQ(entry.second, 1) << entry.first;
  EXPECT_FALSE(installed.empty());
}

// Each page installs its own interface file, byte for byte.
TEST(StagedInstall, EveryPageInterfaceIsTheRealOne) {
  ASSERT_EQ(stage().status, 0);
  const struct {
    const char* file;
    const char* source;
  } pages[] = {{"zu_window.glade", "zulan/data/zu_window.glade"},
               {"zu_notify.glade", "zulan/data/zu_notify.glade"},
               {"journal_window.glade", "journal/data/journal_window.glade"},
               {"quarantine_window.glade", "quarantine/data/quarantine_window.glade"},
               {"results_window.glade", "results/data/results_window.glade"},
               {"scanner_window2.glade", "scanner/data/scanner_window2.glade"},
               {"settings_window2.glade", "settings/data/settings_window2.glade"}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.file);
    const std::string staged = read(stage().datadir() + "/" + page.file);
    EXPECT_FALSE(staged.empty());
    EXPECT_EQ(staged, read(std::string(RAVLO_SOURCE_DIR "/") + page.source));
    EXPECT_EQ(staged.find("not installed"), std::string::npos);
  }
}

// Every widget name the code looks up by a literal is in the staged file it looks in,
// also those looked up only when a handler runs.
TEST(StagedInstall, EveryLiteralLookupNamesAStagedWidget) {
  ASSERT_EQ(stage().status, 0);
  const struct {
    const char* glade;
    std::vector<const char*> sources;
  } forms[] = {
      {"zu_window.glade",
       {"zulan/zu_panel.cpp", "zulan/main_handlers.cpp", "zulan/zu_startup.cpp", "zulan/zu_main_gui.cpp",
        "zulan/hq_mode.cpp", "zulan/alert_hooks.cpp", "panel/panel_parts.cpp"}},
      {"zu_notify.glade", {"zulan/zu_notify.cpp"}},
      {"journal_window.glade", {"journal/main_journal.cpp", "journal/jr_notify.cpp"}},
      {"quarantine_window.glade", {"quarantine/zu_quarantine.cpp", "quarantine/quarantine_stats.cpp"}},
      {"results_window.glade", {"results/results.cpp", "results/results_stats.cpp"}},
      {"scanner_window2.glade", {"scanner/sc_panel.cpp", "results/sc_results.cpp", "results/sc_results_stats.cpp"}},
      {"settings_window2.glade", {"settings/settings.cpp", "settings/hq_settings.cpp"}},
  };
  const std::regex lookup("(?:get(?:_widget)?|\\bw)\\(\"([A-Za-z0-9_]+)\"\\)");
  for (const auto& form : forms) {
    const std::set<std::string> ids = widget_ids(stage().datadir() + "/" + form.glade);
    ASSERT_FALSE(ids.empty()) << form.glade;
    for (const char* source : form.sources) {
      const std::string code = read(std::string(RAVLO_SOURCE_DIR "/") + source);
      ASSERT_FALSE(code.empty()) << source;
      for (std::sregex_iterator it(code.begin(), code.end(), lookup), end; it != end; ++it)
        EXPECT_EQ(ids.count((*it)[1].str()), 1u) << source << " looks up " << (*it)[1].str() << " in " << form.glade;
    }
  }
}

// GTK and libglade warnings (a handler name that matches nothing, a bad property) are
// failures here.
std::vector<std::string>& warnings() {
  static std::vector<std::string> w;
  return w;
}

void record_warning(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
  warnings().push_back(std::string(domain != nullptr ? domain : "") + ": " + message);
}

int rows(GtkWidget* view) {
  return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), nullptr);
}

// Start-up adds the components the composition's table lists and announces each as
// its form loads; the composition then builds that page from the same row. A row with
// the wrong file or place would load the wrong form, and a name with no page is
// refused loudly rather than passed over.
TEST(Composition, EveryComponentStartUpLoadsHasItsOnePageBuilder) {
  zu::zu_main_t app;
  zu::panel_parts_t parts(app);
  const std::vector<zu::component_resources_t> listed = parts.components();
  const std::vector<zu::component_resources_t> expected = zu_test::staged_components();
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(listed[i].name, expected[i].name);
    EXPECT_EQ(listed[i].window, expected[i].window);
    EXPECT_EQ(listed[i].embedded, expected[i].embedded);
    EXPECT_EQ(fs::path(listed[i].interface_file).filename(), fs::path(expected[i].interface_file).filename());
    EXPECT_EQ(fs::path(listed[i].interface_file).parent_path(), fs::path(RAVLO_DATADIR));
  }
  std::vector<std::string> names;
  for (const zu::component_resources_t& description : expected) names.push_back(description.name);
  EXPECT_EQ(zu::panel_parts_t::page_names(), names);

  for (const char* name : {"", "journal", "Scanner", "No Such Page"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(parts.component_ready(name), zu::zu_error_t);
  }
  // A known name whose form is not loaded fails as loudly.
  EXPECT_THROW(parts.component_ready("Results"), zu::zu_error_t);
}

class StagedPanel : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    ASSERT_EQ(stage().status, 0);
    fs::create_directories(home_ / ".ravlo/quarantine");
    for (const char* domain : {"libglade", "Gtk", "GLib-GObject"})
      handlers_.emplace_back(
          domain, g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), &record_warning,
                                    nullptr));
  }
  void TearDown() override {
    for (const auto& h : handlers_) g_log_remove_handler(h.first, h.second);
  }

  std::vector<std::pair<const char*, guint>> handlers_;
  zu_test::temp_dir_t home_;
  zu_test::env_guard_t home_guard_{"HOME", home_.path().c_str()};
};

// The panel's own parts on the staged forms, as start-up builds them: the main window
// and its status panel, each component with its page object, the threat pop-up.
TEST_F(StagedPanel, EveryWindowBuildsFromTheStagedFiles) {
  zu::zu_main_t& app = *zu::zu_main();
  const std::string dir = stage().datadir();
  app.use_main_form(dir + "/zu_window.glade");
  std::unique_ptr<zu::zu_conf_t> conf = zu_test::staged_conf(home_.path());
  // Important messages pop up; the sounds table that says so belongs to the settings window.
  conf->notify = true;
  conf->sounds = {"0:1:0:"};
  app.set_conf(std::move(conf));
  app.set_guard_conf(std::unique_ptr<zu::guard_conf_t>(new zu::guard_conf_t(home_ / "no-template.conf")));
  const boost::shared_ptr<zu::panel_parts_t> parts = zu::install_panel_parts(app);
  app.init_form();
  zu::zu_sync_t::prepare();

  for (const auto& description : zu_test::staged_components()) {
    SCOPED_TRACE(description.name);
    ASSERT_NO_THROW(app.add_component(description));
    EXPECT_TRUE(app.component(description.name)->inited());
  }
  // Registered pages are built as their component is loaded.
  EXPECT_NO_THROW(parts->quarantine());
  ASSERT_NO_THROW(zu::zu_panel());
  app.switch_on_main();

  // A found file moved to the quarantine by the file actions: the Results page shows
  // it, and the Quarantine page lists it once shown.
  std::ofstream(home_ / "found.exe") << "payload";
  zu::file_result_t found;
  found.path = home_ / "found.exe";
  found.virus_type = "infected";
  found.infected = true;
  found.program = "ravlo-zu";
  found.event_src = zu::file_result_t::event_src_scanner;
  found.report = found.path + " infected with Test.Virus\n\n";
  parts->actions().move(found);
  EXPECT_EQ(found.action, "moved");
  EXPECT_EQ(rows(app.component("Results")->get_widget("results_treeview")), 1);

  // The page objects behind the main object's parts, built on their forms.
  EXPECT_NO_THROW(app.results().number_of_notifies());
  EXPECT_NO_THROW(app.sc_results().number_of_notifies());
  ASSERT_NE(app.settings(), nullptr);
  EXPECT_NO_THROW(app.settings()->reset());

  // The sounds page's Play button reaches the sound player, here through its command.
  std::ofstream(home_ / "player.sh") << "#!/bin/sh\necho \"$@\" >> '" << home_ / "played.txt"
                                     << "'\n";
  chmod((home_ / "player.sh").c_str(), 0755);
  app.conf()->sound_use_command = true;
  app.conf()->sound_command = home_ / "player.sh";
  zu::component_t& settings_window = *app.component("Settings");
  GtkWidget* sound_file = gtk_bin_get_child(GTK_BIN(settings_window.get_widget("sounds_comboboxentry")));
  gtk_entry_set_text(GTK_ENTRY(sound_file), "/snd/played.wav");
  gtk_button_clicked(GTK_BUTTON(settings_window.get_widget("sounds_button")));
  EXPECT_TRUE(zu_test::wait_for([&] { return zu_test::read_file(home_ / "played.txt") == "/snd/played.wav\n"; }))
      << zu_test::read_file(home_ / "played.txt");
  gtk_widget_show(app.xml()->get("window1"));
  for (const char* page : {"Quarantine", "Scanner Panel", "Results", "Journal", "Settings"}) {
    SCOPED_TRACE(page);
    app.switch_component(page);
    // A window of its own is drawn some moments after it maps.
    zu_test::wait_for([] { return false; }, std::chrono::milliseconds(300));
    zu::component_t* component = app.component(page);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(component->get_main_widget()));
    if (std::string(page) == "Quarantine") {
      EXPECT_EQ(rows(component->get_widget("quarantine_treeview")), 1);
    }
    std::string suffix = std::string(".") + page;
    std::replace(suffix.begin(), suffix.end(), ' ', '_');
    zu_test::screenshot(component->is_built() ? app.xml()->get("window1") : GTK_WIDGET(component->get_window()),
                        suffix);
    if (!component->is_built()) component->hide();
  }
  app.switch_on_main();
  zu_test::pump();
  zu_test::screenshot(app.xml()->get("window1"), ".main");

  // The pop-ups last: they stand above the main window.
  app.journal().write("Zulan", zu::notify::important_message, "staged");
  GtkWidget* journal_popup = app.component("Journal")->get_widget("notify_window");
  EXPECT_TRUE(zu_test::wait_for([&] { return GTK_WIDGET_VISIBLE(journal_popup); }));
  zu_test::screenshot(journal_popup, ".journal_popup");
  gtk_widget_hide(journal_popup);
  std::unique_ptr<zu::zu_notify_t> popup;
  EXPECT_NO_THROW(
      popup.reset(new zu::zu_notify_t("17\\n/home/u/a.exe\\ninfected\\nTest.Virus", dir + "/zu_notify.glade")));
  zu_test::pump();
  popup.reset();
  zu::zu_notify_t::hide(17);
  zu_test::pump();
  for (const std::string& w : warnings()) ADD_FAILURE() << w;
}

}  // namespace
