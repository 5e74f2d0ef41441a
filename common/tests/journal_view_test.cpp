/*
 * Tests journal_view_t on the tree view of journal_view.glade: its columns, how appended rows are
 * translated and stamped, the text report, sorting, and clearing. The fixture opens the window for
 * each test through window_test_t and keeps the list. row reads back every column of a top-level
 * row as text, giving an empty vector when the row is absent, so a size assertion fails cleanly.
 */
#include "common/glib_ptr.h"
#include "common/journal_view.h"
#include "common/tests/widget_form.h"
#include "common/tree_cell.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <regex>
#include <string>
#include <vector>

namespace {

class JournalView : public zu_test::window_test_t {
protected:
  void SetUp() override {
    window_test_t::SetUp();
    // open gives an object that is called with a widget name to look the widget up; the list is
    // kept as a tree view.
    list_ = GTK_TREE_VIEW(open("journal_view.glade", "journal_window")("journal_list"));
  }
  std::vector<std::string> row(zu::journal_view_t& view, int n) {
    GtkTreeModel* model = GTK_TREE_MODEL(view.get_store());
    GtkTreeIter it;
    std::vector<std::string> cells;
    if (!gtk_tree_model_iter_nth_child(model, &it, nullptr, n)) return cells;
    // Reads every model column up to column_count as text, in column order.
    for (int c = 0; c < zu::journal_view_t::column_count; ++c) cells.push_back(zu::tree_cell_text(model, &it, c));
    return cells;
  }
  GtkTreeView* list_ = nullptr;
};

TEST_F(JournalView, NewViewHasTheFourColumnsAndNoRows) {
  zu::journal_view_t view(list_);
  std::vector<std::string> titles;
  const zu::glist_ptr columns(gtk_tree_view_get_columns(list_));
  for (GList* c = columns.get(); c != nullptr; c = c->next)
    titles.push_back(gtk_tree_view_column_get_title(GTK_TREE_VIEW_COLUMN(c->data)));
  EXPECT_EQ(titles, (std::vector<std::string>{"Time", "Component", "Level", "Message"}));
  EXPECT_EQ(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(view.get_store()), nullptr), 0);
  // Typing in the list searches the message column.
  EXPECT_EQ(gtk_tree_view_get_search_column(list_), int(zu::journal_view_t::message_column));
  EXPECT_EQ(view.get_report(), "");
}

TEST_F(JournalView, RowTranslatesComponentAndLevelAndStampsTheLocalTime) {
  zu::journal_view_t view(list_);
  // "quiet" and "errors" are table words whose display texts differ from the words;
  // "cure" in the message must stay as it is.
  view.append("quiet", "errors", "cure");
  std::vector<std::string> const cells = row(view, 0);
  ASSERT_EQ(cells.size(), 4u);
  // The stamp has the form YYYY-MM-DD HH:MM:SS, which is 19 bytes.
  EXPECT_TRUE(std::regex_match(cells[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << cells[0];
  EXPECT_EQ(cells[1], "Quiet");
  EXPECT_EQ(cells[2], "Errors");
  EXPECT_EQ(cells[3], "cure");
}

TEST_F(JournalView, ReportPadsFieldsAndNeverCutsThem) {
  zu::journal_view_t view(list_);
  view.append("Scanner", "info", "scan started");
  view.append("A component of 25 bytes.", "info", "long");
  std::string const time = row(view, 0)[0];
  // The stamp has 19 bytes: one blank pads it to 20.
  std::string const expected = " " + time + " " + std::string(13, ' ') + "Scanner" + " " + std::string(6, ' ') +
                               "Info" + " scan started\n" + " " + row(view, 1)[0] + " A component of 25 bytes." + " " +
                               std::string(6, ' ') + "Info long\n";
  // Each field is right-aligned and followed by one blank: the time in 20 columns, the component
  // in 20 (13 blanks plus "Scanner") and the level in 10 (6 blanks plus "Info"). The 25-byte
  // component is written in full and is not cut.
  EXPECT_EQ(view.get_report(), expected);
}

TEST_F(JournalView, SortedListTakesNewRowsInTheirPlaceAndTheReportFollows) {
  zu::journal_view_t view(list_);
  view.append("Scanner", "info", "b second");
  view.append("Scanner", "info", "c third");
  // A click on the Message header, as the user sorts.
  GtkTreeViewColumn* message = gtk_tree_view_get_column(list_, zu::journal_view_t::message_column);
  // Emitting "clicked" on the Message column header sorts the list by message, as a click on the
  // header would.
  g_signal_emit_by_name(message, "clicked");
  zu_test::pump();
  view.append("Scanner", "info", "a first");
  zu_test::pump();
  // A row appended after sorting lands in its sorted place, here at the top, and the report lists
  // the rows in that same order.
  EXPECT_EQ(row(view, 0)[3], "a first");
  std::string const report = view.get_report();
  EXPECT_LT(report.find("a first"), report.find("b second"));
  EXPECT_LT(report.find("b second"), report.find("c third"));
}

TEST_F(JournalView, ClearThenAppendStartsANewListWithTheSameColumns) {
  zu::journal_view_t view(list_);
  view.append("Scanner", "info", "old");
  view.clear();
  EXPECT_EQ(view.get_report(), "");
  // After clear, the test calls init_tree before appending again; the list still has four columns,
  // not a duplicate set.
  view.init_tree();
  view.append("Updater", "info", "new");
  EXPECT_EQ(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(view.get_store()), nullptr), 1);
  const zu::glist_ptr columns(gtk_tree_view_get_columns(list_));
  EXPECT_EQ(g_list_length(columns.get()), 4u);
}

}  // namespace
