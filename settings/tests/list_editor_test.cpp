/*
 * Exercises zu::list_editor_t, an editable list of paths shown in a GtkTreeView. The fixture
 * builds a shown window around a fresh view and counts every changed_signal emission in `changes`.
 * It also replaces the peers' chooser with a lambda that logs each request as "initial|kind" in
 * `asked` and returns `answer`. Each test drives the editor through set_list, remove, add, choose,
 * the cell renderer's "edited" signal, dropped URIs or raw key and button events. It then checks
 * get_list, the selected rows and how many changes were emitted.
 */
#include "settings/list_editor.h"

#include "common/tests/gui_fixture.h"
#include "scanner/tests/drop_uris.h"
#include "settings/tests/fake_settings_peers.h"

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace {

using paths_t = std::vector<std::string>;

class ListEditor : public zu_test::gui_test_t {
protected:
  // The window is shown before the editor is built, so the view is realized and has the bin window
  // that the button-release test needs.
  void SetUp() override {
    gui_test_t::SetUp();
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view = GTK_TREE_VIEW(gtk_tree_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    editor.reset(new zu::list_editor_t(view, peers));
    editor->changed_signal.connect([this] { ++changes; });
    // An empty `answer` acts as a cancelled dialog: the lambda hands back the initial path
    // unchanged. For example, add on an empty list is logged as "|2".
    peers->chooser = [this](const std::string& initial, int kind) {
      asked.push_back(initial + "|" + std::to_string(kind));
      return answer.empty() ? initial : answer;
    };
  }
  // The editor is dropped before the window is destroyed, so it never outlives the view it was
  // built on.
  void TearDown() override {
    gui_test_t::TearDown();
    editor.reset();
    gtk_widget_destroy(window);
  }
  boost::shared_ptr<settings_test::fake_settings_peers_t> peers{new settings_test::fake_settings_peers_t};
  // The row numbers that are selected.
  std::vector<int> selected() const {
    std::vector<int> rows;
    const zu::selected_rows_ptr paths = zu::selected_rows(view);
    for (GList* p = paths.get(); p != nullptr; p = p->next)
      rows.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(p->data))[0]);
    return rows;
  }
  // Clears the selection first, so an empty list leaves nothing selected.
  void select_only(std::initializer_list<int> rows) {
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view));
    for (int row : rows) zu_test::select_row(view, row);
  }
  GtkCellRenderer* renderer() const { return zu_test::first_cell(gtk_tree_view_get_column(view, 0)); }

  GtkWidget* window = nullptr;
  GtkTreeView* view = nullptr;
  std::unique_ptr<zu::list_editor_t> editor;
  int changes = 0;
  std::vector<std::string> asked;
  std::string answer;
};

// set_list drops the empty path and leaves the last row selected, here row 1 of two. It emits no
// change.
TEST_F(ListEditor, SetListSkipsEmptyPathsQuietly) {
  editor->set_list({"/a", "", "/c"});
  EXPECT_EQ((paths_t{"/a", "/c"}), editor->get_list());
  EXPECT_EQ(std::vector<int>{1}, selected());
  EXPECT_EQ(0, changes);
}

// Removing row 0 selects the new row 0. Removing the last row of two selects the row above it.
// Each remove counts one change.
TEST_F(ListEditor, RemovingSelectsTheNeighbour) {
  editor->set_list({"/a", "/b", "/c"});
  select_only({0});
  editor->remove();
  EXPECT_EQ((paths_t{"/b", "/c"}), editor->get_list());
  EXPECT_EQ(std::vector<int>{0}, selected());
  select_only({1});
  editor->remove();
  EXPECT_EQ(paths_t{"/b"}, editor->get_list());
  EXPECT_EQ(std::vector<int>{0}, selected());
  EXPECT_EQ(2, changes);
}

// Rows 0 and 2 go in one remove with a single change. A remove with nothing selected emits no
// change.
TEST_F(ListEditor, RemovesEverySelectedRowWithOneChange) {
  editor->set_list({"/a", "/b", "/c", "/d"});
  select_only({0, 2});
  editor->remove();
  EXPECT_EQ((paths_t{"/b", "/d"}), editor->get_list());
  EXPECT_EQ(1, changes);
  select_only({});
  editor->remove();
  EXPECT_EQ(1, changes);
}

// Trace: "/a" over "/a" gives 1 change, "/z" on row 1 gives 2, and "" on row 0 removes the row,
// giving 3. Row "7" lies past the end and is ignored, so the count stays 3.
TEST_F(ListEditor, InPlaceEditsReplaceOrRemove) {
  editor->set_list({"/a", "/b"});
  g_signal_emit_by_name(renderer(), "edited", "0", "/a");
  EXPECT_EQ(1, changes);  // the same text still counts as an edit
  g_signal_emit_by_name(renderer(), "edited", "1", "/z");
  EXPECT_EQ((paths_t{"/a", "/z"}), editor->get_list());
  g_signal_emit_by_name(renderer(), "edited", "0", "");
  EXPECT_EQ(paths_t{"/z"}, editor->get_list());
  g_signal_emit_by_name(renderer(), "edited", "7", "/nowhere");
  EXPECT_EQ(paths_t{"/z"}, editor->get_list());
  EXPECT_EQ(3, changes);
}

// add asks with an empty initial path and kind 2. choose asks with the one row's current value,
// which is why "/srv|2" appears twice in `asked`.
TEST_F(ListEditor, AddAndChooseGoThroughTheDirectoryChooser) {
  answer = "/srv";
  editor->add();
  EXPECT_EQ(paths_t{"/srv"}, editor->get_list());
  EXPECT_EQ(1, changes);
  answer.clear();
  editor->choose();  // cancelled: the row keeps its value, nothing changes
  EXPECT_EQ(1, changes);
  answer = "/opt";
  editor->choose();
  EXPECT_EQ(paths_t{"/opt"}, editor->get_list());
  EXPECT_EQ(2, changes);
  EXPECT_EQ((std::vector<std::string>{"|2", "/srv|2", "/srv|2"}), asked);
}

TEST_F(ListEditor, DroppedFilesAreListedAsPaths) {
  editor->set_list({"/a"});
  // Percent escapes are decoded ("%20" becomes a space). The paths are appended after the existing
  // rows, and the whole drop is one change.
  zu_test::drop_uris(GTK_WIDGET(view), "file:///srv/my%20data\r\nfile:///tmp/x\r\n");
  EXPECT_EQ((paths_t{"/a", "/srv/my data", "/tmp/x"}), editor->get_list());
  EXPECT_EQ(1, changes);
}

// The settings files cannot store a line break in a list, and would then refuse the
// whole Apply: such a path is not listed, whichever way it comes.
TEST_F(ListEditor, PathsWithALineBreakAreNotListed) {
  editor->set_list({"/a"});
  // A drop whose every path holds a line break adds nothing and emits no change.
  zu_test::drop_uris(GTK_WIDGET(view), "file:///tmp/two%0Alines\r\nfile:///tmp/cr%0Dhere\r\n");
  EXPECT_EQ(paths_t{"/a"}, editor->get_list());
  zu_test::drop_uris(GTK_WIDGET(view), "file:///tmp/bad%0Aname\r\nfile:///tmp/good\r\n");
  EXPECT_EQ((paths_t{"/a", "/tmp/good"}), editor->get_list());
  EXPECT_EQ(1, changes);
  // A line break is refused just as firmly from a typed edit, from add and from choose, so the
  // count stays at 1.
  g_signal_emit_by_name(renderer(), "edited", "0", "/typed\nin");
  answer = "/chosen\nname";
  editor->add();
  select_only({0});
  editor->choose();
  EXPECT_EQ((paths_t{"/a", "/tmp/good"}), editor->get_list());
  EXPECT_EQ(1, changes);
}

// With two rows selected, the chooser is never asked and the selection stays as it was.
TEST_F(ListEditor, ChooseNeedsExactlyOneSelectedRow) {
  editor->set_list({"/a", "/b"});
  select_only({0, 1});
  editor->choose();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(2, editor->number_of_selected());
}

TEST_F(ListEditor, DeleteKeyRemovesTheSelection) {
  editor->set_list({"/a", "/b"});
  select_only({1});
  const zu::gdk_event_ptr event = zu_test::event_on(GTK_WIDGET(view), GDK_KEY_PRESS);
  event->key.keyval = GDK_Delete;
  gboolean handled = FALSE;
  // Delete, emitted straight on the view, removes the selected row as one change.
  g_signal_emit_by_name(view, "key-press-event", event.get(), &handled);
  EXPECT_EQ(paths_t{"/a"}, editor->get_list());
  EXPECT_EQ(1, changes);
}

TEST_F(ListEditor, RightReleaseAsksForTheMenu) {
  editor->set_list({"/a"});
  zu::list_editor_t* asked_by = nullptr;
  editor->menu_signal.connect([&asked_by](zu::list_editor_t* e) { asked_by = e; });
  // On the rows' own window, where the view takes clicks.
  const zu::gdk_event_ptr event(gdk_event_new(GDK_BUTTON_RELEASE));
  // The event's window field gets its own reference, because a GdkEvent holds one on its window.
  event->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(view)));
  event->button.button = 3;
  // The release lands where no row is hit, and the menu is still asked for and the event reported
  // as handled.
  event->button.x = 500;  // below the rows
  event->button.y = 500;
  gboolean handled = FALSE;
  g_signal_emit_by_name(view, "button-release-event", event.get(), &handled);
  EXPECT_EQ(editor.get(), asked_by);
  EXPECT_TRUE(handled);
}

}  // namespace
