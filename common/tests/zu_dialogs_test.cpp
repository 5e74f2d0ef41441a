/*
 * Runs the modal dialogs of zu_utils under the GUI fixture. Each test registers when_shown
 * handlers before the call that opens a dialog. Those handlers read the dialog's text or title,
 * take a screenshot, and answer it with a button, Enter or a window close. The file also checks
 * text_view_set_text and gtk_tree_iter_cmp on plain widgets.
 */
#include "common/zu_dialogs.h"
#include "common/glib_ptr.h"
#include "common/tests/gui_fixture.h"

#include <gtk/gtk.h>

#include <string>

namespace {

using zu_test::when_shown;

class ZuDialogs : public zu_test::gui_test_t {};

enum answer_t { press_ok, press_cancel, close_it };

const char* answer_name(answer_t a) { return a == press_ok ? "OK" : a == press_cancel ? "Cancel" : "close"; }

bool is_dialog(GtkWidget* w) { return GTK_IS_DIALOG(w); }

std::string title_of(GtkWidget* w) {
  const gchar* title = gtk_window_get_title(GTK_WINDOW(w));
  // gtk_window_get_title returns NULL for a window without a title, and std::string cannot be
  // built from that.
  return title != nullptr ? title : "";
}

std::string text_of(GtkWidget* dialog) { return zu_test::dialog_text(dialog); }

// Answers the next dialog as a user would.
void answer_with(answer_t a, const std::string& shot) {
  when_shown(is_dialog, [a, shot](GtkWidget* dialog) {
    zu_test::screenshot(dialog, shot);
    // close_it shuts the window instead of pressing a response button.
    if (a == close_it)
      zu_test::close_window(dialog);
    else
      gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(
          GTK_DIALOG(dialog), a == press_ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL)));
  });
}

struct answer_row {
  answer_t answer;
  bool default_answer;
  bool expected;
};
// OK gives true and Cancel gives false whatever the default; closing the window gives the default
// answer.
answer_row const answer_rows[] = {
    {press_ok, false, true},  {press_cancel, true, false}, {close_it, true, true},
    {close_it, false, false}, {press_ok, true, true},      {press_cancel, false, false},
};

TEST_F(ZuDialogs, AskDialogAnswers) {
  for (auto const& r : answer_rows) {
    SCOPED_TRACE(std::string(answer_name(r.answer)) + (r.default_answer ? " default yes" : " default no"));
    std::string shown;
    // The reader is registered before the answerer, and both must be in place before ask_dialog
    // opens the dialog.
    when_shown(is_dialog, [&](GtkWidget* dialog) { shown = text_of(dialog); });
    answer_with(r.answer, "-ask");
    EXPECT_EQ(zu_utils::ask_dialog("Start a new scan?", r.default_answer, nullptr), r.expected);
    EXPECT_EQ(shown, "Start a new scan?");
  }
}

TEST_F(ZuDialogs, AskDialogExtAnswersAndShowsDetails) {
  for (auto const& r : answer_rows) {
    SCOPED_TRACE(std::string(answer_name(r.answer)) + (r.default_answer ? " default yes" : " default no"));
    std::string title;
    bool scrolls = false;
    when_shown(is_dialog, [&](GtkWidget* dialog) {
      // ask_dialog_ext shows the question as the window title and the details in a scrolled
      // window.
      title = title_of(dialog);
      scrolls = zu_test::find_child(dialog, GTK_TYPE_SCROLLED_WINDOW) != nullptr;
    });
    answer_with(r.answer, "-ext");
    EXPECT_EQ(zu_utils::ask_dialog_ext("Remove 2 files?", "/home/a/x\n/home/a/y", r.default_answer, nullptr),
              r.expected);
    EXPECT_EQ(title, "Remove 2 files?");
    EXPECT_TRUE(scrolls);
  }
}

TEST_F(ZuDialogs, MessagesAreShownLiterally) {
  // The text holds printf conversions, %n among them, so the dialogs must show it as plain text
  // and never use it as a format.
  std::string const text = "100%s done, %d%% of %n files";
  std::string shown;
  std::string title;
  when_shown(is_dialog, [&](GtkWidget* dialog) {
    shown = text_of(dialog);
    title = title_of(dialog);
    zu_test::screenshot(dialog);
    // show_warning's dialog is answered with its Close response.
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE)));
  });
  zu_utils::show_warning(text);
  EXPECT_EQ(shown, text);
  EXPECT_EQ(title, "Ravlo Zulan for Linux");

  answer_with(press_ok, "-ask");
  when_shown(is_dialog, [&](GtkWidget* dialog) { shown = text_of(dialog); });
  zu_utils::ask_dialog(text, false, nullptr);
  EXPECT_EQ(shown, text);
}

TEST_F(ZuDialogs, StringDialog) {
  // Cancel and close both yield an empty string. With hide set, the entry masks its text, but the
  // typed text is still returned. The entry starts with the given "old" in every row.
  struct row {
    const char* name;
    answer_t answer;  // press_ok here means Enter in the entry
    bool hide;
    const char* expected;
  } const rows[] = {
      {"EnterAccepts", press_ok, false, "my mode"},
      {"CancelGivesEmpty", press_cancel, false, ""},
      {"CloseGivesEmpty", close_it, false, ""},
      {"HiddenGivesRealText", press_ok, true, "my mode"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    bool visible = true;
    std::string initial;
    when_shown(is_dialog, [&](GtkWidget* dialog) {
      GtkWidget* entry = zu_test::find_child(dialog, GTK_TYPE_ENTRY);
      ASSERT_NE(entry, nullptr);
      visible = gtk_entry_get_visibility(GTK_ENTRY(entry));
      initial = gtk_entry_get_text(GTK_ENTRY(entry));
      gtk_entry_set_text(GTK_ENTRY(entry), "my mode");
      zu_test::screenshot(dialog, std::string("-") + r.name);
      // Activating the entry stands for pressing Enter in it, which must accept the dialog.
      if (r.answer == press_ok)
        gtk_widget_activate(entry);
      else if (r.answer == press_cancel)
        gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)));
      else
        zu_test::close_window(dialog);
    });
    EXPECT_EQ(zu_utils::string_dialog(nullptr, "Mode name", "old", r.hide), r.expected);
    EXPECT_EQ(initial, "old");
    EXPECT_EQ(visible, !r.hide);
  }
}

TEST_F(ZuDialogs, TextViewGetsWholeText) {
  const zu::gobject_ptr<GtkWidget> view = zu_test::sunk(gtk_text_view_new());
  // The second call must replace the first text, not append to it.
  zu_utils::text_view_set_text(GTK_TEXT_VIEW(view.get()), "first");
  zu_utils::text_view_set_text(GTK_TEXT_VIEW(view.get()), "second\nline");
  EXPECT_EQ(zu_test::view_text(GTK_TEXT_VIEW(view.get())), "second\nline");
}

TEST_F(ZuDialogs, TreeIterCmpComparesPathText) {
  const zu::gobject_ptr<GtkTreeStore> store(gtk_tree_store_new(1, G_TYPE_INT));
  GtkTreeIter parent, child, row2, row10;
  gtk_tree_store_append(store.get(), &parent, nullptr);
  // Appends eleven children under the parent, so their paths run from 0:0 to 0:10.
  for (int i = 0; i <= 10; ++i) {
    gtk_tree_store_append(store.get(), &child, &parent);
    if (i == 2) row2 = child;
    if (i == 10) row10 = child;
  }
  GtkTreeModel* model = GTK_TREE_MODEL(store.get());
  EXPECT_LT(zu_utils::gtk_tree_iter_cmp(&row10, &row2, model), 0);  // "0:10" < "0:2"
  EXPECT_GT(zu_utils::gtk_tree_iter_cmp(&row2, &row10, model), 0);
  EXPECT_EQ(zu_utils::gtk_tree_iter_cmp(&row2, &row2, model), 0);
  // The parent's path "0" is a prefix of "0:2" and so sorts first.
  EXPECT_LT(zu_utils::gtk_tree_iter_cmp(&parent, &row2, model), 0);
}

}  // namespace
