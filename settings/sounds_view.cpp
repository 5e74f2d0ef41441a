/*
 * Builds the sounds page over a GTK tree store with one row per event kind and the file box, play
 * and open buttons, and two master check buttons. A row's file is shown in the file box when the
 * row is selected, and an edit in the box is written back to the selected row. Master toggles
 * write their whole column, and a cell toggle makes its master show the column's state. Handler
 * blocking keeps these paths from feeding each other. get and set convert the rows to and from
 * item strings and rebuild the sounds map. The widget_t specializations bind the model's row
 * changes and the file-box signal to the settings form.
 */
#include "settings/sounds_view.h"

#include "common/gsignals_holder.h"
#include "common/gtk_ptr.h"
#include "common/guarded.h"
#include "common/tree_cell.h"
#include "common/zu_tree_if.h"
#include "settings/settings_peers.h"
#include "settings/sound_items.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>
#include <cassert>

namespace zu {

namespace {

// These indices must match the type order given to gtk_tree_store_new in init_tree: two booleans,
// an int, then two strings.
enum column_t { sound_column = 0, notify_column = 1, kind_column = 2, description_column = 3, file_column = 4 };

}  // namespace

class sounds_view_t::impl : public zu_tree_if {
public:
  // The sound file box and the names it offers, in the order added.
  struct combobox_entry_t {
    GtkComboBoxEntry* widget;
    std::vector<std::string> files;
  };
  struct parsed_item_t {
    bool sound;
    bool notify;
    int kind;
    std::string file;
  };

  impl(GtkTreeView* view, GtkComboBoxEntry* files, GtkToggleButton* sound_master, GtkToggleButton* notify_master,
       GtkButton* play, GtkButton* open, boost::shared_ptr<settings_peers_if> peers)
      : zu_tree_if(view),
        combo{files, {}},
        sound_master(sound_master),
        notify_master(notify_master),
        peers(std::move(peers)) {
    // add_row indexes this list by kind, so its order gives each kind its description; the assert
    // checks only the count.
    m_sounds_descriptions = {gettext("Important message"),
                             gettext("Scanning finished"),
                             gettext("Threats detected"),
                             gettext("Failed to check file"),
                             gettext("Update required"),
                             gettext("Program launched"),
                             gettext("Errors"),
                             gettext("Info")};
    assert(m_sounds_descriptions.size() == notify::number_of_the_sounds);
    init_tree();
    // The handler ids of the file box and both masters are kept so that on_selection and
    // toggle_row can block them later.
    signals.connect(gtk_tree_view_get_selection(tree), "changed", &impl::on_selection, this);
    signals.connect(open, "clicked", &impl::on_open, this);
    signals.connect(play, "clicked", &impl::on_play, this);
    combo_handler = signals.connect(combo.widget, "changed", &impl::on_combo, this);
    notify_handler = signals.connect(notify_master, "toggled", &impl::on_notify_master, this);
    sound_handler = signals.connect(sound_master, "toggled", &impl::on_sound_master, this);
    // Each add_row selects its new row, so the selection is cleared afterwards and the page starts
    // with no row selected.
    for (int kind = 0; kind < int(notify::number_of_the_sounds); ++kind) add_row(kind);
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tree));
  }
  ~impl() override = default;

  // A second call only clears the rows and keeps the existing store and columns. The view shows
  // description, Notify, Sound and File, which is not the model's column order.
  void init_tree() override {
    if (store != nullptr) {
      clear();
      return;
    }
    store.reset(gtk_tree_store_new(5, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING));
    gtk_tree_view_set_model(tree, GTK_TREE_MODEL(store.get()));
    gtk_tree_view_set_rules_hint(tree, TRUE);
    GtkTreeViewColumn* description = add_column("", true);
    gtk_tree_view_column_set_min_width(description, 250);
    add_text_attribute(description, description_column, PANGO_ELLIPSIZE_NONE);
    GtkTreeViewColumn* notify = add_column(gettext("Notify"), false);
    gtk_tree_view_column_set_min_width(notify, 120);
    // The toggle renderer reports the row as a path string, and toggle_row flips that cell.
    signals.connect(add_toggle_attribute(notify, notify_column, PANGO_ELLIPSIZE_NONE), "toggled",
                    &impl::on_notify_toggled, this);
    GtkTreeViewColumn* sound = add_column(gettext("Sound"), false);
    gtk_tree_view_column_set_min_width(sound, 100);
    signals.connect(add_toggle_attribute(sound, sound_column, PANGO_ELLIPSIZE_NONE), "toggled", &impl::on_sound_toggled,
                    this);
    add_text_attribute(add_column(gettext("File"), false), file_column, PANGO_ELLIPSIZE_MIDDLE);
  }

  GtkTreeModel* model() const { return GTK_TREE_MODEL(store.get()); }

  void add_row(int kind) {
    GtkTreeIter row;
    gtk_tree_store_append(store.get(), &row, nullptr);
    gtk_tree_store_set(store.get(), &row, sound_column, FALSE, notify_column, FALSE, kind_column, kind,
                       description_column, m_sounds_descriptions[kind].c_str(), file_column, "", -1);
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(tree), &row);
    // The empty name is offered with each row, but offer skips names already listed, so the box
    // holds it only once.
    offer(std::string());
  }

  std::string combo_text() const {
    GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo.widget));
    // There is no entry child to read from, so the text is empty.
    return entry != nullptr ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
  }

  void offer(const std::string& file) {
    if (std::find(combo.files.begin(), combo.files.end(), file) != combo.files.end()) return;
    combo.files.push_back(file);
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo.widget), file.c_str());
    // Making the new name active emits the box's "changed" unless the caller blocked it, and
    // on_combo then writes the name into the selected row.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo.widget), int(combo.files.size()) - 1);
  }

  void select_file(const std::string& file) {
    auto const found = std::find(combo.files.begin(), combo.files.end(), file);
    // An existing name is only made active, which also emits "changed". An unknown name is
    // appended through offer.
    if (found != combo.files.end())
      gtk_combo_box_set_active(GTK_COMBO_BOX(combo.widget), int(found - combo.files.begin()));
    else
      offer(file);
  }

  bool selected_row(GtkTreeIter* row) const {
    const selected_rows_ptr paths = selected_rows(tree);
    // Only the first selected path counts; the result is false when nothing is selected or the
    // path has no row.
    return paths && gtk_tree_model_get_iter(model(), row, first_path(paths));
  }

  // Gives one item per row, in model order. For example, kind 2 with sound on, notify off and the
  // file "a.wav" gives "1:0:2:a.wav".
  std::vector<std::string> items() const {
    std::vector<std::string> result;
    GtkTreeIter row;
    for (bool more = gtk_tree_model_get_iter_first(model(), &row); more;
         more = gtk_tree_model_iter_next(model(), &row)) {
      gboolean sound = FALSE;
      gboolean notify = FALSE;
      gint kind = 0;
      gtk_tree_model_get(model(), &row, sound_column, &sound, notify_column, &notify, kind_column, &kind, -1);
      result.push_back(format_sound_item(
          sound_item_t{sound != FALSE, notify != FALSE, kind, tree_cell_text(model(), &row, file_column)}));
    }
    return result;
  }

  // Each valid item updates the first row of its kind, and items whose kind has no row are
  // dropped. Rows that no item names keep their values, and the masters and the file box are left
  // as they are.
  void apply(const std::vector<std::string>& list) {
    for (std::string const& text : list) {
      sound_item_t item;
      if (text.empty() || !parse_sound_item(text, item)) continue;
      GtkTreeIter row;
      for (bool more = gtk_tree_model_get_iter_first(model(), &row); more;
           more = gtk_tree_model_iter_next(model(), &row)) {
        gint kind = 0;
        gtk_tree_model_get(model(), &row, kind_column, &kind, -1);
        if (kind != item.kind) continue;
        gtk_tree_store_set(store.get(), &row, sound_column, item.sound, notify_column, item.notify, file_column,
                           item.file.c_str(), -1);
        break;
      }
    }
  }

  // The master switch follows the column: active as the first row, inconsistent when
  // the rows differ. Its own handler is blocked so the column is not rewritten.
  void toggle_row(const gchar* path, int column, GtkToggleButton* master, unsigned long handler) {
    GtkTreeIter row;
    if (!gtk_tree_model_get_iter_from_string(model(), &row, path)) return;
    gboolean value = FALSE;
    gtk_tree_model_get(model(), &row, column, &value, -1);
    // Flips the clicked cell before the whole column is scanned.
    gtk_tree_store_set(store.get(), &row, column, !value, -1);
    bool first = false;
    bool differs = false;
    bool have_first = false;
    // For example, the values on, off, on give first = true and differs = true, so the master
    // shows active and inconsistent.
    for (bool more = gtk_tree_model_get_iter_first(model(), &row); more;
         more = gtk_tree_model_iter_next(model(), &row)) {
      gtk_tree_model_get(model(), &row, column, &value, -1);
      if (!have_first) {
        first = value != FALSE;
        have_first = true;
      } else if ((value != FALSE) != first) {
        differs = true;
      }
    }
    // Without the block, setting active would run master_toggled and write the first row's value
    // over the whole column.
    g_signal_handler_block(master, handler);
    gtk_toggle_button_set_active(master, first);
    gtk_toggle_button_set_inconsistent(master, differs);
    g_signal_handler_unblock(master, handler);
  }

  void master_toggled(GtkToggleButton* master, int column) {
    // A click settles the mixed state, and then the master's state is written to every row. Each
    // write emits the model's "row-changed".
    gtk_toggle_button_set_inconsistent(master, FALSE);
    gboolean const active = gtk_toggle_button_get_active(master);
    GtkTreeIter row;
    for (bool more = gtk_tree_model_get_iter_first(model(), &row); more; more = gtk_tree_model_iter_next(model(), &row))
      gtk_tree_store_set(store.get(), &row, column, active, -1);
  }

  static void on_notify_toggled(GtkCellRendererToggle*, gchar* path, impl* self) {
    guarded("sounds: notify",
            [&] { self->toggle_row(path, notify_column, self->notify_master, self->notify_handler); });
  }
  static void on_sound_toggled(GtkCellRendererToggle*, gchar* path, impl* self) {
    guarded("sounds: sound", [&] { self->toggle_row(path, sound_column, self->sound_master, self->sound_handler); });
  }
  static void on_notify_master(GtkToggleButton* button, impl* self) {
    guarded("sounds: notify master", [&] { self->master_toggled(button, notify_column); });
  }
  static void on_sound_master(GtkToggleButton* button, impl* self) {
    guarded("sounds: sound master", [&] { self->master_toggled(button, sound_column); });
  }
  static void on_selection(GtkTreeSelection*, impl* self) {
    guarded("sounds: selection", [&] {
      GtkTreeIter row;
      if (!self->selected_row(&row)) return;
      const std::string file = tree_cell_text(self->model(), &row, file_column);
      // The block stops the shown name from being written back to the row and from emitting
      // changed.
      g_signal_handler_block(self->combo.widget, self->combo_handler);
      self->select_file(file);
      g_signal_handler_unblock(self->combo.widget, self->combo_handler);
    });
  }
  static void on_combo(GtkComboBox*, impl* self) {
    guarded("sounds: file", [&] {
      std::string const text = self->combo_text();
      GtkTreeIter row;
      // An empty box text leaves the row's file as it is, but changed is emitted either way.
      if (!text.empty() && self->selected_row(&row))
        gtk_tree_store_set(self->store.get(), &row, file_column, text.c_str(), -1);
      self->changed();
    });
  }
  static void on_play(GtkButton*, impl* self) {
    guarded("sounds: play", [&] {
      std::string const text = self->combo_text();
      // It plays the file box's text, which may be unsaved typing, and not the stored file of the
      // row.
      if (!text.empty()) self->peers->play_file(text);
    });
  }
  static void on_open(GtkButton*, impl* self) {
    // When the chooser is cancelled, the box text comes back unchanged and is only reselected. A
    // new path is added and made active unblocked, so on_combo stores it in the selected row.
    guarded("sounds: open", [&] { self->select_file(self->peers->choose_path(self->combo_text(), 0)); });
  }

  boost::signals2::signal<void()> changed;
  combobox_entry_t combo;
  unsigned long combo_handler = 0;
  // Rebuilt only by get and set, so edits in the table are seen by the sound player only after the
  // next get.
  notify::notify_map_t map;
  GtkToggleButton* sound_master;
  GtkToggleButton* notify_master;
  unsigned long sound_handler = 0;
  unsigned long notify_handler = 0;
  std::vector<std::string> m_sounds_descriptions;
  boost::shared_ptr<settings_peers_if> peers;
  gsignals_holder_t signals;
};

// changed_signal is bound to the impl's signal, so it stays valid only while impl_ lives.
sounds_view_t::sounds_view_t(GtkTreeView* view, GtkComboBoxEntry* files, GtkToggleButton* sound_master,
                             GtkToggleButton* notify_master, GtkButton* play, GtkButton* open,
                             boost::shared_ptr<settings_peers_if> peers)
    : impl_(new impl(view, files, sound_master, notify_master, play, open, std::move(peers))),
      changed_signal(impl_->changed) {}

sounds_view_t::~sounds_view_t() = default;

// Reading also refreshes the sounds map from the current rows, through the impl pointer, even in
// this const method.
std::vector<std::string> sounds_view_t::get() const {
  std::vector<std::string> items = impl_->items();
  impl_->map = sounds_map(items);
  return items;
}

void sounds_view_t::set(const std::vector<std::string>& items) {
  impl_->apply(items);
  // The map follows the given list, including items whose kind matched no row in apply.
  impl_->map = sounds_map(items);
}

// The reference points into the impl and stays valid for the view's lifetime. Its content changes
// on each get or set.
const notify::notify_map_t& sounds_view_t::get_sounds_map() const { return impl_->map; }

GtkTreeView* sounds_view_t::get_treeview() const { return impl_->get_tree(); }

template <>
std::vector<std::string> widget_t<sounds_view_t, std::vector<std::string>>::get_value() const {
  return get()->get();
}
template <>
void widget_t<sounds_view_t, std::vector<std::string>>::set_value(const std::vector<std::string>& value) {
  get()->set(value);
}
template <>
void widget_t<sounds_view_t, std::vector<std::string>>::connect_signals() {
  // "row-changed" fires on every cell write: cell toggles, master toggles, apply, and file writes
  // from the box. changed_signal adds the box edits, whether or not they changed a row.
  g_signal_connect(gtk_tree_view_get_model(get()->get_treeview()), "row-changed", G_CALLBACK(bind_4), this);
  get()->changed_signal.connect([this] { bind_2(nullptr, this); });
}

}  // namespace zu
