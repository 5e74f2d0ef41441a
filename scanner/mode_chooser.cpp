/*
 * Lists the scanner page's scan modes in a GTK tree store. Each row holds a mode's escaped name
 * and a raw pointer to it, while modes_ holds the shared pointers that keep those modes alive.
 * Adding, removing, renaming or repathing a mode rewrites the state file through restored_t.
 * Serialization writes only the modes that are not const; loading only fills loaded_, which the
 * constructor turns into rows after the two modes from scan_modes. Selecting a row, by the user or
 * through switch_to, emits mode_changed_signal with the mode's paths. busy_ stops change_current
 * from storing paths while that announcement runs.
 */
#include "scanner/mode_chooser.h"

#include "common/glade_xml.h"
#include "common/gsignals_holder.h"
#include "common/gtk_ptr.h"
#include "common/guarded.h"
#include "common/restored.h"
#include "common/zu_log.h"
#include "common/zu_tree_if.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"

#include <boost/serialization/split_member.hpp>

#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>
#include <cstdlib>

namespace zu {

namespace {

// col_count is the column count given to gtk_tree_store_new; col_mode holds an unowned pointer of
// type G_TYPE_POINTER.
enum { col_name, col_mode, col_count };

// A broken invariant (a row without a mode, a switch to a mode not listed, a
// null argument from GTK) is a programming error: it ends the process.
void require(bool condition, const char* what) {
  if (condition) return;
  log_at(level_alert, std::string("assertion failed: ") + what);
  std::abort();
}

// Merges every path list of the mode into one selector, which is what listeners of
// mode_changed_signal receive.
path_selector_templ<std::vector> paths_of(const scan_mode_t& mode) {
  path_selector_templ<std::vector> set;
  for (const path_list_t& list : mode.path_lists_const()) set.add_pathes(list.list());
  return set;
}

}  // namespace

class mode_chooser_t::impl : public zu_tree_if {
public:
  explicit impl(GtkTreeView* view);

  ~impl() override { clear(); }

  // A second call only empties the store, so the column and the two signal connections are made
  // once.
  void init_tree() override {
    if (store != nullptr) {
      clear();
      return;
    }
    store.reset(gtk_tree_store_new(col_count, G_TYPE_STRING, G_TYPE_POINTER));
    gtk_tree_view_set_model(tree, GTK_TREE_MODEL(store.get()));
    GtkTreeViewColumn* column = add_column(gettext("Scan Modes"), false);
    renderer_ = add_markup_attribute(column, col_name, PANGO_ELLIPSIZE_NONE);
    g_object_set(renderer_, "font", "bold", "height", 40, nullptr);
    g_object_set(renderer_, "editable", TRUE, nullptr);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    gtk_tree_selection_unselect_all(selection);
    signals_.connect(selection, "changed", &impl::selection_changed, this);
    signals_.connect(renderer_, "edited", &impl::on_edited, this);
  }

  void add_modes() {
    add_mode(scan_modes::full());
    add_mode(scan_modes::custom());
  }

  void add_mode(scan_mode_ptr mode) {
    require(mode != nullptr, "scan_mode");
    GtkTreeIter iter;
    gtk_tree_store_append(store.get(), &iter, nullptr);
    // The name column is markup; a mode's name is the user's own text.
    gtk_tree_store_set(store.get(), &iter, col_name, zu_utils::escape_markup(mode->name()).c_str(), col_mode,
                       mode.get(), -1);
    modes_.push_back(mode);
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(tree), &iter);
    save();
  }

  // Only a listed mode that is not const leaves the store and modes_. A const or unknown mode
  // changes nothing, yet the last mode is still chosen and the file still saved. The break
  // matters: the remaining copied iterators are stale after a removal.
  void remove_mode(scan_mode_ptr mode) {
    for (GtkTreeIter iter : all_iters()) {
      scan_mode_t* held = mode_at(&iter);
      if (mode && held == mode.get() && !mode->is_const()) {
        gtk_tree_store_remove(store.get(), &iter);
        modes_.erase(std::find(modes_.begin(), modes_.end(), mode));
        break;
      }
    }
    switch_to(modes_.back());
    save();
  }

  void switch_to(scan_mode_ptr mode) {
    bool found = false;
    GtkTreeIter row;
    for (GtkTreeIter iter : all_iters()) {
      // Every row is checked, so if a mode is listed twice the last row wins; an unlisted mode
      // aborts below.
      if (mode_at(&iter) == mode.get()) {
        row = iter;
        found = true;
      }
    }
    require(found, "found");
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(tree), &row);
    // Emitted directly, without setting busy_, so during this emission change_current does store
    // paths.
    mode_changed_signal(paths_of(*mode), mode->is_editable(), mode.get());
  }

  scan_mode_ptr selected() const {
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(tree), &model, &iter)) return scan_mode_ptr();
    return scan_mode_ptr(mode_at(&iter));
  }

  void change_current(const path_selector_templ<std::vector>& paths) {
    // While announce_selected emits, paths that listeners push back are dropped rather than
    // written into the mode.
    if (busy_) return;
    scan_mode_ptr mode = selected();
    if (!mode) {
      log_at(level_alert, gettext("no mode selected"));
      return;
    }
    if (!mode->is_editable()) return;
    const std::vector<std::string>& held = paths.get_store();
    // All of the mode's lists are replaced by one fixed list named after the mode. For example,
    // lists [a] and [b] with paths {c} become one list holding c.
    mode->path_lists().assign(1, path_list_t(mode->name(), path_list_t::fixed, held.begin(), held.end()));
    save();
  }

  template <class Archive>
  void save(Archive& ar, const unsigned int) const {
    // Modes marked const are rebuilt by add_modes at start, so only the others are stored.
    std::vector<scan_mode_t> user;
    for (const scan_mode_ptr& mode : modes_)
      if (!mode->is_const()) user.push_back(*mode);
    ar << user;
  }

  template <class Archive>
  void load(Archive& ar, const unsigned int) {
    ar >> loaded_;
  }

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    // split_member routes output archives to save and input archives to load.
    boost::serialization::split_member(ar, *this, 0u);
  }

  mode_changed_signal_t mode_changed_signal;

private:
  void save();

  scan_mode_t* mode_at(GtkTreeIter* iter) const {
    gpointer mode = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(store.get()), iter, col_mode, &mode, -1);
    require(mode != nullptr, "scan_mode");
    return static_cast<scan_mode_t*>(mode);
  }

  static gboolean find_all_iters(GtkTreeModel*, GtkTreePath*, GtkTreeIter* iter, gpointer data) {
    static_cast<std::vector<GtkTreeIter>*>(data)->push_back(*iter);
    // Returning FALSE keeps gtk_tree_model_foreach going, so every row is collected.
    return FALSE;
  }

  std::vector<GtkTreeIter> all_iters() const {
    std::vector<GtkTreeIter> iters;
    gtk_tree_model_foreach(GTK_TREE_MODEL(store.get()), &impl::find_all_iters, &iters);
    return iters;
  }

  static void selection_changed(GtkTreeSelection* selection, gpointer data) {
    guarded("mode selection", [=] { static_cast<impl*>(data)->announce_selected(selection); });
  }

  void announce_selected(GtkTreeSelection* selection) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(selection, &model, &iter)) return;
    scan_mode_t* mode = mode_at(&iter);
    // The editable property belongs to the single renderer, so it is reset for each newly selected
    // row; const modes cannot be renamed.
    g_object_set(renderer_, "editable", mode->is_const() ? FALSE : TRUE, nullptr);
    if (log_admits(level_debug)) {
      log_at(level_debug, "selected mode '" + mode->name() + "'");
      for (const path_list_t& list : mode->path_lists_const()) {
        log_at(level_debug, "select: " + zu_utils::to_str(list.list(), ", "));
      }
    }
    const path_selector_templ<std::vector> set = paths_of(*mode);
    busy_ = true;
    try {
      mode_changed_signal(set, mode->is_editable(), mode);
    } catch (...) {
      // busy_ is cleared on both paths, so a throwing listener cannot block change_current for
      // good.
      busy_ = false;
      throw;
    }
    busy_ = false;
  }

  static void on_edited(GtkCellRendererText*, gchar* path_str, gchar* new_text, gpointer data) {
    guarded("mode rename", [=] { rename(path_str, new_text, data); });
  }

  static void rename(const gchar* path_str, const gchar* new_text, gpointer data) {
    require(new_text != nullptr, "new_handler");
    require(path_str != nullptr, "path_str");
    require(data != nullptr, "pimpl");
    impl* self = static_cast<impl*>(data);
    GtkTreeModel* model = gtk_tree_view_get_model(self->tree);
    require(model != nullptr, "model");
    const tree_path_ptr path(gtk_tree_path_new_from_string(path_str));
    require(path != nullptr, "path");
    GtkTreeIter iter;
    require(gtk_tree_model_get_iter(model, &iter, path.get()), "correct_path");
    scan_mode_t* mode = self->mode_at(&iter);
    // For modes that are not const, empty text keeps the old name, but the file is saved either
    // way.
    if (!mode->is_const()) {
      if (*new_text != '\0') {
        gtk_tree_store_set(self->store.get(), &iter, col_name, zu_utils::escape_markup(new_text).c_str(), -1);
        mode->set_name(new_text);
      }
      self->save();
    }
  }

  // Every pointer in the store's col_mode column is owned by an entry here.
  std::vector<scan_mode_ptr> modes_;
  std::vector<scan_mode_t> loaded_;
  restored_t<impl> file_;
  gsignals_holder_t signals_;
  GtkCellRenderer* renderer_ = nullptr;
  bool busy_ = false;
};

}  // namespace zu

// The chooser's own class information in the state file: version 0, untracked.
BOOST_CLASS_VERSION(zu::mode_chooser_t::impl, 0)
BOOST_CLASS_TRACKING(zu::mode_chooser_t::impl, boost::serialization::track_never)

namespace zu {

mode_chooser_t::impl::impl(GtkTreeView* view)
    : zu_tree_if(view), file_(this, values::ravlo_dir() + "/.mode_chooser", false) {
  init_tree();
  add_modes();
  // On a bad file, loaded_ is cleared and the failure is logged as an alert; modes added before
  // the failure stay.
  try {
    file_.load();
    // The file is read whole before any mode joins the list.
    std::vector<scan_mode_t> stored;
    stored.swap(loaded_);
    for (const scan_mode_t& mode : stored) add_mode(scan_mode_ptr(new scan_mode_t(mode)));
  } catch (const std::exception& e) {
    loaded_.clear();
    log_at(level_alert, "invalid " + file_.path() + ":" + e.what());
  }
  // Start-up always ends with the mode from scan_modes::custom selected and announced.
  switch_to(scan_modes::custom());
}

void mode_chooser_t::impl::save() {
  // A failed write is handed to guarded at level_error, with the file's path as its label.
  guarded(file_.path().c_str(), level_error, [this] { file_.save(); });
}

// The tree view is looked up as "modes_treeview"; the public signal is a reference to impl's.
mode_chooser_t::mode_chooser_t(const glade_xml_t* xml)
    : impl_(new impl(GTK_TREE_VIEW(xml->get_widget("modes_treeview")))),
      mode_changed_signal(impl_->mode_changed_signal) {}

void mode_chooser_t::add_mode(scan_mode_ptr mode) { impl_->add_mode(mode); }
void mode_chooser_t::remove_mode(scan_mode_ptr mode) { impl_->remove_mode(mode); }
scan_mode_ptr mode_chooser_t::selected() const { return impl_->selected(); }
void mode_chooser_t::change_current(const path_selector_templ<std::vector>& paths) { impl_->change_current(paths); }

}  // namespace zu
