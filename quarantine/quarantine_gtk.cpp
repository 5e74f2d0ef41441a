/*
 * Shows the quarantine entries in a GTK tree. Each entry is a top row with its stored name,
 * original path, size and time, and the report kept with it is parsed into an archive tree whose
 * members become child rows. The public class forwards to a hidden impl, which owns the tree
 * store, the signal connections and the context menu, and whose selection signal it re-exports.
 * Only top rows can be selected, and get_selected gives the stored file names of the selected
 * rows.
 */
#include "quarantine/quarantine_gtk.h"

#include "common/file_operations.h"
#include "common/guarded.h"
#include "common/gsignals_holder.h"
#include "common/gtk_ptr.h"
#include "common/tree_cell.h"
#include "common/zu_log.h"
#include "common/zu_pictures.h"
#include "common/zu_time.h"
#include "common/zu_translate.h"
#include "common/zu_tree_if.h"
#include "common/zu_utils.h"
#include "report_parser/report_parser.h"

#include <boost/algorithm/string/trim.hpp>

#include <gtk/gtk.h>
#include <libintl.h>

#include <cassert>
#include <exception>

namespace zu {
namespace {

// The text after the last slash, or the whole string when it has none; e.g. "/q/abc" gives "abc".
std::string last_name(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

gint compare_sizes(GtkTreeModel* model, GtkTreeIter* a, GtkTreeIter* b, gpointer) {
  guint64 x = 0;
  guint64 y = 0;
  gtk_tree_model_get(model, a, quarantine_gtk_t::size_column, &x, -1);
  gtk_tree_model_get(model, b, quarantine_gtk_t::size_column, &y, -1);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Only top rows can be selected.
gboolean top_rows_only(GtkTreeSelection*, GtkTreeModel*, GtkTreePath* path, gboolean, gpointer) {
  // Depth 1 is a top-level row; member rows refuse selection.
  return gtk_tree_path_get_depth(path) == 1;
}

}  // namespace

// Every '-' and '!' is dropped and the rest trimmed before translation; e.g. " - cured!" is looked
// up as "cured".
std::string entry_status_text(const std::string& message, const std::string& rest) {
  std::string word;
  for (char c : message)
    if (c != '-' && c != '!') word += c;
  boost::algorithm::trim(word);
  return tr()->tr(word) + " " + rest;
}

class quarantine_gtk_t::impl : public zu_tree_if {
public:
  // The first row is selected only if the store already holds one.
  impl(GtkTreeView* view, GtkMenu* menu) : zu_tree_if(view), menu(menu) {
    init_tree();
    select_first();
  }
  ~impl() override = default;

  void init_tree() override {
    // On a later call the columns and signals already exist, so only the rows are dropped;
    // building again would add a second set of columns and connections.
    if (store != nullptr) {
      clear();
      return;
    }
    // The types must follow the order and count of the column enum (column_count) that the column
    // ids index.
    store.reset(gtk_tree_store_new(column_count, GDK_TYPE_PIXBUF, G_TYPE_STRING, GDK_TYPE_PIXBUF, G_TYPE_STRING,
                                   G_TYPE_STRING, G_TYPE_STRING, G_TYPE_UINT64, G_TYPE_STRING));
    gtk_tree_view_set_model(tree, GTK_TREE_MODEL(store.get()));
    gtk_tree_view_set_rules_hint(tree, TRUE);

    GtkTreeViewColumn* column = add_column(gettext("Quarantine"), true);
    add_pixbuf_attribute(column, file_picture_column, PANGO_ELLIPSIZE_NONE);
    add_text_attribute(column, name_column, PANGO_ELLIPSIZE_NONE);
    gtk_tree_view_column_set_sort_column_id(column, name_column);

    column = add_column(gettext("Status"), true);
    gtk_tree_view_column_set_min_width(column, 150);
    add_pixbuf_attribute(column, status_picture_column, PANGO_ELLIPSIZE_NONE);
    add_text_attribute(column, status_column, PANGO_ELLIPSIZE_MIDDLE);
    gtk_tree_view_column_set_sort_column_id(column, status_column);

    column = add_column(gettext("Original path"), true);
    gtk_tree_view_column_set_min_width(column, 200);
    add_text_attribute(column, original_column, PANGO_ELLIPSIZE_MIDDLE);
    gtk_tree_view_column_set_sort_column_id(column, original_column);

    column = add_column(gettext("Size"), true);
    add_text_attribute(column, size_text_column, PANGO_ELLIPSIZE_NONE);
    // The size column gets its own sort function on the numeric column, while it displays only the
    // text column.
    gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(store.get()), size_column, &compare_sizes, nullptr, nullptr);
    gtk_tree_view_column_set_sort_column_id(column, size_column);

    column = add_column(gettext("Time"), true);
    add_text_attribute(column, time_column, PANGO_ELLIPSIZE_NONE);
    gtk_tree_view_column_set_sort_column_id(column, time_column);

    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    gtk_tree_selection_set_select_function(selection, &top_rows_only, nullptr, nullptr);
    gtk_tree_view_set_search_column(tree, name_column);
    // Both press and release reach on_button, which decides by event type.
    signals.connect(selection, "changed", &impl::on_selection_changed, this);
    signals.connect(tree, "button-press-event", &impl::on_button, this);
    signals.connect(tree, "button-release-event", &impl::on_button, this);
  }

  void select_first() {
    GtkTreeIter first;
    if (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store.get()), &first))
      gtk_tree_selection_select_iter(gtk_tree_view_get_selection(tree), &first);
  }

  // A node with members whose find_if finds a virus entry gets the archive threat picture in place
  // of its own icon, and a translated suffix on its status.
  void set_entry_row(GtkTreeIter* row, const report::archive_t& node) {
    bool const threat_inside = !node.items.empty() && node.find_if(report::find_entry_type(report::entry_virus));
    std::string status = entry_status_text(node.entry.message, node.entry.rest);
    GdkPixbuf* picture = zu_pictures::entry_type_icon(node.entry.info);
    if (threat_inside) {
      status += std::string(" - ") + tr()->tr("threat detected");
      picture = zu_pictures::archive_threat();
    }
    gtk_tree_store_set(store.get(), row, name_column, last_name(node.entry.path).c_str(), status_picture_column,
                       picture, status_column, status.c_str(), -1);
  }

  // Recurses once per nesting level of the archive tree.
  void add_members(GtkTreeIter* parent, const report::archive_t& node) {
    for (const report::archive_t& item : node.items) {
      GtkTreeIter row;
      gtk_tree_store_append(store.get(), &row, parent);
      set_entry_row(&row, item);
      add_members(&row, item);
    }
  }

  // The top row is appended first and filled from the report; the columns written after that
  // replace the name set_entry_row took from the report's path with the stored file's name.
  void add(const qu_file_t::qu_file_status_t& status, bool damaged) {
    if (log_admits(level_verbose)) log_at(level_verbose, "report:" + status.report);
    GtkTreeIter top;
    gtk_tree_store_append(store.get(), &top, nullptr);
    // An empty report, or one that parses to no entries, leaves the status column and its picture
    // unset.
    if (!status.report.empty()) {
      std::vector<report::entry_t> entries;
      report::parse_report(entries, status.report);
      if (!entries.empty()) {
        report::archive_t root;
        report::fill_archive(root, entries);
        set_entry_row(&top, root);
        add_members(&top, root);
      }
    }
    // The size comes from the stored file as it is now, not from the status.
    std::int64_t const bytes = file_operations::filesize(status.quarantine_name);
    std::pair<double, std::string> const size = zu_utils::file_size_str(bytes);
    gtk_tree_store_set(store.get(), &top, file_picture_column,
                       status.state == "temp" ? zu_pictures::temp_file_icon() : zu_pictures::file_icon(), name_column,
                       zu_utils::base_name(status.quarantine_name).c_str(), original_column,
                       status.original_name.c_str(), size_text_column,
                       zu_utils::format("%.1f %s", size.first, size.second.c_str()).c_str(), size_column,
                       static_cast<guint64>(bytes), time_column,
                       zu_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", status.time).c_str(), -1);
    // A damaged information file replaces any status the report gave.
    if (damaged) gtk_tree_store_set(store.get(), &top, status_column, gettext("damaged information file"), -1);
    // Selecting the first row after each add leaves a list filled row by row with its first row
    // selected.
    select_first();
  }

  // Walks only the top level, where every selectable row is.
  std::vector<std::string> get_selected() const {
    std::vector<std::string> names;
    GtkTreeModel* model = GTK_TREE_MODEL(store.get());
    GtkTreeIter iter;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
      if (!gtk_tree_selection_iter_is_selected(selection, &iter)) continue;
      // The name cell holds the stored file's base name, which last_name passes through unchanged.
      names.push_back(last_name(tree_cell_text(model, &iter, name_column)));
    }
    return names;
  }

  static void on_selection_changed(GtkTreeSelection* selection, gpointer data) {
    // Passes on only whether any row is selected.
    guarded("quarantine list/selection",
            [&] { static_cast<impl*>(data)->selection_signal(gtk_tree_selection_count_selected_rows(selection) > 0); });
  }

  // A right press over a selected row is swallowed so that a multiple selection
  // survives; the release over a top row pops the menu up; member rows take no right
  // button at all.
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    gboolean handled = FALSE;
    guarded("quarantine list/button", [&] {
      impl* self = static_cast<impl*>(data);
      if (event->button != 3) return;
      GtkTreePath* path = nullptr;
      if (!gtk_tree_view_get_path_at_pos(self->tree, static_cast<gint>(event->x), static_cast<gint>(event->y), &path,
                                         nullptr, nullptr, nullptr))
        return;
      // Frees the path GTK returned when this scope ends.
      const tree_path_ptr held(path);
      bool const top = gtk_tree_path_get_depth(path) == 1;
      bool const selected = gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(self->tree), path);
      if (!top)
        handled = TRUE;
      else if (event->type == GDK_BUTTON_PRESS)
        handled = selected ? TRUE : FALSE;
      else if (event->type == GDK_BUTTON_RELEASE) {
        // The release event's button and time go to the popup.
        gtk_menu_popup(self->menu, nullptr, nullptr, nullptr, nullptr, event->button, event->time);
        handled = TRUE;
      }
    });
    // Stays FALSE when guarded caught an exception, so GTK handles the event.
    return handled;
  }

  GtkMenu* menu;
  gsignals_holder_t signals;
  boost::signals2::signal<void(bool)> selection_signal;
};

// The assert runs through the comma operator before impl is built, and only in builds without
// NDEBUG.
quarantine_gtk_t::quarantine_gtk_t(GtkTreeView* view, GtkMenu* menu)
    : impl_((assert(view != nullptr && menu != nullptr), new impl(view, menu))),
      selection_signal(impl_->selection_signal) {}

void quarantine_gtk_t::clear() { impl_->clear(); }

void quarantine_gtk_t::add(const qu_file_t::qu_file_status_t& status, bool damaged) { impl_->add(status, damaged); }

std::vector<std::string> quarantine_gtk_t::get_selected() const { return impl_->get_selected(); }

}  // namespace zu
