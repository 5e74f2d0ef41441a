/*
 * Drives journal_t on the real form. Tests write from other threads or call show on the GTK
 * thread, then read the common_log model back as "component|level|message" strings and check the
 * pop-up, sounds and status lines through the fixture's recorder. Because write only queues the
 * entry, most checks first wait until the expected row count appears. Export and Clear are pressed
 * through click: the file chooser is answered by a when_shown callback, and any replace question
 * by a timeout that polls the top-level windows while the button's handler is still running.
 */
#include "journal/main_journal.h"

#include "common/glib_ptr.h"
#include "common/tree_cell.h"
#include "common/zu_translate.h"
#include "journal/tests/journal_fixture.h"
#include "test_support/temp_dir.h"
#include "zulan/zu_globals.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using zu::journal_t;
using zu_test::pump;
using zu_test::wait_for;
using zu_test::when_shown;
namespace notify = zu::notify;

class Journal : public zu_test::journal_gui_test_t {
protected:
  // Shows the main window and runs pending events so the page is on screen before any journal is
  // built on it.
  void SetUp() override {
    journal_gui_test_t::SetUp();
    gtk_widget_show(w("window1"));
    pump();
  }

  // The list's rows, each "component|level|message".
  std::vector<std::string> rows() const {
    std::vector<std::string> result;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(w("common_log")));
    GtkTreeIter iter;
    // Columns 1, 2 and 3 give component, level and message; column 0 is not read.
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter))
      result.push_back(zu::tree_cell_text(model, &iter, 1) + "|" + zu::tree_cell_text(model, &iter, 2) + "|" +
                       zu::tree_cell_text(model, &iter, 3));
    return result;
  }

  // A level word ("info", "warning", "error") as rows show it: translated.
  static std::string level(const char* word = "info") { return zu::tr()->tr(word); }

  // Exact equality, so a surplus row fails the wait just as a missing one does; false when
  // wait_for gives up.
  bool wait_rows(std::size_t n) {
    return wait_for([&] { return rows().size() == n; });
  }

  // Answers the save chooser with `path` (or cancels with an empty path), then the
  // replace question, when one comes, with `replace`.
  void answer_export(const std::string& path, gint replace = GTK_RESPONSE_OK) {
    when_shown([](GtkWidget* x) { return GTK_IS_FILE_CHOOSER_DIALOG(x); },
               [path](GtkWidget* dialog) {
                 if (path.empty()) {
                   gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                   return;
                 }
                 GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
                 gtk_file_chooser_set_current_folder(chooser, zu::gchar_ptr(g_path_get_dirname(path.c_str())).get());
                 gtk_file_chooser_set_current_name(chooser, zu::gchar_ptr(g_path_get_basename(path.c_str())).get());
                 // The chooser takes folder and name separately, so this waits until it reports
                 // the full path; accepting earlier could save under a stale name.
                 wait_for([&] { return zu_test::chosen_file(chooser) == path; });
                 gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
               });
    replace_answer = replace;
  }

  // Answers every replace question while the button's handler runs.
  static gboolean answer_questions(gpointer data) {
    auto* self = static_cast<Journal*>(data);
    const zu::glist_ptr windows(gtk_window_list_toplevels());
    for (GList* x = windows.get(); x != nullptr; x = x->next) {
      GtkWidget* dialog = GTK_WIDGET(x->data);
      // The mapped check skips message dialogs that exist but are not on screen.
      if (GTK_IS_MESSAGE_DIALOG(dialog) && GTK_WIDGET_MAPPED(dialog)) {
        ++self->questions;
        zu_test::screenshot(dialog, "-question");
        gtk_dialog_response(GTK_DIALOG(dialog), self->replace_answer);
        break;
      }
    }
    return TRUE;
  }

  // gtk_button_clicked does not return until the handler ends, so only a main-loop source can
  // answer a dialog the handler waits on; the watcher fires from inside whatever loop the handler
  // runs.
  void click(const char* button) {
    questions = 0;
    guint const watcher = g_timeout_add(10, &Journal::answer_questions, this);
    gtk_button_clicked(GTK_BUTTON(w(button)));
    // Removed once the handler has returned, so no later dialog is answered by accident; pump then
    // delivers entries the handler wrote, such as an export error.
    g_source_remove(watcher);
    pump();
  }

  int questions = 0;
  gint replace_answer = GTK_RESPONSE_OK;
};

// Each thread has ended before the next starts, so the order of writes is fixed; rows and sounds
// must keep it, and the errors kind shows the error level.
TEST_F(Journal, WritesFromOtherThreadsArriveInQueueOrder) {
  journal_t journal(xml(), peers());
  std::thread([&] { journal.write("Scanner", notify::info, "first"); }).join();
  std::thread([&] { journal.write("Quarantine", notify::errors, "second"); }).join();
  ASSERT_TRUE(wait_rows(2));
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"Scanner|" + level() + "|first", "Quarantine|" + level("error") + "|second"}));
  EXPECT_EQ(sounds, (std::vector<int>{notify::info, notify::errors}));
  zu_test::screenshot(w("window1"), "-list");
}

// No pump runs between write and the check, so the list must still be empty on the GTK thread.
TEST_F(Journal, WriteReturnsBeforeTheEntryIsShown) {
  journal_t journal(xml(), peers());
  journal.write("Scanner", notify::info, "later");
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(wait_rows(1));
}

// Leading and trailing spaces and newlines are dropped everywhere; the status line joins source
// and text as "source: text".
TEST_F(Journal, TextIsTrimmedInRowPopUpAndStatusLine) {
  journal_t journal(xml(), peers());
  journal.write("Scanner", notify::threats_detected, " \n found EICAR \n ");
  ASSERT_TRUE(wait_rows(1));
  EXPECT_EQ(rows()[0], "Scanner|" + level("warning") + "|found EICAR");
  EXPECT_EQ(popup_text(), "found EICAR");
  EXPECT_EQ(status, (std::vector<std::string>{"Scanner: found EICAR"}));
}

// A forwarded text that is not UTF-8 (a Latin-1 name, a stray byte, a NUL) reaches the
// row, the pop-up and the status line with replacement characters; the pop-up stayed empty.
TEST_F(Journal, InvalidUtf8IsShownWithReplacementCharacters) {
  journal_t journal(xml(), peers());
  // The length 10 keeps the embedded NUL. Expected: the bad byte after "caf", the stray byte and
  // the NUL each become one replacement character, and so does the bad byte in the source.
  journal.write(std::string("Guard\xff"), notify::important_message, std::string("caf\xe9 \x80\0end", 10));
  ASSERT_TRUE(wait_rows(1));
  std::string const fffd = "\xef\xbf\xbd";
  std::string const text = "caf" + fffd + " " + fffd + fffd + "end";
  EXPECT_EQ(rows()[0], "Guard" + fffd + "|" + level("warning") + "|" + text);
  EXPECT_EQ(popup_text(), text);
  EXPECT_EQ(status, (std::vector<std::string>{"Guard" + fffd + ": " + text}));
  // Lets the pop-up draw before it is captured.
  pump();
  zu_test::screenshot(w("notify_window"), "-popup");
}

// A forwarded message of one unbroken run too wide for any window keeps its whole text
// in the list, and the shown page and pop-up stay on the screen (the panel died of an X
// error).
TEST_F(Journal, LongRunStaysWholeInTheListAndInsideTheScreen) {
  // 7000 characters with no break; the row must keep them all while both windows stay visible and
  // no wider than the screen.
  journal_t journal(xml(), peers());
  std::string const text(7000, 'x');
  journal.write("Guard", notify::important_message, text);
  ASSERT_TRUE(wait_rows(1));
  pump();
  EXPECT_EQ(rows()[0], "Guard|" + level("warning") + "|" + text);
  GdkScreen* screen = gtk_window_get_screen(GTK_WINDOW(w("notify_window")));
  for (char const* name : {"window1", "notify_window"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(w(name)));
    EXPECT_LE(w(name)->allocation.width, gdk_screen_get_width(screen));
  }
  zu_test::screenshot(w("notify_window"), "-popup");
}

TEST_F(Journal, PopUpNeedsTheSettingAndTheKindsShowFlag) {
  struct row {
    char const* name;
    bool notify;
    bool show;
    bool popup;
  } const rows_[] = {
      {"both on", true, true, true},
      {"Notify off", false, true, false},
      {"kind not shown", true, false, false},
  };
  // Every pass hides the pop-up first so visibility reflects only this write, and builds a fresh
  // journal in the inner scope with the new answers; wait_rows(1) in each pass means rows of the
  // previous pass's journal must not remain.
  for (auto const& r : rows_) {
    SCOPED_TRACE(r.name);
    notify_on = r.notify;
    show_flag = r.show;
    sounds.clear();
    status.clear();
    gtk_widget_hide(w("notify_window"));
    {
      journal_t journal(xml(), peers());
      journal.write("Zulan", notify::errors, std::string("entry ") + r.name);
      ASSERT_TRUE(wait_rows(1));
      EXPECT_EQ(popup_visible(), r.popup);
      // The sound and the status line do not depend on the pop-up.
      EXPECT_EQ(sounds, (std::vector<int>{notify::errors}));
      EXPECT_EQ(status.size(), 1u);
    }
  }
}

TEST_F(Journal, KindsGiveTheirPopUpLook) {
  journal_t journal(xml(), peers());
  // Walks every kind below number_of_the_sounds; kinds 1, 5 and 7 expect the Information look,
  // every other the Warning look, compared as untranslated English.
  for (int kind = 0; kind < notify::number_of_the_sounds; ++kind) {
    SCOPED_TRACE(kind);
    journal.write("Scanner", static_cast<notify::notify_id>(kind), "kind " + std::to_string(kind));
    ASSERT_TRUE(wait_rows(static_cast<std::size_t>(kind) + 1));
    bool const information = kind == 1 || kind == 5 || kind == 7;
    EXPECT_EQ(label_text("notify_type_label"), information ? "Information" : "Warning");
  }
}

TEST_F(Journal, ExportWritesTheListAsText) {
  zu_test::temp_dir_t dir;
  journal_t journal(xml(), peers());
  journal.write("Scanner", notify::info, "one");
  journal.write("Quarantine", notify::info, "two");
  ASSERT_TRUE(wait_rows(2));
  // A new file in an empty folder, so no replace question is expected.
  answer_export(dir / "journal.txt");
  click("export_button");
  std::string const text = zu_test::read_file(dir / "journal.txt");
  EXPECT_EQ(questions, 0);
  // Time, component and level right-aligned in 20, 20 and 10 characters.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  // Worked layout for the first row: index 20 is the separator after the 20-character time, then
  // 13 padding spaces and "Scanner" (7) fill the 20-character component field, then one more
  // separator, 22 characters in all; "Quarantine" (10) needs 10 padding spaces after its
  // separator.
  EXPECT_EQ(text.substr(20, 22), "              Scanner ");
  EXPECT_NE(text.find(std::string(10 - level().size(), ' ') + level() + " one\n"), std::string::npos) << text;
  EXPECT_NE(text.find("           Quarantine " + std::string(10 - level().size(), ' ') + level() + " two\n"),
            std::string::npos)
      << text;
}

// An error labelled information is a wrong report: the Level a row shows, and the export
// writes, follows the kind, the way the pop-up's look does.
TEST_F(Journal, KindsGiveTheirLevelInTheListAndTheExport) {
  struct row {
    notify::notify_id kind;
    const char* level;
  } const rows_[] = {
      {notify::important_message, "Warning"},
      {notify::scanning_finished, "Info"},
      {notify::threats_detected, "Warning"},
      {notify::check_failed, "Warning"},
      {notify::update_required, "Warning"},
      {notify::program_launched, "Info"},
      {notify::errors, "Error"},
      {notify::info, "Info"},
  };
  zu_test::temp_dir_t dir;
  journal_t journal(xml(), peers());
  // All kinds are written before waiting, so row i is the entry of table row i; the table's level
  // words are compared as they stand against both the list and the export.
  for (auto const& r : rows_) journal.write("Scanner", r.kind, "kind " + std::to_string(r.kind));
  ASSERT_TRUE(wait_rows(std::size(rows_)));
  answer_export(dir / "journal.txt");
  click("export_button");
  std::string const text = zu_test::read_file(dir / "journal.txt");
  for (std::size_t i = 0; i < std::size(rows_); ++i) {
    SCOPED_TRACE(rows_[i].level + std::string(" for kind ") + std::to_string(rows_[i].kind));
    std::string const message = "kind " + std::to_string(rows_[i].kind);
    EXPECT_EQ(rows()[i], std::string("Scanner|") + rows_[i].level + "|" + message);
    // The export keeps its layout: the level right-aligned in ten characters.
    std::string const level = rows_[i].level;
    EXPECT_NE(text.find(" Scanner " + std::string(10 - level.size(), ' ') + level + " " + message + "\n"),
              std::string::npos)
        << text;
  }
}

TEST_F(Journal, ExportOverAFileAsksFirst) {
  zu_test::temp_dir_t dir;
  // old.txt holds "keep", empty.txt has zero bytes, and link.txt points at old.txt.
  std::ofstream(dir / "old.txt") << "keep";
  std::ofstream(dir / "empty.txt");
  ASSERT_EQ(::symlink((dir / "old.txt").c_str(), (dir / "link.txt").c_str()), 0);
  journal_t journal(xml(), peers());
  journal.write("Scanner", notify::info, "new");
  ASSERT_TRUE(wait_rows(1));
  struct row {
    char const* name;
    char const* file;
    gint answer;
    int questions;
    bool replaced;
  } const rows_[] = {
      {"cancel keeps the file", "old.txt", GTK_RESPONSE_CANCEL, 1, false},
      {"a link to a file is asked about too", "link.txt", GTK_RESPONSE_CANCEL, 1, false},
      {"an empty file is not asked about", "empty.txt", GTK_RESPONSE_CANCEL, 0, true},
      {"OK replaces", "old.txt", GTK_RESPONSE_OK, 1, true},
  };
  // Passes run in order on the same journal and files, so the OK pass comes last; the earlier
  // passes must still find "keep". For empty.txt no question comes, so its answer goes unused and
  // the file is replaced.
  for (auto const& r : rows_) {
    SCOPED_TRACE(r.name);
    answer_export(dir / r.file, r.answer);
    click("export_button");
    EXPECT_EQ(questions, r.questions);
    std::string const text = zu_test::read_file(dir / r.file);
    // "new" marks a replaced file; an unreplaced one must be byte for byte "keep", also when read
    // through the link.
    EXPECT_EQ(text.find("new") != std::string::npos, r.replaced) << text;
    if (!r.replaced) {
      EXPECT_EQ(text, "keep");
    }
  }
}

TEST_F(Journal, ExportOfAnEmptyJournalMakesAnEmptyFile) {
  zu_test::temp_dir_t dir;
  journal_t journal(xml(), peers());
  answer_export(dir / "empty.txt");
  click("export_button");
  // stat must succeed, so the file is created even with no rows to write.
  struct stat info {};
  ASSERT_EQ(::stat((dir / "empty.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
}

TEST_F(Journal, ExportToAnUnwritablePathBecomesAnErrorEntry) {
  // /proc takes no new files, whoever runs the test; the chooser still accepts a new
  // name in an existing folder there.
  journal_t journal(xml(), peers());
  answer_export("/proc/zu_journal_export.txt");
  click("export_button");
  // The failure comes back as the journal's own entry: source "Journal", error level, a fixed
  // head, then a non-empty reason.
  ASSERT_TRUE(wait_rows(1));
  std::string const head = "Journal|" + level("error") + "|cannot export Journal to file - ";
  EXPECT_EQ(rows()[0].substr(0, head.size()), head);
  EXPECT_GT(rows()[0].size(), head.size());
}

TEST_F(Journal, ClearEmptiesTheListAndLaterExportsHoldOnlyNewRows) {
  zu_test::temp_dir_t dir;
  journal_t journal(xml(), peers());
  journal.write("Scanner", notify::info, "before");
  ASSERT_TRUE(wait_rows(1));
  click("clear_button");
  // click has already pumped, so the list must be empty at once.
  EXPECT_TRUE(rows().empty());
  journal.write("Scanner", notify::info, "after");
  ASSERT_TRUE(wait_rows(1));
  answer_export(dir / "j.txt");
  click("export_button");
  std::string const text = zu_test::read_file(dir / "j.txt");
  EXPECT_EQ(text.find("before"), std::string::npos);
  EXPECT_NE(text.find("after"), std::string::npos);
}

}  // namespace

namespace {

// The panel core writes through its own interface; the entry keeps its kind's level,
// sound and pop-up look.
TEST_F(Journal, CoreInterfaceWritesWithTheKind) {
  journal_t journal(xml(), peers());
  // A call through the base reference reaches the same override as a direct call.
  zu::journal_if& core_side = journal;
  core_side.write("Marlix", zu::notify::important_message, "guard started");
  ASSERT_TRUE(wait_rows(1));
  EXPECT_EQ(rows()[0], "Marlix|" + level("warning") + "|guard started");
  EXPECT_EQ(sounds, (std::vector<int>{notify::important_message}));
  EXPECT_EQ(label_text("notify_type_label"), "Warning");
}

// An entry that has already crossed to the GTK thread is shown at once: it is not handed
// over a second time.
TEST_F(Journal, ShowOnTheGtkThreadNeedsNoSecondHandOver) {
  journal_t journal(xml(), peers());
  // No pump or wait follows show, so the row, sound and level must all be there on return.
  journal.show("Marlix", zu::notify::important_message, "guard started");
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0], "Marlix|" + level("warning") + "|guard started");
  EXPECT_EQ(sounds, (std::vector<int>{notify::important_message}));
}

}  // namespace
