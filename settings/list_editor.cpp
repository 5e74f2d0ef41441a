/*
 * Backs list_editor_t with a one-column GtkTreeStore shown in a tree view with multiple selection.
 * Rows come in through append (from add, from drops and from set_list) and through in-place edits.
 * They go out through remove_selected or through an edit to empty text. Paths from the chooser,
 * from edits and from drops pass listable first. User actions fire changed, which the widget_t
 * specialisation at the end connects to its wrapper. set_list fires no changed.
 */
#include "settings/list_editor.h"

#include "common/glib_ptr.h"
#include "common/gsignals_holder.h"
#include "common/gtk_ptr.h"
#include "common/guarded.h"
#include "common/tree_cell.h"
#include "common/zu_log.h"
#include "common/zu_tree_if.h"
#include "common/zu_utils.h"
#include "settings/settings_peers.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <libintl.h>

#include <cassert>

namespace zu {

namespace {

// The settings files hold a list on one line and refuse a line break in it: such a path
// would make every later Apply fail, so it never enters the list.
bool listable(const std::string& path) {
  // A path without CR or LF passes quietly; any other is logged through g_strescape, so a newline
  // shows as the two characters \n and the log entry stays on one line.
  if (path.find_first_of("\r\n") == std::string::npos) return true;
  const gchar_ptr shown(g_strescape(path.c_str(), nullptr));
  log_at(level_alert, std::string("path with a line break not listed: '") + shown.get() + "'");
  return false;
}

}  // namespace

class list_editor_t::impl : public zu_tree_if {
public:
  impl(GtkTreeView* view, list_editor_t* owner, boost::shared_ptr<settings_peers_if> peers)
      : zu_tree_if(view), owner(owner), peers(std::move(peers)) {
    init_tree();
    init_drop();
  }
  ~impl() override = default;

  void init_tree() override {
    // A second call finds the store already built and only clears it, so the column and the
    // handlers are never added twice.
    if (store != nullptr) {
      clear();
      return;
    }
    // A single string column: index 0 is the path, and every read and write in this file uses it.
    store.reset(gtk_tree_store_new(1, G_TYPE_STRING));
    assert(store && "store");
    gtk_tree_view_set_model(tree, GTK_TREE_MODEL(store.get()));
    gtk_tree_view_set_rules_hint(tree, TRUE);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(tree), GTK_SELECTION_MULTIPLE);
    GtkTreeViewColumn* column = add_column(gettext("File"), false);
    GtkCellRenderer* renderer = add_text_attribute(column, 0, PANGO_ELLIPSIZE_MIDDLE);
    // Editable cells deliver the new text to on_edited.
    g_object_set(renderer, "editable", TRUE, nullptr);
    signals.connect(renderer, "edited", &impl::on_edited, this);
    // Press and release both go to on_button: the press over a selected row is swallowed so a
    // right click keeps a multiple selection, and the release shows the menu.
    signals.connect(tree, "button-release-event", &impl::on_button, this);
    signals.connect(tree, "button-press-event", &impl::on_button, this);
    signals.connect(tree, "key-press-event", &impl::on_key, this);
    signals.connect(gtk_tree_view_get_selection(tree), "changed", &impl::on_selection, this);
  }

  void init_drop() {
    // GTK only highlights the drop site; motion, drop and data are handled below. No targets are
    // given here; the URI targets are added on the next line.
    gtk_drag_dest_set(GTK_WIDGET(tree), GTK_DEST_DEFAULT_HIGHLIGHT, nullptr, 0,
                      GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    gtk_drag_dest_add_uri_targets(GTK_WIDGET(tree));
    signals.connect(tree, "drag-motion", &impl::on_drag_motion, this);
    signals.connect(tree, "drag-drop", &impl::on_drag_drop, this);
    signals.connect(tree, "drag-data-received", &impl::on_drag_data, this);
  }

  GtkTreeModel* model() const { return GTK_TREE_MODEL(store.get()); }

  // Appends at the end and makes the new row the only selected one, which also fires
  // selection_changed through on_selection.
  void append(const std::string& path) {
    GtkTreeIter row;
    gtk_tree_store_append(store.get(), &row, nullptr);
    gtk_tree_store_set(store.get(), &row, 0, path.c_str(), -1);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    gtk_tree_selection_unselect_all(selection);
    gtk_tree_selection_select_iter(selection, &row);
  }

  std::string value_of(GtkTreeIter* row) const { return tree_cell_text(model(), row, 0); }

  // Selects the row before the removed one: removing row 3 of 5 selects row 2. For row 0,
  // gtk_tree_path_prev fails and the path stays 0, which then names the row that moved up, if
  // there is one.
  void remove_row(GtkTreeIter* row) {
    const tree_path_ptr path(gtk_tree_model_get_path(model(), row));
    gtk_tree_path_prev(path.get());
    gtk_tree_store_remove(store.get(), row);
    GtkTreeIter next;
    if (gtk_tree_model_get_iter(model(), &next, path.get()))
      gtk_tree_selection_select_iter(gtk_tree_view_get_selection(tree), &next);
  }

  // Removes the selected rows; false when none was selected.
  bool remove_selected() {
    std::vector<row_reference_ptr> rows;
    {
      // An empty selection gives nothing here, which is the false case.
      const selected_rows_ptr paths = selected_rows(tree);
      if (!paths) return false;
      // References survive the removal of the rows before them.
      for (GList* p = paths.get(); p != nullptr; p = p->next)
        rows.emplace_back(gtk_tree_row_reference_new(model(), static_cast<GtkTreePath*>(p->data)));
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    for (const row_reference_ptr& reference : rows) {
      const tree_path_ptr path(gtk_tree_row_reference_get_path(reference.get()));
      GtkTreeIter row;
      if (path && gtk_tree_model_get_iter(model(), &row, path.get())) {
        gtk_tree_selection_unselect_iter(selection, &row);
        remove_row(&row);
      }
    }
    return true;
  }

  // Text with a line break is dropped and the cell keeps its old value. Empty text removes the
  // row. An accepted edit fires changed even when the text equals the old one.
  static void on_edited(GtkCellRendererText*, gchar* path, gchar* text, impl* self) {
    guarded("list editor: edited", [&] {
      GtkTreeIter row;
      if (text == nullptr || !listable(text) || !gtk_tree_model_get_iter_from_string(self->model(), &row, path)) return;
      if (*text != '\0')
        gtk_tree_store_set(self->store.get(), &row, 0, text, -1);
      else
        self->remove_row(&row);
      self->changed();
    });
  }

  static gboolean on_button(GtkWidget*, GdkEventButton* event, impl* self) {
    gboolean handled = FALSE;
    guarded("list editor: button", [&] {
      // Only the right button is handled; for any other button handled stays FALSE and the view
      // selects as usual.
      if (event->button != 3) return;
      GtkTreePath* at = nullptr;
      bool over_selected = true;
      // Space below the last row finds no path and counts as over a selection, so the current
      // selection is kept there too.
      if (gtk_tree_view_get_path_at_pos(self->tree, gint(event->x), gint(event->y), &at, nullptr, nullptr, nullptr)) {
        const tree_path_ptr path(at);
        over_selected =
            gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(self->tree), path.get()) != FALSE;
      }
      // The menu opens on release only, after the press has kept the selection as it was.
      if (event->type == GDK_BUTTON_RELEASE) self->menu(self->owner);
      // TRUE, over a selected row or empty space, stops the view's own handling so the selection
      // stays for the menu; over an unselected row the view selects that row first.
      handled = over_selected;
    });
    return handled;
  }

  static gboolean on_key(GtkWidget*, GdkEventKey* event, impl* self) {
    guarded("list editor: key", [&] {
      // Delete fires changed only when something was removed. FALSE is returned for every key, so
      // all keys still reach the view.
      if (event->type == GDK_KEY_PRESS && event->keyval == GDK_Delete && self->remove_selected()) self->changed();
    });
    return FALSE;
  }

  static void on_selection(GtkTreeSelection*, impl* self) {
    guarded("list editor: selection", [&] { self->selection_changed(); });
  }

  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, impl*) {
    // A drag is accepted only when it offers one of the URI targets, and it gets the action the
    // source suggested.
    if (gtk_drag_dest_find_target(widget, context, nullptr) == GDK_NONE) return FALSE;
    gdk_drag_status(context, context->suggested_action, time);
    return TRUE;
  }

  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, impl*) {
    GdkAtom const target = gtk_drag_dest_find_target(widget, context, nullptr);
    if (target == GDK_NONE) return FALSE;
    // Only requests the data; it arrives later through drag-data-received in on_drag_data.
    gtk_drag_get_data(widget, context, target, time);
    return TRUE;
  }

  static void on_drag_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                           impl* self) {
    guarded("list editor: drop", [&] { self->drop(data); });
    // The paths are only recorded: the source never deletes the dropped items.
    gtk_drag_finish(context, TRUE, FALSE, time);
  }

  // Lists what encode_uri gives for each URI, skipping empty results and paths with line breaks.
  // changed fires once for the whole drop, and only if at least one path was added.
  void drop(GtkSelectionData* data) {
    const gstrv_ptr uris(data != nullptr ? gtk_selection_data_get_uris(data) : nullptr);
    if (!uris) return;
    bool added = false;
    for (gchar** uri = uris.get(); *uri != nullptr; ++uri) {
      std::string const path = encode_uri(*uri);
      if (path.empty() || !listable(path)) continue;
      append(path);
      added = true;
    }
    if (added) changed();
  }

  menu_signal_t menu;
  signal_t changed;
  signal_t selection_changed;
  list_editor_t* owner;
  boost::shared_ptr<settings_peers_if> peers;
  gsignals_holder_t signals;
};

list_editor_t::list_editor_t(GtkTreeView* view, boost::shared_ptr<settings_peers_if> peers)
    : impl_(new impl(view, this, std::move(peers))),
      menu_signal(impl_->menu),
      changed_signal(impl_->changed),
      selection_changed_signal(impl_->selection_changed) {}

list_editor_t::~list_editor_t() = default;

// Replaces every row without firing changed and skips empty paths; each append still moves the
// selection.
void list_editor_t::set_list(const std::vector<std::string>& paths) {
  impl_->clear();
  for (std::string const& path : paths)
    if (!path.empty()) impl_->append(path);
}

// Walks the top-level rows in order and leaves out empty ones, so the result is what set_list
// would rebuild the same list from.
std::vector<std::string> list_editor_t::get_list() const {
  std::vector<std::string> paths;
  GtkTreeIter row;
  for (bool more = gtk_tree_model_get_iter_first(impl_->model(), &row); more;
       more = gtk_tree_model_iter_next(impl_->model(), &row)) {
    std::string value = impl_->value_of(&row);
    if (!value.empty()) paths.push_back(std::move(value));
  }
  return paths;
}

void list_editor_t::add() {
  // Kind 2 goes to the peers' chooser; an empty answer adds nothing.
  std::string const path = impl_->peers->choose_path("", 2);
  if (path.empty() || !listable(path)) return;
  impl_->append(path);
  impl_->changed();
}

void list_editor_t::choose() {
  // Acts only with exactly one row selected, the same rule that makes the Choose button and menu
  // item sensitive.
  if (number_of_selected() != 1) return;
  GtkTreeIter row;
  if (!gtk_tree_model_get_iter(impl_->model(), &row, first_path(selected_rows(impl_->get_tree())))) return;
  std::string const old_value = impl_->value_of(&row);
  std::string const value = impl_->peers->choose_path(old_value, 2);
  if (value.empty() || !listable(value)) return;
  gtk_tree_store_set(impl_->get_store(), &row, 0, value.c_str(), -1);
  // Unlike an in-place edit, choosing the same path again fires no changed.
  if (value != old_value) impl_->changed();
}

void list_editor_t::remove() {
  if (impl_->remove_selected()) impl_->changed();
}

int list_editor_t::number_of_selected() const {
  return gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(impl_->get_tree()));
}

// The generic wrapper reads and writes its value through get_list and set_list.
template <>
std::vector<std::string> widget_t<list_editor_t, std::vector<std::string>>::get_value() const {
  return get()->get_list();
}
template <>
void widget_t<list_editor_t, std::vector<std::string>>::set_value(const std::vector<std::string>& value) {
  get()->set_list(value);
}
template <>
void widget_t<list_editor_t, std::vector<std::string>>::connect_signals() {
  get()->changed_signal.connect([this] { bind_2(nullptr, this); });
}

}  // namespace zu
