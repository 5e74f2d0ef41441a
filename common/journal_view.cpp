/*
 * Fills and reads the journal list. append translates the component and level, then hands them to
 * add_row, which stamps the current local time and adds a top-level row while holding a file-local
 * mutex. get_report walks those rows back out as padded text. init_tree builds the model and
 * columns once; a later call only empties the rows.
 */
#include "common/journal_view.h"

#include "common/tree_cell.h"
#include "common/zu_mutex.h"
#include "common/zu_time.h"
#include "common/zu_translate.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <ctime>

namespace zu {

namespace {

// Serializes add_row, so the time stamp and the row it belongs to are taken and appended together.
pthread_mutex_t sync_journal_apend_mutex = PTHREAD_MUTEX_INITIALIZER;
mutex_wrapper_t sync_journal_apend(sync_journal_apend_mutex);

// printf's "%<width>s" without a buffer of fixed size: the text right-aligned and
// padded with blanks on the left, never cut.
std::string right_aligned(const std::string& text, std::size_t width) {
  // Pads on the left up to the width: "Info" at width 10 gives six blanks then "Info", and a text
  // of ten or more characters comes back unchanged.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string cell(GtkTreeModel* model, GtkTreeIter* row, int column) { return tree_cell_text(model, row, column); }

}  // namespace

journal_view_t::journal_view_t(GtkTreeView* view) : zu_tree_if(view) { init_tree(); }

void journal_view_t::init_tree() {
  // A repeated call keeps the existing store and columns and only removes the rows, so columns are
  // never added twice.
  if (store != nullptr) {
    clear();
    return;
  }
  store.reset(gtk_tree_store_new(column_count, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING));
  gtk_tree_view_set_model(get_tree(), GTK_TREE_MODEL(store.get()));
  const char* const titles[column_count] = {"Time", "Component", "Level", "Message"};
  for (int c = 0; c < column_count; ++c) {
    GtkTreeViewColumn* column = add_column(gettext(titles[c]), true);
    add_text_attribute(column, c, PANGO_ELLIPSIZE_NONE);
    // Each view column sorts by the model column it shows.
    gtk_tree_view_column_set_sort_column_id(column, c);
  }
  gtk_tree_view_set_search_column(get_tree(), message_column);
}

void journal_view_t::append(const std::string& component, const std::string& level, const std::string& message) {
  translate_t const& words = *zu::tr();
  add_row(words.tr(component), words.tr(level), message);
}

void journal_view_t::add_row(const std::string& component, const std::string& level, const std::string& message) {
  mutex_block_t lock(sync_journal_apend, "sync_journal_apend", __FILE__, __LINE__);
  std::string const stamp = zu_utils::get_format_local_time("%F %X", long(std::time(nullptr)));
  GtkTreeIter row;
  gtk_tree_store_append(get_store(), &row, nullptr);
  gtk_tree_store_set(get_store(), &row, time_column, stamp.c_str(), component_column, component.c_str(), level_column,
                     level.c_str(), message_column, message.c_str(), -1);
}

std::string journal_view_t::get_report() const {
  GtkTreeModel* model = GTK_TREE_MODEL(get_store());
  std::string report;
  GtkTreeIter row;
  // Only top-level rows are visited, which is all add_row makes, since it appends with no parent.
  for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more; more = gtk_tree_model_iter_next(model, &row)) {
    report += right_aligned(cell(model, &row, time_column), 20) + " ";
    report += right_aligned(cell(model, &row, component_column), 20) + " ";
    report += right_aligned(cell(model, &row, level_column), 10) + " ";
    report += cell(model, &row, message_column) + "\n";
  }
  return report;
}

}  // namespace zu
