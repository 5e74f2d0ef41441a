/*
 * Backs dir_tree_t with a tree store whose rows hold a check state, icon, shown name, full path,
 * inconsistent mark, size text and fixed flag. Each directory row gets a placeholder child so GTK
 * draws an expander, and expanding the row replaces its children with the directory's entries. A
 * user toggle calls toggle to write check states into the rows, then rebuild to collect the
 * checked paths into the selection and derive the marks, and only then emits changed. GTK
 * callbacks run their work inside guarded.
 */
#include "common/dir_tree.h"

#include "common/file_operations.h"
#include "common/glib_ptr.h"
#include "common/gsignals_holder.h"
#include "common/gtk_ptr.h"
#include "common/guarded.h"
#include "common/tree_cell.h"
#include "common/zu_log.h"
#include "common/zu_pictures.h"
#include "common/zu_tree_if.h"
#include "common/zu_utils.h"

#include <boost/scoped_ptr.hpp>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <libintl.h>

#include <cstdio>
#include <exception>
#include <functional>

namespace zu {

namespace {

// Store column order; the types given to gtk_tree_store_new in init_tree follow it one for one,
// and column_count, seven, is their number.
enum column_t {
  checked_column,
  icon_column,
  name_column,
  path_column,
  inconsistent_column,
  size_column,
  fixed_column,
  column_count
};

// Translated on every call; placeholder rows are recognized by comparing their path or shown name
// with this text.
const char* empty_label() { return gettext("(Empty)"); }

std::string string_cell(GtkTreeModel* model, GtkTreeIter* row, int column) {
  return tree_cell_text(model, row, column);
}

bool bool_cell(GtkTreeModel* model, GtkTreeIter* row, int column) {
  gboolean value = FALSE;
  gtk_tree_model_get(model, row, column, &value, -1);
  return value != FALSE;
}

// The number from file_size_str with one decimal, then its unit text; only called for paths that
// are not directories.
std::string size_text(const std::string& path) {
  std::pair<double, std::string> const size = zu_utils::file_size_str(file_operations::filesize(path));
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", size.first, size.second.c_str());
  return text;
}

// Every row below `parent` (all rows for null), a parent before its children.
void walk(GtkTreeModel* model, GtkTreeIter* parent, const std::function<void(GtkTreeIter*)>& visit) {
  // Only rows already in the store are visited, so a directory not yet expanded adds just its
  // placeholder.
  GtkTreeIter row;
  for (gboolean more = gtk_tree_model_iter_children(model, &row, parent); more;
       more = gtk_tree_model_iter_next(model, &row)) {
    visit(&row);
    walk(model, &row, visit);
  }
}

}  // namespace

class dir_tree_t::impl : public zu_tree_if {
public:
  explicit impl(GtkTreeView* view) : zu_tree_if(view), selection(new selection_t()) { init_tree(); }
  // The connections and the cell function go before the rows; the base then empties
  // the store. The column is held so that its cell function can be cut even when the
  // view went first.
  ~impl() override {
    if (path_view_column)
      gtk_tree_view_column_set_cell_data_func(path_view_column.get(), check_cell, nullptr, nullptr, nullptr);
  }

  void init_tree() override;

  bool append_row(GtkTreeIter* parent, const std::string& path, GtkTreeIter* made);
  // A top-level row without the pass that marks the rows; false when the path names nothing.
  bool append_root(const std::string& path, const std::string& label, bool fixed);
  void expand(GtkTreeIter* row);
  void toggle(GtkTreeIter* row);
  void rebuild();
  void update_marks();
  void emit_changed() { changed(*selection); }
  bool selected_row(GtkTreeIter* row);

  GtkTreeModel* model() const { return GTK_TREE_MODEL(get_store()); }

  static void on_toggled(GtkCellRendererToggle*, gchar* path, gpointer data);
  static void on_row_expanded(GtkTreeView*, GtkTreeIter* row, GtkTreePath*, gpointer data);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data);
  static void check_cell_data(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* row,
                              gpointer data);

  changed_signal_t changed;
  popup_signal_t popup;
  boost::scoped_ptr<selection_t> selection;
  bool sensitive = true;
  bool show_hidden = false;
  // The row-expanded connection, which expand blocks while it opens the row itself.
  unsigned long expanded_handler = 0;
  gobject_ptr<GtkTreeViewColumn> path_view_column;
  GtkCellRenderer* check_cell = nullptr;
  gsignals_holder_t signals;
};

void dir_tree_t::impl::init_tree() {
  // A second call only empties the rows and keeps the columns and connections.
  if (store != nullptr) {
    clear();
    return;
  }
  // The creation reference is kept: the rows are emptied in the destructor even when
  // the view is gone by then.
  store.reset(gtk_tree_store_new(column_count, G_TYPE_BOOLEAN, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING,
                                 G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_BOOLEAN));
  gtk_tree_view_set_model(get_tree(), GTK_TREE_MODEL(store.get()));
  gtk_tree_view_set_rules_hint(get_tree(), TRUE);

  GtkTreeViewColumn* path = add_column(gettext("Path"), false);
  GtkCellRenderer* check = add_toggle_attribute(path, checked_column, PANGO_ELLIPSIZE_NONE);
  signals.connect(check, "toggled", &impl::on_toggled, this);
  // The data function decides for each row whether the check box is drawn, enabled and
  // inconsistent; it gets this object as data.
  gtk_tree_view_column_set_cell_data_func(path, check, &impl::check_cell_data, this, nullptr);
  path_view_column.reset(GTK_TREE_VIEW_COLUMN(g_object_ref(path)));
  check_cell = check;
  add_pixbuf_attribute(path, icon_column, PANGO_ELLIPSIZE_NONE);
  add_text_attribute(path, name_column, PANGO_ELLIPSIZE_NONE);

  GtkTreeViewColumn* size = add_column(gettext("Size"), true);
  add_text_attribute(size, size_column, PANGO_ELLIPSIZE_NONE);

  expanded_handler = signals.connect(get_tree(), "row-expanded", &impl::on_row_expanded, this);
  signals.connect(get_tree(), "key-press-event", &impl::on_key_press, this);
}

// Looks the path up on disk: an existing directory or file becomes a row, checked when the
// selection already holds the path, and gives true.
bool dir_tree_t::impl::append_row(GtkTreeIter* parent, const std::string& path, GtkTreeIter* made) {
  GtkTreeStore* rows = get_store();
  bool const directory = file_operations::directory_exists(path);
  if (directory || file_operations::file_exists(path)) {
    std::string const size = directory ? std::string() : size_text(path);
    std::string const name = zu_utils::base_name(path);
    gtk_tree_store_append(rows, made, parent);
    gtk_tree_store_set(rows, made, checked_column, gboolean(selection->already_contain(path)), icon_column,
                       directory ? zu_pictures::dir_icon() : zu_pictures::file_icon(), name_column, name.c_str(),
                       path_column, path.c_str(), size_column, size.c_str(), -1);
    if (directory) {
      // The placeholder gives the directory an expander before its entries are read.
      GtkTreeIter placeholder;
      append_row(made, empty_label(), &placeholder);
    }
    return true;
  }
  // Reached by the placeholder call above, whose path is the label text: a row with an empty path
  // and size, never checked.
  if (path == empty_label()) {
    gtk_tree_store_append(rows, made, parent);
    gtk_tree_store_set(rows, made, checked_column, FALSE, name_column, empty_label(), path_column, "", size_column, "",
                       -1);
    return true;
  }
  // A path that names nothing and is not the label adds no row.
  return false;
}

bool dir_tree_t::impl::append_root(const std::string& path, const std::string& label, bool fixed) {
  GtkTreeIter row;
  if (!append_row(nullptr, path, &row)) return false;
  // The shown name becomes the label, while the path column keeps the real path.
  gtk_tree_store_set(get_store(), &row, name_column, label.c_str(), fixed_column, gboolean(fixed), -1);
  return true;
}

void dir_tree_t::impl::expand(GtkTreeIter* row) {
  GtkTreeStore* rows = get_store();
  std::string const directory = string_cell(model(), row, path_column);
  // All current children, the placeholder included, go before the listing is read again.
  GtkTreeIter child;
  while (gtk_tree_model_iter_children(model(), &child, row)) gtk_tree_store_remove(rows, &child);

  int appended = 0;
  // A listing that throws is caught here; rows appended before the failure stay.
  guarded("dir tree/expand", level_error, [&] {
    for (std::string const& entry : file_operations::get_file_list(directory)) {
      // Names starting with a dot are skipped unless show_hidden is set; entries append_row no
      // longer finds are not counted.
      if (!show_hidden && zu_utils::base_name(entry).compare(0, 1, ".") == 0) continue;
      if (append_row(row, entry, &child)) ++appended;
    }
  });
  // An empty, unreadable or fully hidden directory shows the placeholder again.
  if (appended == 0) append_row(row, empty_label(), &child);

  // Replacing the children collapsed the row; open it again without coming back here.
  const tree_path_ptr where(gtk_tree_model_get_path(model(), row));
  g_signal_handler_block(get_tree(), expanded_handler);
  gtk_tree_view_expand_row(get_tree(), where.get(), FALSE);
  g_signal_handler_unblock(get_tree(), expanded_handler);

  // New rows only took their check state from the selection; update_marks also sets their
  // inconsistent marks. A lone placeholder needs no marks.
  if (appended > 0) update_marks();
}

// Writes the new check state into the rows; the selection itself is remade afterwards by rebuild.
void dir_tree_t::impl::toggle(GtkTreeIter* row) {
  if (!sensitive) return;
  GtkTreeStore* rows = get_store();
  bool const old = bool_cell(model(), row, checked_column);
  std::string const path = string_cell(model(), row, path_column);
  // A placeholder has no path and matches no other row, so only its own cell flips.
  if (path.empty()) {
    gtk_tree_store_set(rows, row, checked_column, gboolean(!old), -1);
    return;
  }
  // Every loaded row equal to path, or for which parent_child(path, p) holds, takes the opposite
  // of the old state.
  walk(model(), nullptr, [&](GtkTreeIter* r) {
    std::string const p = string_cell(model(), r, path_column);
    if (p == path || selection_t::parent_child(path, p))
      gtk_tree_store_set(rows, r, checked_column, gboolean(!old), -1);
  });
  // Only unchecking goes on, also clearing the rows for which parent_child(p, path) holds.
  if (!old) return;
  walk(model(), nullptr, [&](GtkTreeIter* r) {
    std::string const p = string_cell(model(), r, path_column);
    if (p == path || selection_t::parent_child(p, path)) gtk_tree_store_set(rows, r, checked_column, FALSE, -1);
  });
}

// The selection comes from the check cells alone: it is cleared, then add_path runs once for each
// checked loaded row, in walk order.
void dir_tree_t::impl::rebuild() {
  selection->clear();
  walk(model(), nullptr, [&](GtkTreeIter* r) {
    if (bool_cell(model(), r, checked_column)) selection->add_path(string_cell(model(), r, path_column));
  });
  update_marks();
}

// A partial row keeps its own check cell, while any other row the selection holds becomes checked;
// a partial row with a false cell shows unchecked and inconsistent, one with a true cell checked
// and plain.
void dir_tree_t::impl::update_marks() {
  GtkTreeStore* rows = get_store();
  walk(model(), nullptr, [&](GtkTreeIter* r) {
    std::string const p = string_cell(model(), r, path_column);
    bool const partial = selection->is_parent_path(p);
    bool checked = bool_cell(model(), r, checked_column);
    if (!partial && selection->already_contain(p)) checked = true;
    gtk_tree_store_set(rows, r, checked_column, gboolean(checked), inconsistent_column, gboolean(partial && !checked),
                       -1);
  });
}

bool dir_tree_t::impl::selected_row(GtkTreeIter* row) {
  return gtk_tree_selection_get_selected(gtk_tree_view_get_selection(get_tree()), nullptr, row) != FALSE;
}

// path is the tree-path string of the clicked row; a stale string, or a tree made insensitive
// meanwhile, is ignored.
void dir_tree_t::impl::on_toggled(GtkCellRendererToggle*, gchar* path, gpointer data) {
  guarded("dir_tree/toggled", [&] {
    impl* self = static_cast<impl*>(data);
    GtkTreeIter row;
    if (!self->sensitive || !gtk_tree_model_get_iter_from_string(self->model(), &row, path)) return;
    self->toggle(&row);
    // Order matters: toggle writes the cells, rebuild reads them into the selection and remarks,
    // and only then is the new selection emitted.
    self->rebuild();
    self->emit_changed();
  });
}

// Runs for expansions by the user or by GTK; expand blocks this handler for its own re-expansion.
void dir_tree_t::impl::on_row_expanded(GtkTreeView*, GtkTreeIter* row, GtkTreePath*, gpointer data) {
  guarded("dir_tree/row-expanded", [&] { static_cast<impl*>(data)->expand(row); });
}

gboolean dir_tree_t::impl::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  // Key releases are left to the view.
  if (event->type != GDK_KEY_PRESS) return FALSE;
  gboolean consumed = FALSE;
  guarded("dir_tree/key-press", [&] {
    impl* self = static_cast<impl*>(data);
    GtkTreeIter row;
    switch (event->keyval) {
      case GDK_Return:
      case GDK_space:
        // Return and space are taken even with nothing selected, so the view never acts on them.
        consumed = TRUE;
        if (!self->selected_row(&row)) return;
        self->toggle(&row);
        self->rebuild();
        self->emit_changed();
        break;
      case GDK_Left:
        consumed = TRUE;
        if (self->selected_row(&row)) {
          const tree_path_ptr where(gtk_tree_model_get_path(self->model(), &row));
          gtk_tree_view_collapse_row(self->get_tree(), where.get());
        }
        break;
      case GDK_Right:
        consumed = TRUE;
        // A placeholder stands for no entry: there is nothing to read below it.
        if (self->selected_row(&row) && !string_cell(self->model(), &row, path_column).empty()) self->expand(&row);
        break;
      default: break;
    }
  });
  return consumed;
}

gboolean dir_tree_t::impl::on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  // Button 3 only; FALSE lets the view handle the release as usual.
  if (event->button == 3) guarded("dir_tree/popup", [&] { static_cast<impl*>(data)->popup(); });
  return FALSE;
}

void dir_tree_t::impl::check_cell_data(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* row,
                                       gpointer data) {
  impl* self = static_cast<impl*>(data);
  // Placeholders are recognized by their shown name, and their check box is hidden.
  bool const placeholder = string_cell(model, row, name_column) == empty_label();
  // sensitive is read on every draw, so set_sensitive only has to queue a redraw.
  g_object_set(cell, "inconsistent", gboolean(bool_cell(model, row, inconsistent_column)), "sensitive",
               gboolean(self->sensitive), "visible", gboolean(!placeholder), nullptr);
}

// The public signal members are references into the impl, so every copy of this object emits the
// same signals.
dir_tree_t::dir_tree_t(GtkTreeView* view)
    : impl_(new impl(view)), changed_signal(impl_->changed), popup_signal(impl_->popup) {
  // Connected once the impl exists, with the impl as data; the impl's signal holder owns the
  // connection.
  impl_->signals.connect(view, "button-release-event", &impl::on_button_release, impl_.get());
}

void dir_tree_t::add_root_path(const std::string& path, const std::string& label, bool fixed) {
  if (!impl_->append_root(path, label, fixed)) return;
  // rebuild and emission happen only when a row was really added.
  impl_->rebuild();
  impl_->emit_changed();
}

void dir_tree_t::add_root_paths(const std::vector<std::string>& paths) {
  bool added = false;
  for (const std::string& path : paths)
    if (impl_->append_root(path, path, false)) added = true;
  if (!added) return;
  impl_->rebuild();
  impl_->emit_changed();
}

void dir_tree_t::set_show_hidden(bool show) { impl_->show_hidden = show; }

void dir_tree_t::set_sensitive(bool sensitive) {
  impl_->sensitive = sensitive;
  gtk_widget_queue_draw(GTK_WIDGET(impl_->get_tree()));
}

const std::vector<std::string>& dir_tree_t::get_selected() const { return impl_->selection->get_store(); }

// Every check cell is cleared first, so update_marks sets them from the new selection alone and
// leaves unchecked each loaded row it does not hold.
void dir_tree_t::select(const selection_t& selection) {
  GtkTreeStore* rows = impl_->get_store();
  walk(impl_->model(), nullptr, [&](GtkTreeIter* r) { gtk_tree_store_set(rows, r, checked_column, FALSE, -1); });
  *impl_->selection = selection;
  impl_->update_marks();
  impl_->emit_changed();
}

void dir_tree_t::collapse_all() {
  GtkTreeModel* model = impl_->model();
  GtkTreeIter row;
  if (!gtk_tree_model_get_iter_first(model, &row)) {
    log_at(level_debug, "nothing to collapse");
    return;
  }
  do {
    const tree_path_ptr where(gtk_tree_model_get_path(model, &row));
    gtk_tree_view_collapse_row(impl_->get_tree(), where.get());
  } while (gtk_tree_model_iter_next(model, &row));
}

// Nothing is removed when no row is selected, the selected row has a parent, or the root is fixed.
std::string dir_tree_t::remove_selected() {
  GtkTreeModel* model = impl_->model();
  GtkTreeIter row;
  GtkTreeIter parent;
  if (!impl_->selected_row(&row) || gtk_tree_model_iter_parent(model, &parent, &row) ||
      bool_cell(model, &row, fixed_column))
    return std::string();
  std::string const path = string_cell(model, &row, path_column);
  // The store moves the iterator to the row that takes the removed row's place.
  if (gtk_tree_store_remove(impl_->get_store(), &row))
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(impl_->get_tree()), &row);
  // The removed root's checked paths leave the selection here.
  impl_->rebuild();
  impl_->emit_changed();
  return path;
}

}  // namespace zu
