#pragma once

#include "common/glib_ptr.h"
#include "common/gtk_ptr.h"
#include "common/tree_cell.h"
#include "common/zu_sync.h"
#include "test_support/wait_until.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zu_test {

#ifdef ZU_TEST_DATA_DIR
// An interface file of the folder's own (its ZU_TEST_DATA_DIR); ZU_TEST_GLADE_DIR points the
// tests at other copies.
inline std::string glade_file(const std::string& name) {
  char const* dir = std::getenv("ZU_TEST_GLADE_DIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : ZU_TEST_DATA_DIR) + "/" + name;
}
#endif

// Takes a new widget's floating reference, for a test that owns a widget outside any
// window.
inline zu::gobject_ptr<GtkWidget> sunk(GtkWidget* widget) {
  return zu::gobject_ptr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(widget)));
}

// The first cell renderer of a tree view column; the column keeps it.
inline GtkCellRenderer* first_cell(GtkTreeViewColumn* column) {
  const zu::glist_ptr cells(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)));
  return cells ? GTK_CELL_RENDERER(cells->data) : nullptr;
}

// Clicks the check box (the first cell) of a row, given as a path string, in a view
// column.
inline void toggle_cell(GtkTreeView* view, int view_column, const char* row) {
  g_signal_emit_by_name(first_cell(gtk_tree_view_get_column(view, view_column)), "toggled", row);
}

// The texts of one string column, top-level rows only, in their order.
inline std::vector<std::string> column_texts(GtkTreeModel* model, int column) {
  std::vector<std::string> texts;
  GtkTreeIter row;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &row); ok; ok = gtk_tree_model_iter_next(model, &row))
    texts.push_back(zu::tree_cell_text(model, &row, column));
  return texts;
}

// The message a message dialog shows.
inline std::string dialog_text(GtkWidget* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  const zu::gchar_ptr owned(text);
  return text != nullptr ? text : "";
}

// The whole text a text view shows.
inline std::string view_text(GtkTextView* view) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  const zu::gchar_ptr text(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
  return text.get();
}

// The file a file chooser has selected; empty when none.
inline std::string chosen_file(GtkFileChooser* chooser) {
  const zu::gchar_ptr name(gtk_file_chooser_get_filename(chooser));
  return name ? name.get() : "";
}

// Selects a top-level row of the view as a click would, through its selection.
inline void select_row(GtkTreeView* view, int index) {
  const zu::tree_path_ptr path(gtk_tree_path_new_from_indices(index, -1));
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), path.get());
}

// Handles every pending GTK event.
inline void pump() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// Pumps events until the condition holds or the deadline passes; gives the condition.
inline bool wait_for(const std::function<bool()>& condition,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  return wait_until(condition, deadline, [] {
    if (gtk_events_pending())
      gtk_main_iteration();
    else
      g_usleep(2000);
  });
}

// Saves the window as <artifacts>/<Suite>.<Test><suffix>.png and records the path in the
// test report. For people reading a failure; nothing compares the pixels.
inline void screenshot(GtkWidget* window, const std::string& suffix = "") {
  if (window == nullptr || window->window == nullptr || !GTK_WIDGET_MAPPED(window)) return;
  gdk_window_process_all_updates();
  gdk_flush();
  gint width = 0;
  gint height = 0;
  gdk_drawable_get_size(window->window, &width, &height);
  const zu::gobject_ptr<GdkPixbuf> shot(
      gdk_pixbuf_get_from_drawable(nullptr, window->window, nullptr, 0, 0, 0, 0, width, height));
  if (!shot) return;
  ::testing::TestInfo const* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string const dir = ZU_TEST_ARTIFACTS_DIR;
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string const path = dir + "/" + info->test_suite_name() + "." + info->name() + suffix + ".png";
  if (gdk_pixbuf_save(shot.get(), path.c_str(), "png", nullptr, nullptr))
    ::testing::Test::RecordProperty("screenshot" + suffix, path);
}

// Once a shown toplevel that `match` accepts appears, runs `drive` on it from the main
// loop; this is how a test answers a modal dialog whose nested loop it is inside of.
inline void when_shown(std::function<bool(GtkWidget*)> match, std::function<void(GtkWidget*)> drive) {
  struct pending_t {
    std::function<bool(GtkWidget*)> match;
    std::function<void(GtkWidget*)> drive;
    std::chrono::steady_clock::time_point end;
  };
  auto* pending =
      new pending_t{std::move(match), std::move(drive), std::chrono::steady_clock::now() + std::chrono::seconds(10)};
  g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<pending_t*>(data);
        GtkWidget* found = nullptr;
        {
          const zu::glist_ptr windows(gtk_window_list_toplevels());
          for (GList* w = windows.get(); w != nullptr && found == nullptr; w = w->next) {
            GtkWidget* widget = GTK_WIDGET(w->data);
            if (GTK_WIDGET_MAPPED(widget) && p->match(widget)) found = widget;
          }
        }
        if (found != nullptr) {
          p->drive(found);
        } else if (std::chrono::steady_clock::now() < p->end) {
          return TRUE;
        } else {
          ADD_FAILURE() << "the expected window never appeared";
        }
        delete p;
        return FALSE;
      },
      pending);
}

// A new event of the type on the (realised) widget's window, as the X server would
// deliver it.
inline zu::gdk_event_ptr event_on(GtkWidget* widget, GdkEventType type) {
  zu::gdk_event_ptr event(gdk_event_new(type));
  event->any.window = GDK_WINDOW(g_object_ref(widget->window));
  return event;
}

// Sends the window manager's close request, as the title bar's close button does.
inline void close_window(GtkWidget* window) {
  const zu::gdk_event_ptr event = event_on(window, GDK_DELETE);
  event->any.send_event = TRUE;
  gtk_main_do_event(event.get());
}

// The first descendant of `root` of the type, or null.
inline GtkWidget* find_child(GtkWidget* root, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  const zu::glist_ptr children(gtk_container_get_children(GTK_CONTAINER(root)));
  GtkWidget* found = nullptr;
  for (GList* c = children.get(); c != nullptr && found == nullptr; c = c->next)
    found = find_child(GTK_WIDGET(c->data), type);
  return found;
}

// Collects GLib log messages of warning level and above while it lives.
class glib_messages_t {
public:
  glib_messages_t() { previous_ = g_log_set_default_handler(&glib_messages_t::handler, this); }
  ~glib_messages_t() { g_log_set_default_handler(previous_, nullptr); }
  glib_messages_t(const glib_messages_t&) = delete;
  glib_messages_t& operator=(const glib_messages_t&) = delete;

  std::vector<std::string> const& messages() const { return messages_; }

private:
  static void handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0) return;
    static_cast<glib_messages_t*>(data)->messages_.push_back(std::string(domain ? domain : "") + ": " + message);
  }

  GLogFunc previous_;
  std::vector<std::string> messages_;
};

// GTK tests: GTK is initialised once per process; without a display they fail, not skip.
// Every toplevel still shown at the end is saved as a screenshot.
class gui_test_t : public ::testing::Test {
protected:
  // A failure here would only skip the tests; SetUp fails them instead. The display of
  // a server that is still starting may refuse the first connection, so try a while.
  // The test's thread is then the GTK thread, as in the program, so a window touched
  // from another thread stops the test in debug builds.
  static void SetUpTestSuite() {
    wait_until([] { return gtk_init_check(nullptr, nullptr) != FALSE; }, std::chrono::seconds(5),
               [] { g_usleep(100000); });
    zu::zu_sync_t::prepare();
  }

  void SetUp() override {
    if (gdk_display_get_default() == nullptr) FAIL() << "no display: run the GUI tests under Xvfb";
  }

  void TearDown() override {
    pump();
    const zu::glist_ptr windows(gtk_window_list_toplevels());
    int n = 0;
    for (GList* w = windows.get(); w != nullptr; w = w->next)
      if (GTK_WIDGET_MAPPED(w->data)) screenshot(GTK_WIDGET(w->data), n++ ? "-" + std::to_string(n) : "");
  }
};

}  // namespace zu_test
