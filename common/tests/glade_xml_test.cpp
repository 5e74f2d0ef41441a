/*
 * Tests how glade_xml_t reports failed widget lookups and how windows built through xml_form_t
 * behave. A default glade_xml_t has no form, so each get throws zu_error_t whose message names the
 * widget and then the reason. A form built from a glade file answers lookups, and the windows it
 * builds stay with GTK after the form is gone. The parameterised suite opens each listed test
 * window through test_window_t, looks up every listed widget and fails on any GLib warning logged
 * meanwhile.
 */
#include "common/glade_xml.h"
#include "common/tests/gui_fixture.h"
#include "common/tests/widget_form.h"
#include "common/xml_form.h"
#include "common/zu_error.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Gives the message of the zu_error_t that get throws for the name, or "no exception" when the
// lookup succeeds; other exception types reach the test unchanged.
std::string failure_of(const zu::glade_xml_t& xml, const char* name) {
  try {
    xml.get(name);
  } catch (const zu::zu_error_t& e) {
    return e.what();
  }
  return "no exception";
}

TEST(GladeXml, WithoutFormEveryLookupNamesTheWidgetAndTheMissingForm) {
  zu::glade_xml_t const xml;
  // The lookup message is "widget <name> " followed by the reason; get_xml_form alone gives the
  // bare reason.
  EXPECT_EQ(failure_of(xml, "window1"), "widget window1 xml_form is NULL");
  try {
    xml.get_xml_form();
    ADD_FAILURE() << "no exception";
  } catch (const zu::zu_error_t& e) {
    EXPECT_STREQ(e.what(), "xml_form is NULL");
  }
}

// gui_test_t needs a display; without one these tests fail in SetUp rather than being skipped.
class GladeXmlForm : public zu_test::gui_test_t {};

TEST_F(GladeXmlForm, UnknownNameIsReportedWithTheNameTwice) {
  zu::xml_form_t form(zu_test::glade_file("dir_tree.glade"));
  form.init_form();
  // The misspelt name shows twice: once in the prefix and once in the quoted reason that follows
  // it.
  EXPECT_EQ(failure_of(*form.xml(), "tree_veiw"), "widget tree_veiw cannot find widget 'tree_veiw'");
  // The window is owned by GTK, so the test destroys it itself to keep it from outliving the test.
  gtk_widget_destroy(form.xml()->get("tree_window"));
}

TEST_F(GladeXmlForm, FileThatCannotBeLoadedLeavesTheFormEmpty) {
  zu_test::glib_messages_t messages;  // libglade complains about the file itself
  zu::xml_form_t form(zu_test::glade_file("no_such_window.glade"));
  try {
    // When the file yields no form, init_form throws, and later lookups on the form's xml fail
    // just as on a default glade_xml_t.
    form.init_form();
    ADD_FAILURE() << "no exception";
  } catch (const zu::zu_error_t& e) {
    EXPECT_STREQ(e.what(), "xml_form is NULL");
  }
  EXPECT_EQ(failure_of(*form.xml(), "window1"), "widget window1 xml_form is NULL");
}

// A pop-up's form is released with its object; its window, owned by GTK, must stay
// whole and keep its bound handlers until its owner destroys it.
TEST_F(GladeXmlForm, WindowOutlivesItsFormWithItsHandlers) {
  GtkWidget* window = nullptr;
  GtkWidget* check = nullptr;
  GtkWidget* entry = nullptr;
  {
    zu::xml_form_t form(zu_test::glade_file("settings_page.glade"));
    form.init_form();
    // The pointers are taken while the form still exists; after the block closes, only GTK keeps
    // these widgets alive.
    window = form.xml()->get("page_window");
    check = form.xml()->get("enable_check");
    entry = form.xml()->get("name_entry");
  }
  gtk_widget_show(window);
  // Handles the pending map and expose events, so the window is drawn before the clicks.
  zu_test::pump();
  gtk_button_clicked(GTK_BUTTON(check));  // set_sensetive_by_toggled, bound by name
  // Each click flips the entry's sensitivity: the first turns it off and the second turns it back
  // on, which shows the handler outlived the form.
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(entry));
  gtk_button_clicked(GTK_BUTTON(check));
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(entry));
  zu_test::screenshot(window);
  gtk_widget_destroy(window);
}

// Every test window of the toolkit, with the names the tests look up: a renamed widget
// or a handler name that matches no exported function fails here first.
struct window_row {
  const char* file;
  const char* window;
  std::vector<const char*> widgets;
};
// gtest prints a parameter with PrintTo; here only the file name is shown, which keeps failure
// messages short.
void PrintTo(const window_row& row, std::ostream* out) { *out << row.file; }

class EveryWindow : public zu_test::gui_test_t, public ::testing::WithParamInterface<window_row> {};

TEST_P(EveryWindow, BuildsWithItsWidgetsAndHandlers) {
  zu_test::glib_messages_t messages;
  zu_test::test_window_t window(GetParam().file, GetParam().window);
  for (const char* name : GetParam().widgets) {
    SCOPED_TRACE(name);
    // window(name) looks the widget up by name; a throw means the file has no widget of that name.
    EXPECT_NO_THROW(window(name));
  }
  // The streamed front() is evaluated only when the expectation fails, that is, only when the list
  // is not empty.
  EXPECT_TRUE(messages.messages().empty()) << messages.messages().front();
  zu_test::screenshot(window.window());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, EveryWindow,
    ::testing::Values(window_row{"dir_tree.glade", "tree_window", {"tree_view"}},
                      window_row{"journal_view.glade", "journal_window", {"journal_list", "clear_button"}},
                      window_row{
                          "settings_page.glade",
                          "page_window",
                          {"name_entry", "limit_scale", "depth_spin", "enable_check", "action_combo", "apply_button"}},
                      window_row{"stats_stripe.glade", "stats_window", {"checked_stripe", "infected_stripe"}}),
    [](const ::testing::TestParamInfo<window_row>& info) {
      // The test name is the window name with its first underscore removed, so "tree_window"
      // becomes "treewindow" and "stats_window" becomes "statswindow".
      std::string name = info.param.window;
      name.erase(name.find('_'), 1);
      return name;
    });

}  // namespace
