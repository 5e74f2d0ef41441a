/*
 * Builds the settings window from the row table settings_fields(). Each row is bound to a widget
 * wrapper and filled from the monitor and panel configurations. Apply writes back only the rows
 * whose widget changed, then stores the updater and scheduled-scan crontab entries and takes the
 * rows back when an entry cannot be stored. It then marks the written keys as the user's, lays the
 * proxy and limit values over the scanner ini and stores both configurations. A widget group
 * compares the widgets with their remembered values to make Apply sensitive or not. Three page
 * groups can be locked; locked rows keep their values when defaults are loaded.
 */
#include "settings/settings.h"

#include "common/combobox.h"
#include "common/glade_xml.h"
#include "common/gsignals_holder.h"
#include "common/guard_conf.h"
#include "common/guarded.h"
#include "common/scanner_conf.h"
#include "common/widget.h"
#include "common/widget_group.h"
#include "common/zu_conf.h"
#include "common/zu_error.h"
#include "common/zu_fs_list.h"
#include "common/zu_gtk_wrappers.h"
#include "common/zu_log.h"
#include "common/zu_menu_items.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "ravlo_config.h"
#include "scanner/multi_dir_tree.h"
#include "settings/crontab.h"
#include "settings/hq_settings.h"
#include "settings/list_editor.h"
#include "settings/scanner_ini_values.h"
#include "settings/settings_fields.h"
#include "settings/settings_peers.h"
#include "settings/sounds_view.h"
#include "settings/update_every.h"

#include <boost/make_shared.hpp>
#include <gtk/gtk.h>
#include <libintl.h>

#include <cassert>
#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zu {

namespace {

// The pop-up menu of the two excluded-path lists; it acts on the list it was last
// shown for.
class one_useful_class_t {
public:
  // Each item acts on editor_, which stays null until show_menu first runs, so an item activated
  // before then does nothing.
  explicit one_useful_class_t(const glade_xml_t* form)
      : menu_(form->get("list_editor_menu")),
        choose_(form->get("menuitem_choose")),
        remove_(form->get("menuitem_remove")) {
    items_.add_handler(GTK_MENU_ITEM(form->get("menuitem_add")), [this] {
      if (editor_) editor_->add();
    });
    items_.add_handler(GTK_MENU_ITEM(choose_), [this] {
      if (editor_) editor_->choose();
    });
    items_.add_handler(GTK_MENU_ITEM(remove_), [this] {
      if (editor_) editor_->remove();
    });
  }
  void show_menu(list_editor_t* editor) {
    assert(editor && "list_editor");
    editor_ = editor;
    // Choose needs exactly one selected row and Remove at least one, the same rules as the list's
    // own buttons.
    int const selected = editor->number_of_selected();
    gtk_widget_set_sensitive(choose_, selected == 1);
    gtk_widget_set_sensitive(remove_, selected >= 1);
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, nullptr, nullptr, 0, 0);
  }

private:
  GtkWidget* const menu_;
  GtkWidget* const choose_;
  GtkWidget* const remove_;
  list_editor_t* editor_ = nullptr;
  zu_menu_items_t items_;
};

// Ties a list editor to its Add, Choose and Remove buttons.
class other_useful_class_t {
public:
  // Holds the editor by shared pointer, and refreshes the two buttons once now and again at every
  // selection change.
  other_useful_class_t(const boost::shared_ptr<list_editor_t>& editor, GtkWidget* add, GtkWidget* choose,
                       GtkWidget* remove)
      : editor_(editor), choose_(choose), remove_(remove) {
    editor->selection_changed_signal.connect([this] { update(); });
    signals_.connect(add, "clicked", &other_useful_class_t::on_add, this);
    signals_.connect(choose, "clicked", &other_useful_class_t::on_choose, this);
    signals_.connect(remove, "clicked", &other_useful_class_t::on_remove, this);
    update();
  }

private:
  void update() {
    int const selected = editor_->number_of_selected();
    gtk_widget_set_sensitive(choose_, selected == 1);
    gtk_widget_set_sensitive(remove_, selected >= 1);
  }
  static void on_add(GtkButton*, other_useful_class_t* self) {
    guarded("settings: add path", [self] { self->editor_->add(); });
  }
  static void on_choose(GtkButton*, other_useful_class_t* self) {
    guarded("settings: choose path", [self] { self->editor_->choose(); });
  }
  static void on_remove(GtkButton*, other_useful_class_t* self) {
    guarded("settings: remove path", [self] { self->editor_->remove(); });
  }

  boost::shared_ptr<list_editor_t> editor_;
  GtkWidget* choose_;
  GtkWidget* remove_;
  gsignals_holder_t signals_;
};

// Widget wrappers by view type and value type; the row's kind picks one of them in bind.
typedef widget_t<_GtkSpinButton, double> spin_t;
typedef widget_t<_GtkRange, double> slider_t;
typedef widget_t<_GtkToggleButton, bool> check_t;
typedef widget_t<_GtkEntry, std::string> entry_t;
typedef widget_t<combobox_t, std::string> combo_t;
typedef widget_t<list_editor_t, std::vector<std::string>> paths_t;
typedef widget_t<multi_dir_tree_t, std::vector<std::string>> tree_t;
typedef widget_t<update_every_t, std::pair<int, int>> period_t;
typedef widget_t<sounds_view_t, std::vector<std::string>> sounds_t;

// A row's bound widget, its value passed as the table's field value; `restore` shows
// the remembered value again.
struct bound_field_t {
  boost::shared_ptr<widget_if> widget;
  std::function<field_value_t()> get;
  std::function<void(const field_value_t&)> set;
  std::function<void()> restore;
};

// Wraps one typed wrapper so the table can treat every kind alike: get packs the wrapper's value
// into field_value_t, and set reads back the alternative V.
template <class W, class V>
bound_field_t bound(const boost::shared_ptr<widget_t<W, V>>& widget) {
  return {widget, [widget] { return field_value_t(widget->get_value()); },
          [widget](const field_value_t& value) { widget->set_value(std::get<V>(value)); },
          [widget] { widget->restore(); }};
}

// The rows of the scheduled scan's crontab entry.
bool schedule_key(const std::string& key) { return key == "AutoScan" || key == "Schedule"; }

// Translated when called; each static list in action_words calls it once, so the language in force
// at first use stays.
std::vector<std::string> translated(std::initializer_list<const char*> words) {
  std::vector<std::string> texts;
  for (char const* word : words) texts.push_back(gettext(word));
  return texts;
}

// The display texts of an action box, in the order of its items.
const std::vector<std::string>& action_words(field_kind_t kind) {
  static std::vector<std::string> const infected = translated({"Report", "Cure", "Move", "Delete"});
  static std::vector<std::string> const incurable = translated({"Report", "Move", "Delete"});
  static std::vector<std::string> const other = translated({"Report", "Move", "Delete", "Ignore"});
  // Infected rows offer Cure, incurable rows lack it, and every other action kind offers Ignore in
  // fourth place.
  if (kind == field_kind_t::infected_actions) return infected;
  return kind == field_kind_t::incurable_actions ? incurable : other;
}

}  // namespace

class settings_t::impl {
public:
  impl(const glade_xml_t* form, guard_conf_t& monitor, zu_conf_t& panel, boost::shared_ptr<settings_peers_if> peers,
       boost::shared_ptr<hq_agent_if> agent);

  void fill(const guard_conf_t& monitor, const zu_conf_t& panel, bool all);
  std::set<std::string> take_values();
  // The members of the keys hold what the user chose (see common_conf_t::set_by_user).
  void set_by_user(const std::set<std::string>& edited);
  void store();
  void reset();
  // False when a schedule could not be stored; the user has been told why. A file that
  // cannot be written throws.
  bool apply_clicked();
  bool ok_clicked();
  // Apply (or OK, with `ok`), a failure logged and shown with its reason; true only
  // when everything was stored.
  bool stored_by(bool ok);
  void set_default_clicked();
  void changed() { gtk_widget_set_sensitive(apply_button_, TRUE); }
  void notchanged() { gtk_widget_set_sensitive(apply_button_, FALSE); }
  void set_scanner_page_sensitive(bool s);
  void set_marlix_page_sensitive(bool s);
  void set_updater_page_sensitive(bool s);
  void fill_guard_actions(const guard_conf_t& monitor);
  void update_quarantine_size_label(GtkRange* slider);

  static void apply_clicked_cb(GtkWidget*, impl* self) {
    guarded("settings/apply", [self] { self->stored_by(false); });
  }
  static void ok_clicked_cb(GtkWidget* button, impl* self) {
    bool stored = false;
    guarded("settings/ok", [&] { stored = self->stored_by(true); });
    // The window does not close as if all were stored: the hiding handler comes next.
    if (!stored) g_signal_stop_emission_by_name(button, "clicked");
  }
  static void cancel_clicked(GtkWidget*, impl* self) {
    guarded("settings/cancel", [self] { self->reset(); });
  }
  static void set_default_clicked_cb(GtkWidget*, impl* self) {
    guarded("settings/defaults", [self] { self->set_default_clicked(); });
  }
  static void hide_main_window(GtkWidget*, impl* self) {
    guarded("settings: hide", [self] { gtk_widget_hide(self->window_); });
  }
  static void update_quarantine_size_label_cb(GtkRange* slider, impl* self) {
    guarded("settings: quarantine size", [&] { self->update_quarantine_size_label(slider); });
  }

private:
  // The pages a lock makes insensitive and the label that then says why.
  struct page_group_t {
    page_group_t(const glade_xml_t& form, std::initializer_list<const char*> pages, const char* label);
    void set_sensitive(bool s) const;

    std::vector<GtkWidget*> pages;
    GtkWidget* label;
  };

  bound_field_t bind(const glade_xml_t& form, const settings_field_t& row);
  bool unlocked(field_gate_t gate) const;

  // Only the constructor looks widgets up; the ones needed later are kept here.
  GtkWidget* const window_;
  GtkWidget* const apply_button_;
  GtkWidget* const quarantine_label_;
  page_group_t const scanner_pages_;
  page_group_t const marlix_pages_;
  page_group_t const updater_pages_;
  guard_conf_t& monitor_;
  zu_conf_t& panel_;
  boost::shared_ptr<settings_peers_if> peers_;
  widget_group_t group_;
  one_useful_class_t menu_;
  hq_settings_t hq_;
  bool scanner_unlocked_ = true;
  bool marlix_unlocked_ = true;
  bool updater_unlocked_ = true;

  // One per row of settings_fields(), in its order; the wrappers keep the views they
  // were built on (list editors, folder tree, period, sounds table).
  std::vector<bound_field_t> fields_;
  boost::shared_ptr<period_t> period_;
  boost::shared_ptr<sounds_t> sounds_;
  // The button sets of the two excluded-path lists live as long as the window.
  std::vector<boost::shared_ptr<other_useful_class_t>> button_sets_;
  // Last, so that its connections are cut while everything they reach still exists.
  gsignals_holder_t signals_;
};

settings_t::impl::page_group_t::page_group_t(const glade_xml_t& form, std::initializer_list<const char*> names,
                                             const char* label_name)
    : label(form.get(label_name)) {
  for (const char* name : names) pages.push_back(form.get(name));
}

// Locking makes the pages insensitive and shows the label that says why; unlocking hides the label
// again.
void settings_t::impl::page_group_t::set_sensitive(bool s) const {
  for (GtkWidget* page : pages) gtk_widget_set_sensitive(page, s);
  zu_gtk_widget_set_visibility(label, !s);
}

// Builds the wrapper for one row from its kind. row.parts names the extra widgets, such as the
// Add, Choose and Remove buttons of a path list.
bound_field_t settings_t::impl::bind(const glade_xml_t& form, const settings_field_t& row) {
  auto get = [&form](const char* name) { return form.get(name); };
  GtkWidget* const widget = get(row.widget);
  switch (row.kind) {
    case field_kind_t::spin: return bound(boost::make_shared<spin_t>(widget));
    case field_kind_t::slider: return bound(boost::make_shared<slider_t>(widget));
    case field_kind_t::check: return bound(boost::make_shared<check_t>(widget));
    case field_kind_t::entry: return bound(boost::make_shared<entry_t>(widget));
    case field_kind_t::infected_actions:
    case field_kind_t::incurable_actions:
    case field_kind_t::other_actions: {
      // The combo's items take the words in order, so an item's position matches its place in
      // action_words.
      std::vector<std::string> const& words = action_words(row.kind);
      return bound(boost::make_shared<combo_t>(combobox_t::create(widget, words.begin(), words.end())));
    }
    // Made without words; what it lists is up to the combobox itself.
    case field_kind_t::sound_files: return bound(boost::make_shared<combo_t>(combobox_t::create(widget)));
    case field_kind_t::paths: {
      auto const editor = boost::make_shared<list_editor_t>(GTK_TREE_VIEW(widget), peers_);
      bound_field_t field = bound(boost::make_shared<paths_t>(editor));
      // Every path list shares one pop-up menu, which acts on the list it was last shown for.
      editor->menu_signal.connect([this](list_editor_t* e) { menu_.show_menu(e); });
      // parts 0 to 2 are the Add, Choose and Remove buttons; the set is kept in button_sets_ for
      // the window's lifetime.
      button_sets_.push_back(
          boost::make_shared<other_useful_class_t>(editor, get(row.parts[0]), get(row.parts[1]), get(row.parts[2])));
      return field;
    }
    case field_kind_t::tree:
      return bound(boost::make_shared<tree_t>(boost::make_shared<multi_dir_tree_t>(GTK_TREE_VIEW(widget))));
    case field_kind_t::period:
      // period_ is kept for apply_clicked. The other two radio buttons are parts 0 and 1, the spin
      // is part 2 and the combo is part 3.
      period_ = boost::make_shared<period_t>(boost::make_shared<update_every_t>(
          GTK_RADIO_BUTTON(widget), GTK_RADIO_BUTTON(get(row.parts[0])), GTK_RADIO_BUTTON(get(row.parts[1])),
          GTK_SPIN_BUTTON(get(row.parts[2])), GTK_COMBO_BOX(get(row.parts[3]))));
      return bound(period_);
    case field_kind_t::sounds:
      // sounds_ is kept for the sound player's table, which the constructor hands to the peers.
      sounds_ = boost::make_shared<sounds_t>(boost::make_shared<sounds_view_t>(
          GTK_TREE_VIEW(widget), GTK_COMBO_BOX_ENTRY(get(row.parts[0])), GTK_TOGGLE_BUTTON(get(row.parts[1])),
          GTK_TOGGLE_BUTTON(get(row.parts[2])), GTK_BUTTON(get(row.parts[3])), GTK_BUTTON(get(row.parts[4])), peers_));
      return bound(sounds_);
  }
  // Reached only for a kind that no case above handles.
  throw zu_error_t("settings", std::string("no view for the kind of ") + row.widget);
}

settings_t::impl::impl(const glade_xml_t* form, guard_conf_t& monitor, zu_conf_t& panel,
                       boost::shared_ptr<settings_peers_if> peers, boost::shared_ptr<hq_agent_if> agent)
    : window_(form->get("window1")),
      apply_button_(form->get("apply_button")),
      quarantine_label_(form->get("quarantine_size")),
      scanner_pages_(*form, {"scanner_page_1", "scanner_page_2", "scanner_page_3"}, "scanner_conf_block_label"),
      marlix_pages_(*form, {"marlix_page_1", "marlix_page_2"}, "guard_conf_block_label"),
      updater_pages_(*form, {"updater_page_1", "updater_page_2"}, "updater_conf_block_label"),
      monitor_(monitor),
      panel_(panel),
      peers_(std::move(peers)),
      menu_(form),
      hq_(form, agent) {
  log_at(level_verbose, "## construct settings ##");
  gtk_widget_hide(form->get("guard_settings"));
  gtk_widget_hide(form->get("hq_settings"));
  gtk_widget_hide(form->get("alignment19"));

  signals_.connect(form->get("quarantine_size_hscale"), "value-changed", &impl::update_quarantine_size_label_cb, this);
  // fields_ has to follow settings_fields() index for index, because fill, take_values,
  // apply_clicked and fill_guard_actions pair rows[i] with fields_[i].
  for (settings_field_t const& row : settings_fields()) fields_.push_back(bind(*form, row));

  // The sound player reads the table as the wrapper last read it.
  boost::shared_ptr<sounds_t> sounds = sounds_;
  // The lambda holds its own shared pointer, so the table stays reachable as long as the peers
  // keep the lambda.
  peers_->sound_table([sounds]() -> const notify::notify_map_t& { return sounds->get()->get_sounds_map(); });

  // Every row is filled, locked or not, before group_.remember, so later edits are compared with
  // the loaded values.
  fill(monitor, panel, true);

  signals_.connect(form->get("set_default_button"), "clicked", &impl::set_default_clicked_cb, this);
  // OK runs two handlers in this order: ok_clicked_cb stores the settings and stops the emission
  // on failure, so hide_main_window closes the window only after a successful store.
  signals_.connect(form->get("ok_button"), "clicked", &impl::ok_clicked_cb, this);
  signals_.connect(form->get("ok_button"), "clicked", &impl::hide_main_window, this);
  signals_.connect(apply_button_, "clicked", &impl::apply_clicked_cb, this);
  // Cancel first reloads every row, dropping unapplied edits, then hides; destroying the window
  // also reloads.
  signals_.connect(form->get("cancel_button"), "clicked", &impl::cancel_clicked, this);
  signals_.connect(form->get("cancel_button"), "clicked", &impl::hide_main_window, this);
  signals_.connect(window_, "destroy", &impl::cancel_clicked, this);

  // Every row's widget joins the group, whose two signals set whether Apply is sensitive.
  for (bound_field_t const& field : fields_) group_.add_widget(field.widget);
  group_.changed_signal.connect([this] { changed(); });
  group_.unchanged_signal.connect([this] { notchanged(); });
  group_.remember();
  // All three groups start unlocked, which also hides their lock labels.
  set_scanner_page_sensitive(true);
  set_marlix_page_sensitive(true);
  set_updater_page_sensitive(true);
}

// Rows with the none gate are always unlocked.
bool settings_t::impl::unlocked(field_gate_t gate) const {
  switch (gate) {
    case field_gate_t::monitor: return marlix_unlocked_;
    case field_gate_t::scanner: return scanner_unlocked_;
    case field_gate_t::updater: return updater_unlocked_;
    case field_gate_t::none: break;
  }
  return true;
}

// With all false, rows behind a locked page keep what they show, as when defaults are loaded. A
// row without a read accessor is never filled.
void settings_t::impl::fill(const guard_conf_t& monitor, const zu_conf_t& panel, bool all) {
  std::vector<settings_field_t> const& rows = settings_fields();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].access.read != nullptr && (all || unlocked(rows[i].gate)))
      fields_[i].set(rows[i].access.read(monitor, panel));
}

// Only the rows the user changed go into the settings: a widget cannot show every
// stored value (text that is not UTF-8 or holds a NUL, a number beyond its range, a
// word its box does not list), and what it shows instead must not replace what the
// user never touched. Gives the keys of the rows written.
std::set<std::string> settings_t::impl::take_values() {
  std::set<std::string> edited;
  std::vector<settings_field_t> const& rows = settings_fields();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Skips a row that has no write accessor or whose widget shows no change since it was last
    // remembered.
    if (rows[i].access.write == nullptr || !fields_[i].widget->changed()) continue;
    rows[i].access.write(fields_[i].get(), monitor_, panel_);
    // Null entries in keys are skipped; every other key of a written row counts as edited.
    for (char const* key : rows[i].keys)
      if (key != nullptr) edited.insert(key);
  }
  return edited;
}

void settings_t::impl::store() {
  // The monitor's file is written only when its configuration was read; the panel's file is
  // written every time.
  if (monitor_.loaded()) monitor_.store_config(false);
  panel_.store_config(false);
}

void settings_t::impl::reset() {
  // Reloads every row from the in-memory configurations and remembers them; settings_t::reset
  // reaches this too.
  fill(monitor_, panel_, true);
  group_.remember();
}

// A row's file decides which configurations learn the key: the panel's, the monitor's or both,
// always with an empty section.
void settings_t::impl::set_by_user(const std::set<std::string>& edited) {
  for (settings_field_t const& row : settings_fields())
    for (char const* key : row.keys) {
      if (key == nullptr || edited.count(key) == 0) continue;
      if (row.access.file == field_file_t::panel || row.access.file == field_file_t::both) panel_.set_by_user("", key);
      if (row.access.file == field_file_t::monitor || row.access.file == field_file_t::both)
        monitor_.set_by_user("", key);
    }
}

bool settings_t::impl::apply_clicked() {
  // The schedule is saved before take_values overwrites it, so it can be put back if the crontab
  // refuses the new one.
  bool const auto_scan = panel_.auto_scan;
  std::string const schedule = panel_.schedule;
  std::set<std::string> edited = take_values();
  std::vector<std::string> failures;
  std::string failure;
  // The updater entry is rewritten only when the period changed. On failure the wrapper shows its
  // remembered value, that value goes back into the panel, and both keys leave edited so they are
  // not marked as the user's.
  if (period_->changed()) {
    std::pair<int, int> const period = period_->get_value();
    if (!store_crontab_updater(period.first, period.second, *peers_, &failure)) {
      failures.push_back(failure);
      period_->restore();
      std::pair<int, int> const restored = period_->get_value();
      panel_.update_type = restored.first;
      panel_.update_timeout = restored.second;
      edited.erase("UpdateType");
      edited.erase("UpdateTimeout");
    }
  }
  // The scan's entry is rewritten only for a change of its rows; one that cannot be
  // stored takes its rows back, so that the settings never claim a schedule that the
  // crontab does not hold.
  if (edited.count("AutoScan") != 0 || edited.count("Schedule") != 0) {
    if (!store_crontab_scanner(panel_.auto_scan, panel_.schedule, *peers_, &failure)) {
      failures.push_back(failure);
      std::vector<settings_field_t> const& rows = settings_fields();
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].keys[0] != nullptr && schedule_key(rows[i].keys[0])) fields_[i].restore();
      panel_.auto_scan = auto_scan;
      panel_.schedule = schedule;
      edited.erase("AutoScan");
      edited.erase("Schedule");
    }
  }
  set_by_user(edited);
  // The user's scanner ini is read, given the edited proxy and limit values, and written back
  // before the two configurations are stored.
  std::string const path = values::ravlo_ini();
  scanner_conf_t ini;
  ini.init_config(path);
  set_scanner_ini_values(panel_, monitor_, edited, ini);
  ini.store_config(path, true);
  store();
  // Remembered after storing, even when a schedule failed, so later edits are compared with what
  // was just stored.
  group_.remember();
  if (failures.empty()) return true;
  std::string reasons;
  // Reasons are joined by newlines, so two failures both appear in the one warning.
  for (const std::string& reason : failures) reasons += (reasons.empty() ? "" : "\n") + reason;
  std::string const text = zu_utils::format(gettext("The schedule was not stored: %s"), reasons.c_str());
  peers_->show_warning(text);
  return false;
}

// With nothing changed, OK stores nothing and succeeds, so the window just closes.
bool settings_t::impl::ok_clicked() { return !group_.changed() || apply_clicked(); }

bool settings_t::impl::stored_by(bool ok) {
  try {
    return ok ? ok_clicked() : apply_clicked();
  } catch (const std::exception& e) {
    // The window stays as it is, Apply sensitive, so the user can put it right and retry.
    log_at(level_alert, e.what());
    peers_->show_warning(zu_utils::format(gettext("The settings were not stored: %s"), e.what()));
    return false;
  }
}

void settings_t::impl::set_default_clicked() {
  // Made once; each press reloads the shipped default files into them before filling.
  static zu_conf_t* const panel_defaults = new zu_conf_t;
  static guard_conf_t* const monitor_defaults = new guard_conf_t;
  panel_defaults->init_config(RAVLO_DATADIR "/ravlo-zu.conf");
  monitor_defaults->init_config(RAVLO_DATADIR "/ravlo-marlix.conf");
  // With all false, rows behind locked pages keep what they show.
  fill(*monitor_defaults, *panel_defaults, false);
}

void settings_t::impl::set_scanner_page_sensitive(bool s) {
  scanner_pages_.set_sensitive(s);
  // The flag is what fill and fill_guard_actions consult.
  scanner_unlocked_ = s;
}

void settings_t::impl::set_marlix_page_sensitive(bool s) {
  marlix_pages_.set_sensitive(s);
  marlix_unlocked_ = s;
}

void settings_t::impl::set_updater_page_sensitive(bool s) {
  updater_pages_.set_sensitive(s);
  updater_unlocked_ = s;
}

// Does nothing while the monitor pages are locked. Otherwise it loads every monitor-gated row,
// then remembers those rows so the new values do not count as edits, and then asks the group to
// update.
void settings_t::impl::fill_guard_actions(const guard_conf_t& monitor) {
  if (!marlix_unlocked_) return;
  std::vector<settings_field_t> const& rows = settings_fields();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].gate == field_gate_t::monitor) fields_[i].set(rows[i].access.read(monitor, panel_));
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].gate == field_gate_t::monitor) fields_[i].widget->remember();
  group_.update(boost::shared_ptr<widget_if>());
}

void settings_t::impl::update_quarantine_size_label(GtkRange* slider) {
  std::int64_t const available = zu_utils::fs_info(values::quarantine().c_str()).available;
  // The slider is a percentage of the free space where the quarantine lives: 25 with 8,000,000,000
  // bytes available gives 2,000,000,000 bytes, shown to one decimal in the unit that file_size_str
  // picks.
  auto const bytes = static_cast<std::int64_t>(double(available) * gtk_range_get_value(slider) * 0.01);
  std::pair<double, std::string> const size = zu_utils::file_size_str(bytes);
  gtk_label_set_text(GTK_LABEL(quarantine_label_),
                     zu_utils::format("%.1f %s", size.first, size.second.c_str()).c_str());
}

settings_t::settings_t(const glade_xml_t* form, guard_conf_t& monitor, zu_conf_t& panel,
                       boost::shared_ptr<settings_peers_if> peers, boost::shared_ptr<hq_agent_if> agent)
    : impl_(new impl(form, monitor, panel, std::move(peers), std::move(agent))) {}

void settings_t::set_scanner_page_sensitive(bool s) { impl_->set_scanner_page_sensitive(s); }
void settings_t::set_marlix_page_sensitive(bool s) { impl_->set_marlix_page_sensitive(s); }
void settings_t::set_updater_page_sensitive(bool s) { impl_->set_updater_page_sensitive(s); }
void settings_t::fill_guard_actions(const guard_conf_t& monitor) { impl_->fill_guard_actions(monitor); }
void settings_t::reset() { impl_->reset(); }

}  // namespace zu
