#include "scanner/multi_dir_tree.h"

#include "common/dir_tree.h"
#include "common/file_operations.h"
#include "common/glib_ptr.h"
#include "common/guarded.h"
#include "common/gsignals_holder.h"
#include "common/restored.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"

#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

namespace zu {

multi_dir_tree_t::selection_t dropped_paths(const std::vector<std::string>& uris) {
  multi_dir_tree_t::selection_t set;
  for (const std::string& uri : uris) {
    std::string const path = encode_uri(uri);
    // The scanner reads one path per line: a decoded line break would make the rest of
    // the name a path of its own.
    if (path.find_first_of("\r\n") != std::string::npos) {
      log_at(level_alert, "dropped path refused: '" + uri + "'");
      continue;
    }
    if (!path.empty()) set.add_path(path);
  }
  return set;
}

class multi_dir_tree_t::impl {
public:
  impl(GtkTreeView* view, const std::string& fixed_roots);
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  void add_path(const std::string& path) {
    add_root(path);
    save();
  }

  // A path that names nothing gets no row but stays among the roots.
  void add_root(const std::string& path) {
    tree_.add_root_path(path, path, false);
    roots_.push_back(path);
  }

  void remove_selected() {
    std::string const path = tree_.remove_selected();
    if (path.empty()) return;
    auto const found = std::find(roots_.begin(), roots_.end(), path);
    if (found == roots_.end()) return;
    roots_.erase(found);
    save();
  }

  void select(const selection_t& paths, bool sensitive) {
    if (log_admits(level_debug))
      log_at(level_debug, "scanner panel: multi tree selected: " + zu_utils::to_str(paths.get_store(), ", "));
    tree_.select(paths);
    tree_.set_sensitive(sensitive);
  }

  bool row_selected() const {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view_);
    GtkTreeModel* model = gtk_tree_view_get_model(view_);
    if (selection == nullptr || model == nullptr) {
      log_at(level_alert, "assertion failed: selection and model");
      std::abort();
    }
    return gtk_tree_selection_count_selected_rows(selection) > 0;
  }

  // Dropped roots come in checked; earlier check marks stay.
  void add_new_selected_pathes(const selection_t& dropped) {
    for (const std::string& path : dropped.get_store()) add_root(path);
    selection_t checked;
    checked.add_pathes(tree_.get_selected());
    checked.add_pathes(dropped.get_store());
    tree_.select(checked);
    save();
  }

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar& roots_;
  }

  changed_signal_t changed_signal;
  popup_signal_t popup_signal;
  GtkTreeView* view_;
  dir_tree_t tree_;
  std::vector<std::string> roots_;

private:
  void add_livecd_pathes(const std::string& folder);
  void init_drag_drop();
  void save() {
    guarded(file_.path().c_str(), level_error, [this] { file_.save(); });
  }

  static gboolean drag_motion_cb(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (gtk_drag_dest_find_target(widget, context, nullptr) == GDK_NONE) return FALSE;
    gdk_drag_status(context, context->suggested_action, time);
    return TRUE;
  }

  static gboolean drag_drop_cb(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
    GdkAtom const target = gtk_drag_dest_find_target(widget, context, nullptr);
    if (target == GDK_NONE) return FALSE;
    gtk_drag_get_data(widget, context, target, time);
    return TRUE;
  }

  static void drag_data_received_cb(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                    guint time, gpointer self) {
    bool taken = false;
    guarded("drop", [&] {
      const gstrv_ptr uris(gtk_selection_data_get_uris(data));
      if (uris == nullptr) return;
      std::vector<std::string> list;
      for (gchar** uri = uris.get(); *uri != nullptr; ++uri) list.push_back(*uri);
      static_cast<impl*>(self)->add_new_selected_pathes(dropped_paths(list));
      taken = true;
    });
    // Every drop is finished, a failed one too, or the source waits for an answer. The
    // panel only records the paths: the source never deletes what was dropped.
    gtk_drag_finish(context, taken, FALSE, time);
  }

  restored_t<impl> file_;
  gsignals_holder_t signals_;
};

}  // namespace zu

// The tree's own class information in the state file: version 0, untracked.
BOOST_CLASS_VERSION(zu::multi_dir_tree_t::impl, 0)
BOOST_CLASS_TRACKING(zu::multi_dir_tree_t::impl, boost::serialization::track_never)

namespace zu {

multi_dir_tree_t::impl::impl(GtkTreeView* view, const std::string& fixed_roots)
    : view_(view), tree_(view), file_(this, values::ravlo_dir() + "/.multi_tree", false) {
  add_livecd_pathes(fixed_roots);
  try {
    file_.load();
    // The file is read whole before any root joins the tree, and the roots join it
    // together: a pass over every row for each root would make start-up quadratic in
    // the number of roots.
    tree_.add_root_paths(roots_);
  } catch (const std::exception& e) {
    roots_.clear();
    log_at(level_alert, "invalid " + file_.path() + ":" + e.what());
  }
  tree_.changed_signal.connect([this](const selection_t& paths) { changed_signal(paths); });
  tree_.popup_signal.connect([this] { popup_signal(); });
  init_drag_drop();
}

void multi_dir_tree_t::impl::add_livecd_pathes(const std::string& folder) {
  // Only a live system has this folder, one entry per disk. Elsewhere the file system's
  // root is the one fixed root, so that the tree is never empty and "/" can be ticked.
  if (!file_operations::directory_exists(folder)) {
    tree_.add_root_path("/", "/", true);
    return;
  }
  guarded("scan tree/live CD folders", level_error, [&] {
    for (const std::string& entry : file_operations::get_file_list(folder))
      tree_.add_root_path(entry, zu_utils::base_name(entry), true);
  });
}

void multi_dir_tree_t::impl::init_drag_drop() {
  GtkWidget* widget = GTK_WIDGET(view_);
  gtk_drag_dest_set(widget, GTK_DEST_DEFAULT_HIGHLIGHT, nullptr, 0, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  gtk_drag_dest_add_uri_targets(widget);
  signals_.connect(widget, "drag-motion", &impl::drag_motion_cb, this);
  signals_.connect(widget, "drag-drop", &impl::drag_drop_cb, this);
  signals_.connect(widget, "drag-data-received", &impl::drag_data_received_cb, this);
}

multi_dir_tree_t::multi_dir_tree_t(GtkTreeView* view, const std::string& fixed_roots)
    : impl_(new impl(view, fixed_roots)), changed_signal(impl_->changed_signal), popup_signal(impl_->popup_signal) {}

void multi_dir_tree_t::add_path(const std::string& path) { impl_->add_path(path); }
void multi_dir_tree_t::remove_selected() { impl_->remove_selected(); }
void multi_dir_tree_t::select(const selection_t& paths, bool sensitive) { impl_->select(paths, sensitive); }
std::vector<std::string> multi_dir_tree_t::get_pathes() const { return impl_->tree_.get_selected(); }
bool multi_dir_tree_t::row_selected() const { return impl_->row_selected(); }
void multi_dir_tree_t::collapse_all() { impl_->tree_.collapse_all(); }
void multi_dir_tree_t::set_show_hidden(bool show) { impl_->tree_.set_show_hidden(show); }
std::vector<std::string> multi_dir_tree_t::added_roots() const { return impl_->roots_; }

template <>
std::vector<std::string> widget_t<multi_dir_tree_t, std::vector<std::string>>::get_value() const {
  return get()->get_pathes();
}
template <>
void widget_t<multi_dir_tree_t, std::vector<std::string>>::set_value(const std::vector<std::string>& value) {
  multi_dir_tree_t::selection_t selection;
  selection.add_pathes(value);
  get()->select(selection, true);
}
template <>
void widget_t<multi_dir_tree_t, std::vector<std::string>>::connect_signals() {
  get()->changed_signal.connect([this](const multi_dir_tree_t::selection_t&) { bind_2(nullptr, this); });
}

}  // namespace zu
