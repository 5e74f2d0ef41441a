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
#include "settings/settings_peers.h"
#include "settings/sounds_view.h"
#include "settings/update_every.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <cassert>
#include <cstdint>

namespace zu {

namespace {

void log_alert(const std::string& text) {
  if (log_admits(level_alert)) logger_t::default_logger_instance().log(level_alert, text);
}

// The pop-up menu of the two excluded-path lists; it acts on the list it was last
// shown for.
class one_useful_class_t {
public:
  explicit one_useful_class_t(const glade_xml_t* form) : form_(form) {
    items_.add_handler(GTK_MENU_ITEM(form->get("menuitem_add")), [this] { if (editor_) editor_->add(); });
    items_.add_handler(GTK_MENU_ITEM(form->get("menuitem_choose")), [this] { if (editor_) editor_->choose(); });
    items_.add_handler(GTK_MENU_ITEM(form->get("menuitem_remove")), [this] { if (editor_) editor_->remove(); });
  }
  void show_menu(list_editor_t* editor) {
    assert(editor && "list_editor");
    if (menu_ == nullptr) menu_ = form_->get("list_editor_menu");
    editor_ = editor;
    int const selected = editor->number_of_selected();
    gtk_widget_set_sensitive(form_->get("menuitem_choose"), selected == 1);
    gtk_widget_set_sensitive(form_->get("menuitem_remove"), selected >= 1);
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, nullptr, nullptr, 0, 0);
  }

private:
  const glade_xml_t* form_;
  GtkWidget* menu_ = nullptr;
  list_editor_t* editor_ = nullptr;
  zu_menu_items_t items_;
};

// Ties a list editor to its Add, Choose and Remove buttons.
class other_useful_class_t {
public:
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

typedef widget_t<_GtkSpinButton, double> spin_t;
typedef widget_t<_GtkRange, double> slider_t;
typedef widget_t<_GtkToggleButton, bool> check_t;
typedef widget_t<_GtkEntry, std::string> entry_t;
typedef widget_t<combobox_t, std::string> combo_t;
typedef widget_t<list_editor_t, std::vector<std::string>> paths_t;
typedef widget_t<multi_dir_tree_t, std::vector<std::string>> tree_t;
typedef widget_t<update_every_t, std::pair<int, int>> period_t;
typedef widget_t<sounds_view_t, std::vector<std::string>> sounds_t;

int truncated(double value) { return static_cast<int>(value); }

// The action combo boxes of one block, in the order of their settings keys.
struct actions_t {
  boost::shared_ptr<combo_t> infected, incurable, suspicious, adware, dialers, jokes, hacktools, riskware;
};

}  // namespace

class settings_t::impl {
public:
  impl(const glade_xml_t* form, guard_conf_t& monitor, zu_conf_t& panel);

  void fill(const guard_conf_t& monitor, const zu_conf_t& panel, bool all);
  void fill_guard(const guard_conf_t& monitor);
  void take_values();
  void store();
  void reset();
  void apply_clicked();
  void ok_clicked();
  void set_default_clicked();
  void changed() { gtk_widget_set_sensitive(get("apply_button"), TRUE); }
  void notchanged() { gtk_widget_set_sensitive(get("apply_button"), FALSE); }
  void set_scanner_page_sensitive(bool s);
  void set_marlix_page_sensitive(bool s);
  void set_updater_page_sensitive(bool s);
  void fill_guard_actions(const guard_conf_t& monitor);
  void update_quarantine_size_label(GtkRange* slider);

  static void apply_clicked_cb(GtkWidget*, impl* self) { self->apply_clicked(); }
  static void ok_clicked_cb(GtkWidget*, impl* self) { self->ok_clicked(); }
  static void cancel_clicked(GtkWidget*, impl* self) {
    try {
      self->reset();
    } catch (const std::exception& e) {
      log_alert(e.what());
    }
  }
  static void set_default_clicked_cb(GtkWidget*, impl* self) { self->set_default_clicked(); }
  static void hide_main_window(GtkWidget*, impl* self) {
    guarded("settings: hide", [self] { gtk_widget_hide(self->get("window1")); });
  }
  static void update_quarantine_size_label_cb(GtkRange* slider, impl* self) {
    guarded("settings: quarantine size", [&] { self->update_quarantine_size_label(slider); });
  }

private:
  GtkWidget* get(const char* name) const { return form_->get(name); }
  template <class W>
  W* widget(const char* name) const {
    return reinterpret_cast<W*>(get(name));
  }
  void build_block(const char* prefix, boost::shared_ptr<paths_t>& excluded, actions_t& actions,
                   boost::shared_ptr<spin_t>& size, boost::shared_ptr<spin_t>& time,
                   boost::shared_ptr<check_t>& archives, boost::shared_ptr<list_editor_t>& editor);
  void set_page_group(const char* const* pages, const char* label, bool s);

  const glade_xml_t* form_;
  guard_conf_t& monitor_;
  zu_conf_t& panel_;
  widget_group_t group_;
  gsignals_holder_t signals_;
  one_useful_class_t menu_;
  hq_settings_t hq_;
  bool scanner_unlocked_ = true;
  bool marlix_unlocked_ = true;
  bool updater_unlocked_ = true;

  // The bound widgets, in the order of the pages.
  boost::shared_ptr<paths_t> guard_excluded_;
  actions_t guard_actions_;
  boost::shared_ptr<spin_t> guard_max_size_, guard_max_time_;
  boost::shared_ptr<check_t> guard_archives_;
  boost::shared_ptr<paths_t> scanner_excluded_;
  actions_t scanner_actions_;
  boost::shared_ptr<spin_t> scanner_max_size_, scanner_max_time_;
  boost::shared_ptr<check_t> scanner_archives_;
  boost::shared_ptr<check_t> auto_scan_;
  boost::shared_ptr<spin_t> day_, hour_, minute_;
  boost::shared_ptr<tree_t> scan_paths_;
  boost::shared_ptr<check_t> keep_backup_;
  boost::shared_ptr<slider_t> quarantine_timeout_, quarantine_size_;
  boost::shared_ptr<period_t> period_;
  boost::shared_ptr<check_t> use_proxy_;
  boost::shared_ptr<entry_t> proxy_address_;
  boost::shared_ptr<spin_t> proxy_port_;
  boost::shared_ptr<check_t> use_auth_;
  boost::shared_ptr<entry_t> proxy_user_, proxy_pass_;
  boost::shared_ptr<check_t> notify_;
  boost::shared_ptr<slider_t> notify_timeout_;
  boost::shared_ptr<check_t> play_sound_, sound_interval_;
  boost::shared_ptr<spin_t> sound_since_, sound_to_;
  boost::shared_ptr<sounds_t> sounds_;
  boost::shared_ptr<combo_t> sound_files_;
  boost::shared_ptr<check_t> use_command_;
  boost::shared_ptr<entry_t> command_;

  // The editors and their button sets live as long as the window.
  boost::shared_ptr<list_editor_t> guard_editor_, scanner_editor_;
  std::vector<boost::shared_ptr<other_useful_class_t>> button_sets_;
  boost::shared_ptr<multi_dir_tree_t> tree_;
  GtkWidget* quarantine_label_ = nullptr;
};

namespace {

std::vector<std::string> translated(std::initializer_list<const char*> words) {
  std::vector<std::string> texts;
  for (char const* word : words) texts.push_back(gettext(word));
  return texts;
}

}  // namespace

void settings_t::impl::build_block(const char* prefix, boost::shared_ptr<paths_t>& excluded, actions_t& actions,
                                   boost::shared_ptr<spin_t>& size, boost::shared_ptr<spin_t>& time,
                                   boost::shared_ptr<check_t>& archives,
                                   boost::shared_ptr<list_editor_t>& editor) {
  std::string const p = prefix;
  auto name = [&p](const char* rest) { return p + rest; };
  size.reset(new spin_t(get(name("_maxfilesize_spinbutton").c_str())));
  time.reset(new spin_t(get(name("_maxtime_spinbutton").c_str())));
  archives.reset(new check_t(get(name("_checkarchives_checkbutton").c_str())));
  static std::vector<std::string> const infected = translated({"Report", "Cure", "Move", "Delete"});
  static std::vector<std::string> const incurable = translated({"Report", "Move", "Delete"});
  static std::vector<std::string> const general = translated({"Report", "Move", "Delete", "Ignore"});
  auto combo = [&](const char* rest, const std::vector<std::string>& words) {
    return boost::shared_ptr<combo_t>(
        new combo_t(combobox_t::create(get(name(rest).c_str()), words.begin(), words.end())));
  };
  actions.infected = combo("_infected_combobox", infected);
  actions.incurable = combo("_incurable_combobox", incurable);
  actions.suspicious = combo("_suspicious_combobox", general);
  actions.adware = combo("_adware_combobox", general);
  actions.dialers = combo("_dialers_combobox", general);
  actions.jokes = combo("_jokes_combobox", general);
  actions.hacktools = combo("_hacktools_combobox", general);
  actions.riskware = combo("_riskware_combobox", general);
  editor.reset(new list_editor_t(GTK_TREE_VIEW(get(name("_excluded_treeview").c_str()))));
  excluded.reset(new paths_t(editor));
  editor->menu_signal.connect([this](list_editor_t* e) { menu_.show_menu(e); });
  button_sets_.push_back(boost::shared_ptr<other_useful_class_t>(
      new other_useful_class_t(editor, get(name("_add_exc_button").c_str()), get(name("_choose_exc_button").c_str()),
                               get(name("_remove_exc_button").c_str()))));
}

settings_t::impl::impl(const glade_xml_t* form, guard_conf_t& monitor, zu_conf_t& panel)
    : form_(form), monitor_(monitor), panel_(panel), menu_(form), hq_(form, make_panel_hq_agent()) {
  if (log_admits(level_verbose)) logger_t::default_logger_instance().log(level_verbose, "## construct settings ##");
  gtk_widget_hide(get("guard_settings"));
  gtk_widget_hide(get("hq_settings"));
  gtk_widget_hide(get("alignment19"));

  build_block("guard", guard_excluded_, guard_actions_, guard_max_size_, guard_max_time_, guard_archives_,
              guard_editor_);
  build_block("scanner", scanner_excluded_, scanner_actions_, scanner_max_size_, scanner_max_time_,
              scanner_archives_, scanner_editor_);

  auto_scan_.reset(new check_t(get("schedule_autostart_checkbox")));
  day_.reset(new spin_t(get("schedule_day_spinbutton")));
  hour_.reset(new spin_t(get("schedule_hour_spinbutton")));
  minute_.reset(new spin_t(get("schedule_minute_spinbutton")));
  tree_.reset(new multi_dir_tree_t(GTK_TREE_VIEW(get("schedule_treeview"))));
  scan_paths_.reset(new tree_t(tree_));
  scan_paths_->set_value(panel.scan_pathes);

  signals_.connect(get("quarantine_size_hscale"), "value-changed", &impl::update_quarantine_size_label_cb, this);
  keep_backup_.reset(new check_t(get("save_backup_checkbutton")));
  quarantine_timeout_.reset(new slider_t(get("quarantine_timeout_hscale")));
  quarantine_size_.reset(new slider_t(get("quarantine_size_hscale")));

  period_.reset(new period_t(boost::shared_ptr<update_every_t>(new update_every_t(
      widget<GtkRadioButton>("auto_radiobutton"), widget<GtkRadioButton>("every_radiobutton"),
      widget<GtkRadioButton>("disable_radiobutton"), widget<GtkSpinButton>("every_spinbutton"),
      widget<GtkComboBox>("every_combobox")))));
  use_proxy_.reset(new check_t(get("use_proxy_checkbutton")));
  proxy_address_.reset(new entry_t(get("http_proxy_entry")));
  proxy_port_.reset(new spin_t(get("http_port_spinbutton")));
  use_auth_.reset(new check_t(get("use_auth_checkbutton")));
  proxy_user_.reset(new entry_t(get("proxy_user_entry")));
  proxy_pass_.reset(new entry_t(get("proxy_pass_entry")));

  notify_.reset(new check_t(get("show_notifies_checkbutton")));
  notify_timeout_.reset(new slider_t(get("notify_timeout_hscale")));
  play_sound_.reset(new check_t(get("play_sound_checkbutton")));
  sound_interval_.reset(new check_t(get("only_since_checkbutton")));
  sound_since_.reset(new spin_t(get("play_since_spinbutton")));
  sound_to_.reset(new spin_t(get("play_to_spinbutton")));
  use_command_.reset(new check_t(get("use_command_checkbutton")));
  command_.reset(new entry_t(get("command_entry")));
  sound_files_.reset(new combo_t(combobox_t::create(get("sounds_comboboxentry"))));
  sounds_.reset(new sounds_t(boost::shared_ptr<sounds_view_t>(new sounds_view_t(
      widget<GtkTreeView>("sounds_treeview"), widget<GtkComboBoxEntry>("sounds_comboboxentry"),
      widget<GtkToggleButton>("play_sound_checkbutton"), widget<GtkToggleButton>("show_notifies_checkbutton"),
      widget<GtkButton>("sounds_button"), widget<GtkButton>("sounds_open_button")))));

  // The sound player reads the table as the wrapper last read it.
  settings_peers_t const& peers = settings_peers();
  if (peers.sound_table) {
    boost::shared_ptr<sounds_t> sounds = sounds_;
    peers.sound_table([sounds]() -> const notify::notify_map_t& { return sounds->get()->get_sounds_map(); });
  }

  fill(monitor, panel, true);

  signals_.connect(get("set_default_button"), "clicked", &impl::set_default_clicked_cb, this);
  signals_.connect(get("ok_button"), "clicked", &impl::ok_clicked_cb, this);
  signals_.connect(get("ok_button"), "clicked", &impl::hide_main_window, this);
  signals_.connect(get("apply_button"), "clicked", &impl::apply_clicked_cb, this);
  signals_.connect(get("cancel_button"), "clicked", &impl::cancel_clicked, this);
  signals_.connect(get("cancel_button"), "clicked", &impl::hide_main_window, this);
  signals_.connect(get("window1"), "destroy", &impl::cancel_clicked, this);

  boost::shared_ptr<widget_if> const members[] = {
      guard_excluded_, guard_actions_.infected, guard_actions_.incurable, guard_actions_.suspicious,
      guard_actions_.adware, guard_actions_.dialers, guard_actions_.jokes, guard_actions_.hacktools,
      guard_actions_.riskware, guard_max_size_, guard_max_time_, guard_archives_,
      scanner_excluded_, scanner_actions_.infected, scanner_actions_.incurable, scanner_actions_.suspicious,
      scanner_actions_.adware, scanner_actions_.dialers, scanner_actions_.jokes, scanner_actions_.hacktools,
      scanner_actions_.riskware, scanner_max_size_, scanner_max_time_, scanner_archives_,
      auto_scan_, day_, hour_, minute_, scan_paths_,
      keep_backup_, quarantine_timeout_, quarantine_size_,
      period_, use_proxy_, proxy_address_, proxy_port_, use_auth_, proxy_user_, proxy_pass_,
      notify_, notify_timeout_, play_sound_, sound_interval_, sound_since_, sound_to_, sounds_, sound_files_,
      use_command_, command_};
  static_assert(sizeof(members) / sizeof(members[0]) == 49, "every bound widget joins the group");
  for (auto const& member : members) group_.add_widget(member);
  group_.changed_signal.connect([this] { changed(); });
  group_.unchanged_signal.connect([this] { notchanged(); });
  group_.remember();
  set_scanner_page_sensitive(true);
  set_marlix_page_sensitive(true);
  set_updater_page_sensitive(true);
}

void settings_t::impl::fill_guard(const guard_conf_t& monitor) {
  guard_actions_.infected->set_value(monitor.infected_files);
  guard_actions_.incurable->set_value(monitor.incurable_files);
  guard_actions_.suspicious->set_value(monitor.suspicious_files);
  guard_actions_.adware->set_value(monitor.action_adware);
  guard_actions_.dialers->set_value(monitor.action_dialers);
  guard_actions_.jokes->set_value(monitor.action_jokes);
  guard_actions_.hacktools->set_value(monitor.action_hacktools);
  guard_actions_.riskware->set_value(monitor.action_riskware);
  guard_excluded_->set_value(monitor.excluded_paths);
  guard_max_size_->set_value(monitor.max_file_size_to_scan);
  guard_archives_->set_value(monitor.check_archives);
  guard_max_time_->set_value(monitor.scan_file_timeout);
}

void settings_t::impl::fill(const guard_conf_t& monitor, const zu_conf_t& panel, bool all) {
  if (all || marlix_unlocked_) fill_guard(monitor);
  if (all || scanner_unlocked_) {
    scanner_actions_.infected->set_value(panel.scanner_infected_files);
    scanner_actions_.incurable->set_value(panel.scanner_incurable_files);
    scanner_actions_.suspicious->set_value(panel.scanner_suspicious_files);
    scanner_actions_.adware->set_value(panel.scanner_action_adware);
    scanner_actions_.dialers->set_value(panel.scanner_action_dialers);
    scanner_actions_.jokes->set_value(panel.scanner_action_jokes);
    scanner_actions_.hacktools->set_value(panel.scanner_action_hacktools);
    scanner_actions_.riskware->set_value(panel.scanner_action_riskware);
    scanner_excluded_->set_value(panel.scanner_excluded_paths);
    scanner_max_size_->set_value(panel.scanner_max_file_size_to_scan);
    scanner_archives_->set_value(panel.scanner_check_archives);
    scanner_max_time_->set_value(panel.scanner_scan_file_timeout);
  }
  // One box for both QuarantineKeep keys; the monitor's shows when its settings were
  // read, else the panel's, which is then the only one the box writes.
  keep_backup_->set_value(monitor.loaded() ? monitor.quarantine_keep : panel.quarantine_keep);
  quarantine_timeout_->set_value(panel.quarantine_timeout);
  quarantine_size_->set_value(panel.quarantine_size);
  if (all || updater_unlocked_) {
    period_->set_value(std::make_pair(panel.update_type, panel.update_timeout));
    use_proxy_->set_value(panel.use_proxy);
    proxy_address_->set_value(panel.proxy_address);
    proxy_port_->set_value(panel.proxy_port);
    use_auth_->set_value(panel.use_proxy_auth);
    proxy_user_->set_value(panel.proxy_user);
    proxy_pass_->set_value(panel.proxy_pass);
  }
  scan_paths_->set_value(panel.scan_pathes);
  auto_scan_->set_value(panel.auto_scan);
  notify_->set_value(panel.notify);
  notify_timeout_->set_value(panel.notify_timeout);
  play_sound_->set_value(panel.play_sound);
  sound_interval_->set_value(panel.play_sound_interval);
  sound_since_->set_value(panel.play_sound_since);
  sound_to_->set_value(panel.play_sound_to);
  // After the master switches, which rewrite whole columns when they toggle.
  sounds_->set_value(panel.sounds);
  use_command_->set_value(panel.sound_use_command);
  command_->set_value(panel.sound_command);
  int day = 0;
  int hour = 0;
  int minute = 0;
  parse_schedule(panel.schedule, day, hour, minute);
  clamp_schedule(hour, minute);
  day_->set_value(day);
  hour_->set_value(hour);
  minute_->set_value(minute);
}

void settings_t::impl::take_values() {
  // Settings of the monitor that were never read are not written either: the window
  // would otherwise store what it showed in their place.
  if (monitor_.loaded()) {
    monitor_.infected_files = guard_actions_.infected->get_value();
    monitor_.incurable_files = guard_actions_.incurable->get_value();
    monitor_.suspicious_files = guard_actions_.suspicious->get_value();
    monitor_.action_adware = guard_actions_.adware->get_value();
    monitor_.action_dialers = guard_actions_.dialers->get_value();
    monitor_.action_jokes = guard_actions_.jokes->get_value();
    monitor_.action_hacktools = guard_actions_.hacktools->get_value();
    monitor_.action_riskware = guard_actions_.riskware->get_value();
    monitor_.excluded_paths = guard_excluded_->get_value();
    monitor_.max_file_size_to_scan = truncated(guard_max_size_->get_value());
    monitor_.check_archives = guard_archives_->get_value();
    monitor_.scan_file_timeout = truncated(guard_max_time_->get_value());
    monitor_.quarantine_keep = keep_backup_->get_value();
  }

  panel_.scanner_infected_files = scanner_actions_.infected->get_value();
  panel_.scanner_incurable_files = scanner_actions_.incurable->get_value();
  panel_.scanner_suspicious_files = scanner_actions_.suspicious->get_value();
  panel_.scanner_action_adware = scanner_actions_.adware->get_value();
  panel_.scanner_action_dialers = scanner_actions_.dialers->get_value();
  panel_.scanner_action_jokes = scanner_actions_.jokes->get_value();
  panel_.scanner_action_hacktools = scanner_actions_.hacktools->get_value();
  panel_.scanner_action_riskware = scanner_actions_.riskware->get_value();
  panel_.scanner_excluded_paths = scanner_excluded_->get_value();
  panel_.scanner_max_file_size_to_scan = truncated(scanner_max_size_->get_value());
  panel_.scanner_check_archives = scanner_archives_->get_value();
  panel_.scanner_scan_file_timeout = truncated(scanner_max_time_->get_value());
  panel_.auto_scan = auto_scan_->get_value();
  panel_.schedule = format_schedule(truncated(day_->get_value()), truncated(hour_->get_value()),
                                    truncated(minute_->get_value()));
  panel_.scan_pathes = scan_paths_->get_value();
  panel_.quarantine_keep = keep_backup_->get_value();
  panel_.quarantine_timeout = truncated(quarantine_timeout_->get_value());
  panel_.quarantine_size = truncated(quarantine_size_->get_value());
  std::pair<int, int> const period = period_->get_value();
  panel_.update_type = period.first;
  panel_.update_timeout = period.second;
  panel_.use_proxy = use_proxy_->get_value();
  panel_.proxy_address = proxy_address_->get_value();
  panel_.proxy_port = truncated(proxy_port_->get_value());
  panel_.use_proxy_auth = use_auth_->get_value();
  panel_.proxy_user = proxy_user_->get_value();
  panel_.proxy_pass = proxy_pass_->get_value();
  panel_.notify = notify_->get_value();
  panel_.notify_timeout = truncated(notify_timeout_->get_value());
  panel_.play_sound = play_sound_->get_value();
  panel_.play_sound_interval = sound_interval_->get_value();
  panel_.play_sound_since = truncated(sound_since_->get_value());
  panel_.play_sound_to = truncated(sound_to_->get_value());
  panel_.sounds = sounds_->get_value();
  panel_.sound_use_command = use_command_->get_value();
  panel_.sound_command = command_->get_value();
}

void settings_t::impl::store() {
  if (monitor_.loaded()) monitor_.store_config(false);
  panel_.store_config(false);
}

void settings_t::impl::reset() {
  fill(monitor_, panel_, true);
  group_.remember();
}

void settings_t::impl::apply_clicked() {
  try {
    take_values();
    if (period_->changed()) {
      std::pair<int, int> const period = period_->get_value();
      if (!store_crontab_updater(period.first, period.second)) {
        period_->restore();
        std::pair<int, int> const restored = period_->get_value();
        panel_.update_type = restored.first;
        panel_.update_timeout = restored.second;
      }
    }
    std::string const path = values::ravlo_dir() + "/ravlo32.ini";
    scanner_conf_t ini;
    ini.init_config(path);
    set_scanner_ini_values(panel_, monitor_, ini);
    ini.store_config(path, true);
    update_crontab_scanner(panel_.auto_scan, panel_.schedule);
    store();
    group_.remember();
  } catch (const std::exception& e) {
    log_alert(e.what());
  }
}

void settings_t::impl::ok_clicked() {
  if (group_.changed()) apply_clicked();
}

void settings_t::impl::set_default_clicked() {
  try {
    static zu_conf_t* const panel_defaults = new zu_conf_t;
    static guard_conf_t* const monitor_defaults = new guard_conf_t;
    panel_defaults->init_config(RAVLO_DATADIR "/ravlo-zu.conf");
    monitor_defaults->init_config(RAVLO_DATADIR "/ravlo-marlix.conf");
    fill(*monitor_defaults, *panel_defaults, false);
  } catch (const std::exception& e) {
    log_alert(e.what());
  }
}

void settings_t::impl::set_page_group(const char* const* pages, const char* label, bool s) {
  for (; *pages != nullptr; ++pages) gtk_widget_set_sensitive(get(*pages), s);
  zu_gtk_widget_set_visibility(get(label), !s);
}

void settings_t::impl::set_scanner_page_sensitive(bool s) {
  static char const* const pages[] = {"scanner_page_1", "scanner_page_2", "scanner_page_3", nullptr};
  set_page_group(pages, "scanner_conf_block_label", s);
  scanner_unlocked_ = s;
}

void settings_t::impl::set_marlix_page_sensitive(bool s) {
  static char const* const pages[] = {"marlix_page_1", "marlix_page_2", nullptr};
  set_page_group(pages, "guard_conf_block_label", s);
  marlix_unlocked_ = s;
}

void settings_t::impl::set_updater_page_sensitive(bool s) {
  static char const* const pages[] = {"updater_page_1", "updater_page_2", nullptr};
  set_page_group(pages, "updater_conf_block_label", s);
  updater_unlocked_ = s;
}

void settings_t::impl::fill_guard_actions(const guard_conf_t& monitor) {
  if (!marlix_unlocked_) return;
  fill_guard(monitor);
  boost::shared_ptr<widget_if> const members[] = {
      guard_actions_.infected, guard_actions_.incurable, guard_actions_.suspicious, guard_actions_.adware,
      guard_actions_.dialers, guard_actions_.jokes, guard_actions_.hacktools, guard_actions_.riskware,
      guard_excluded_, guard_max_size_, guard_archives_, guard_max_time_};
  for (auto const& member : members) member->remember();
  group_.update(boost::shared_ptr<widget_if>());
}

void settings_t::impl::update_quarantine_size_label(GtkRange* slider) {
  if (quarantine_label_ == nullptr) quarantine_label_ = get("quarantine_size");
  std::int64_t const available = zu_utils::fs_info(values::quarantine().c_str()).available;
  auto const bytes = static_cast<std::int64_t>(double(available) * gtk_range_get_value(slider) * 0.01);
  std::pair<double, std::string> const size = zu_utils::file_size_str(bytes);
  gtk_label_set_text(GTK_LABEL(quarantine_label_), zu_utils::format("%.1f %s", size.first, size.second.c_str()).c_str());
}

settings_t::settings_t(const glade_xml_t* form, guard_conf_t& monitor, zu_conf_t& panel)
    : impl_(new impl(form, monitor, panel)) {}

void settings_t::set_scanner_page_sensitive(bool s) { impl_->set_scanner_page_sensitive(s); }
void settings_t::set_marlix_page_sensitive(bool s) { impl_->set_marlix_page_sensitive(s); }
void settings_t::set_updater_page_sensitive(bool s) { impl_->set_updater_page_sensitive(s); }
void settings_t::fill_guard_actions(const guard_conf_t& monitor) { impl_->fill_guard_actions(monitor); }
void settings_t::reset() { impl_->reset(); }

}  // namespace zu
