/*
 * Tests combobox_t on the action_combo widget of a loaded settings page: selecting a row by a word
 * and reading the active word back. The cases covered are translated rows, unknown words, rows
 * added behind the wrapper, and the same text appended twice.
 */
#include "common/combobox.h"
#include "common/tests/widget_form.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

class Combobox : public zu_test::window_test_t {
protected:
  // Loads settings_page.glade through the fixture and returns its action_combo widget.
  GtkWidget* combo() { return open("settings_page.glade", "page_window")("action_combo"); }
};

TEST_F(Combobox, WordWhoseTextIsTheWordSelectsAndReadsBack) {
  std::vector<std::string> const texts = {"Report", "Cure", "Move", "Delete"};
  // The iterator range fills the rows in order, so "Cure" is row 1.
  auto box = zu::combobox_t::create(combo(), texts.begin(), texts.end());
  box->set_active("Cure");
  EXPECT_EQ(gtk_combo_box_get_active(box->get_cb()), 1);
  EXPECT_EQ(box->get_active(), "Cure");
  EXPECT_EQ(box->get_values(), texts);
}

// The display texts differ from the words the settings store: the table maps "report"
// to "ignored", "cure" to "cured", "quarantine" to "moved" and "remove" to "removed".
TEST_F(Combobox, TranslatedRowsAreChosenAndReadByTheirWords) {
  auto box = zu::combobox_t::create(combo());
  for (const char* text : {"ignored", "cured", "moved", "removed"}) box->append(text);
  struct {
    const char* word;
    int row;
    const char* read;  // the first word, byte-wise, that shows the row's text
  } const cases[] = {{"cure", 1, "cure"}, {"quarantine", 2, "moved"}, {"remove", 3, "remove"}, {"report", 0, "ignore"}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.word);
    // The selection goes through the word's mapped text; reading back does not always give the
    // word that was set, since "report" reads as "ignore".
    box->set_active(c.word);
    EXPECT_EQ(gtk_combo_box_get_active(box->get_cb()), c.row);
    EXPECT_EQ(box->get_active(), c.read);
  }
}

TEST_F(Combobox, UnknownWordKeepsTheSelection) {
  auto box = zu::combobox_t::create(combo());
  box->append("Cure");
  box->append("Delete");
  box->set_active("Delete");
  // A word that matches no row leaves row 1 selected.
  box->set_active("Format disk");
  EXPECT_EQ(gtk_combo_box_get_active(box->get_cb()), 1);
}

TEST_F(Combobox, NoSelectionOrARowNotAppendedHereReadsEmpty) {
  GtkWidget* widget = combo();
  auto box = zu::combobox_t::create(widget);
  box->append("Cure");
  EXPECT_EQ(box->get_active(), "");
  // gtk_combo_box_append_text adds a row the wrapper does not know, so selecting it reads as
  // empty, just as no selection did above.
  gtk_combo_box_append_text(GTK_COMBO_BOX(widget), "added behind the wrapper");
  gtk_combo_box_set_active(GTK_COMBO_BOX(widget), 1);
  EXPECT_EQ(box->get_active(), "");
}

TEST_F(Combobox, SameTextTwiceSelectsTheFirst) {
  auto box = zu::combobox_t::create(combo());
  for (const char* text : {"Report", "Cure", "Cure"}) box->append(text);
  box->set_active("Cure");
  // The first of the two "Cure" rows, row 1, is chosen.
  EXPECT_EQ(gtk_combo_box_get_active(box->get_cb()), 1);
}

}  // namespace
