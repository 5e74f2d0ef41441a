#include "quarantine/zu_quarantine.h"

#include "common/file_operations.h"
#include "common/glade_xml.h"
#include "common/glib_ptr.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/zu_conf.h"
#include "common/zu_dialogs.h"
#include "common/zu_error.h"
#include "common/zu_glade_handlers.h"
#include "common/zu_log.h"
#include "common/zu_pictures.h"
#include "common/zu_switcher.h"
#include "common/zu_translate.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "journal/notify_id.h"
#include "quarantine/qu_cleanup.h"
#include "quarantine/qu_result.h"
#include "quarantine/quarantine_gtk.h"
#include "quarantine/quarantine_stats.h"
#include "report_parser/entry_type.h"
#include "results/file_result.h"
#include "zulan/component.h"
#include "zulan/guard_api.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

#include <boost/archive/text_oarchive.hpp>

#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>
#include <ctime>
#include <sstream>

namespace zu {
namespace {

char const source[] = "Quarantine";

void journal_write(notify::notify_id kind, const std::string& text) { zu_main()->journal().write(source, kind, text); }

GtkWindow* main_window() {
  try {
    glade_xml_t* xml = zu_main()->xml();
    return xml != nullptr ? GTK_WINDOW(xml->get("window1")) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::string choose_original_default(const std::string& name) {
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(gettext("Choose File"), main_window(), GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL,
                                  GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
  std::string chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    const gchar_ptr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (file != nullptr) chosen = file.get();
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

// The panel's outlets, each with its fallback.
struct settings_t {
  static std::string path() {
    return quarantine_outlets().quarantine_path ? quarantine_outlets().quarantine_path() : values::quarantine();
  }
  // False without settings: no clean-up is better than one by made-up limits.
  static bool limits(int& days, unsigned& size) {
    quarantine_outlets_t& o = quarantine_outlets();
    if (o.day_timeout && o.size) {
      days = o.day_timeout();
      size = o.size();
      return true;
    }
    zu_conf_t* conf = zu_main()->conf();
    if (conf == nullptr) return false;
    days = conf->quarantine_timeout;
    size = static_cast<unsigned>(std::max(conf->quarantine_size, 0));
    return true;
  }
  static void exclude(const std::string& path) {
    if (quarantine_outlets().exclude) {
      quarantine_outlets().exclude(path);
    } else if (guard_api()->get_status() == 2) {
      guard_api()->exclude(path);
    }
  }
};

}  // namespace

quarantine_outlets_t& quarantine_outlets() {
  static quarantine_outlets_t outlets;
  return outlets;
}

class zu_quarantine_t::impl {
public:
  explicit impl(const glade_xml_t* xml)
      : xml_(xml),
        tree_(new quarantine_gtk_t(GTK_TREE_VIEW(xml->get("quarantine_treeview")), GTK_MENU(xml->get("popup_menu")))),
        stats_(new quarantine_stats_t(xml)) {
    GtkWidget* action_button = xml->get("action_button");
    tree_->selection_signal.connect([action_button](bool any) { gtk_widget_set_sensitive(action_button, any); });
    gtk_widget_set_sensitive(action_button, !tree_->get_selected().empty());
    signals_.connect(xml->get("restore_menuitem"), "activate", &impl::restore_activated_callback, this);
    signals_.connect(xml->get("restore_to_menuitem"), "activate", &impl::restore_to_callback, this);
    signals_.connect(xml->get("remove_menuitem"), "activate", &impl::remove_activated_callback, this);
    signals_.connect(main_widget(), "show", &impl::refresh_callback, this);
    for (char const* name : {"restore_radioitem", "restore_to_radioitem", "delete_radioitem"})
      signals_.connect(xml->get(name), "activate", &impl::default_action_changed, this);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(xml->get("restore_radioitem")), TRUE);
    show_action(gettext("Restore"), zu_pictures::restore());
    signals_.connect(action_button, "clicked", &impl::action_button_clicked, this);
  }

  void refresh();
  void restore_activated();
  void restore_to_activated();
  void remove_activated();

private:
  // The page's content: the component's main widget, else the only child of its window.
  GtkWidget* main_widget() const {
    component_t* component = zu_main()->component("Quarantine");
    if (component != nullptr && component->inited()) return component->get_main_widget();
    return gtk_bin_get_child(GTK_BIN(xml_->get("window1")));
  }

  quarantine_model_t store() const { return quarantine_model_t(settings_t::path(), 0600, -1, -1); }

  void show_action(const char* label, GdkPixbuf* picture) {
    gtk_label_set_text(GTK_LABEL(xml_->get("action_button_label")), label);
    gtk_image_set_from_pixbuf(GTK_IMAGE(xml_->get("action_image")), picture);
  }

  bool active(const char* radio) const { return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(xml_->get(radio))); }

  // Restores one entry to `target`, asking before a file standing there is replaced.
  void restore_record(quarantine_model_t& store, qu_file_t& record) {
    std::string const& target = record.status.original_name;
    bool replace = false;
    if (!target.empty() && file_operations::file_or_link_exists(target) && !file_operations::directory_exists(target)) {
      std::string const question = zu_utils::format(gettext("File '%s' already exists. Replace it?"), target.c_str());
      replace = quarantine_outlets().ask_replace ? quarantine_outlets().ask_replace(question)
                                                 : zu_utils::ask_dialog(question, false, main_window());
    }
    settings_t::exclude(target);
    store.restore(record, replace);
  }

  qu_file_list_t::iterator find(qu_file_list_t& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), qu_file_list_find_by_basename(name));
  }

  void restore_by_filename(qu_file_list_t& list, const std::string& name) {
    auto found = find(list, name);
    if (found == list.end()) return;
    qu_file_t& record = **found;
    if (record.status.original_name.empty())
      record.status.original_name = quarantine_outlets().choose_original ? quarantine_outlets().choose_original(name)
                                                                         : choose_original_default(name);
    quarantine_model_t s = store();
    restore_record(s, record);
    std::ostringstream archive;
    {
      boost::archive::text_oarchive out(archive);
      file_result_t const result = restored_result(record, std::time(nullptr));
      out << result;
    }
    zu_main()->results().add_report(archive.str());
    std::string const original = record.status.original_name;
    list.erase(found);
    journal_write(notify::info, zu_utils::format("%s %s %s", name.c_str(), gettext("restored to"), original.c_str()));
  }

  void restore_to_by_filename(qu_file_list_t& list, const std::string& name, const std::string& directory) {
    auto found = find(list, name);
    if (found == list.end()) return;
    qu_file_t& record = **found;
    record.status.original_name = directory + "/" + name;
    quarantine_model_t s = store();
    restore_record(s, record);
    std::string const original = record.status.original_name;
    list.erase(found);
    journal_write(notify::info, zu_utils::format("%s %s %s", name.c_str(), gettext("restored to"), original.c_str()));
  }

  void remove_by_filename(qu_file_list_t& list, const std::string& name) {
    auto found = find(list, name);
    if (found == list.end()) return;
    quarantine_model_t s = store();
    s.remove(**found);
    list.erase(found);
    journal_write(notify::info, zu_utils::format("%s %s", name.c_str(), gettext("removed")));
  }

  // Runs `one` for every selected name; failures are journaled with `failure` and the
  // loop goes on; more than one success gives the summary.
  template <class One>
  void for_selected(const std::vector<std::string>& names, const char* failure, const char* summary, One one) {
    int done = 0;
    for (auto const& name : names) {
      try {
        one(name);
        ++done;
      } catch (const std::exception& e) {
        std::string const text = std::string(gettext(failure)) + e.what();
        log_at(level_alert, text);
        journal_write(notify::errors, text);
      }
    }
    if (done > 1)
      journal_write(notify::info, zu_utils::format(gettext(summary), done, zu_utils::to_str(names, ", ").c_str()));
  }

  static void default_action_changed(GtkMenuItem*, gpointer data) {
    impl* self = static_cast<impl*>(data);
    if (self->active("restore_to_radioitem"))
      self->show_action(gettext("Restore to ..."), zu_pictures::restore_to());
    else if (self->active("delete_radioitem"))
      self->show_action(gettext("Remove"), zu_pictures::remove());
    else
      self->show_action(gettext("Restore"), zu_pictures::restore());
  }

  static void action_button_clicked(GtkButton*, gpointer data) {
    zu::guarded("", [data] {
      impl* self = static_cast<impl*>(data);
      if (self->active("restore_to_radioitem"))
        self->restore_to_activated();
      else if (self->active("delete_radioitem"))
        self->remove_activated();
      else
        self->restore_activated();
    });
  }
  static void restore_activated_callback(GtkMenuItem*, gpointer data) {
    zu::guarded("", [data] { static_cast<impl*>(data)->restore_activated(); });
  }
  static void restore_to_callback(GtkMenuItem*, gpointer data) {
    zu::guarded("", [data] { static_cast<impl*>(data)->restore_to_activated(); });
  }
  static void remove_activated_callback(GtkMenuItem*, gpointer data) {
    zu::guarded("", [data] { static_cast<impl*>(data)->remove_activated(); });
  }
  static void refresh_callback(GtkWidget*, gpointer data) {
    zu::guarded("", [data] { static_cast<impl*>(data)->refresh(); });
  }

  const glade_xml_t* xml_;
  boost::shared_ptr<quarantine_gtk_t> tree_;
  boost::shared_ptr<quarantine_stats_t> stats_;
  gsignals_holder_t signals_;
};

void zu_quarantine_t::impl::refresh() {
  log_at(level_verbose, gettext("refresh Quarantine"));
  quarantine_model_t s = store();
  s.remove_incomplete();
  int days = 0;
  unsigned size = 0;
  bool const limited = settings_t::limits(days, size);
  if (limited) remove_obsoleted(s, days, size, std::time(nullptr));
  tree_->clear();
  qu_file_list_t const list = s.get_file_list();
  stats_->clear();
  for (auto const& record : list) {
    tree_->add(record->status, record->damaged_info);
    stats_->add(report::entry_info_t(report::entry_virus, report::virus_type_of_word(record->status.type)));
  }
  stats_->set_quarantine_size(get_qu_size(list));
  stats_->set_quarantine_size_percent(limited ? used_share(list, size) : 0);
  stats_->update_view();
}

void zu_quarantine_t::impl::restore_activated() {
  std::vector<std::string> const names = tree_->get_selected();
  qu_file_list_t list = store().get_file_list();
  for_selected(names, "cannot restore ", "restored %d files: %s",
               [this, &list](const std::string& name) { restore_by_filename(list, name); });
  refresh();
}

void zu_quarantine_t::impl::restore_to_activated() {
  std::vector<std::string> const names = tree_->get_selected();
  qu_file_list_t list = store().get_file_list();
  std::string const directory =
      quarantine_outlets().choose_directory ? quarantine_outlets().choose_directory() : zu_gtk_choose_path("", 2);
  if (directory.empty()) return;
  for_selected(names, "cannot restore ", "restored %d files: %s",
               [this, &list, &directory](const std::string& name) { restore_to_by_filename(list, name, directory); });
  refresh();
}

void zu_quarantine_t::impl::remove_activated() {
  std::vector<std::string> const names = tree_->get_selected();
  std::string details;
  for (auto const& name : names) details += name + "\n";
  std::string const question = gettext("Do you really want to delete files?");
  bool const yes = quarantine_outlets().ask_remove ? quarantine_outlets().ask_remove(question, details)
                                                   : zu_utils::ask_dialog_ext(question, details, false, main_window());
  if (yes) {
    qu_file_list_t list = store().get_file_list();
    for_selected(names, "cannot remove ", "removed %d files: %s",
                 [this, &list](const std::string& name) { remove_by_filename(list, name); });
  }
  refresh();
}

zu_quarantine_t::zu_quarantine_t(const glade_xml_t* xml) : impl_(new impl(xml)) {}

zu_quarantine_t::~zu_quarantine_t() = default;

zu_quarantine_t* quarantine() {
  static active_t active;
  switcher_t guard(active, active);
  static zu_quarantine_t* const page = [] {
    component_t* component = zu_main()->component("Quarantine");
    if (component == nullptr || !component->inited()) throw zu_error_t("", "the quarantine page is not loaded yet");
    // Lives as long as the process, like the form it is built on.
    return new zu_quarantine_t(component->xml());
  }();
  return page;
}

}  // namespace zu
