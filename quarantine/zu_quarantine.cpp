/*
 * Drives the Quarantine page by wiring the tree view, the popup menu items, the action button and
 * its three radio items to handlers that restore, restore to a chosen directory or remove the
 * selected entries. Each action reads the selected basenames from the tree, loads a fresh file
 * list from a quarantine_model_t built on the peers' quarantine path, and runs every name through
 * for_selected. It then calls refresh. refresh drops incomplete entries, applies the peers' age
 * and size limits when they exist, and refills the tree and the statistics from what is left. The
 * menu, button and page-show callbacks get the impl as user data and run their work inside
 * zu::guarded.
 */
#include "quarantine/zu_quarantine.h"

#include "common/file_operations.h"
#include "common/glade_xml.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/notify_id.h"
#include "common/quarantine_model.h"
#include "common/zu_log.h"
#include "common/zu_pictures.h"
#include "common/zu_utils.h"
#include "quarantine/qu_cleanup.h"
#include "quarantine/qu_result.h"
#include "quarantine/quarantine_gtk.h"
#include "quarantine/quarantine_peers.h"
#include "quarantine/quarantine_stats.h"
#include "report_parser/entry_type.h"
#include "results/file_result.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace zu {
namespace {

char const source[] = "Quarantine";

}  // namespace

// Holds the peers, the tree, the statistics and the page widgets. Its own address is the user data
// of every signal connected through signals_.
class zu_quarantine_t::impl {
public:
  impl(const glade_xml_t* xml, GtkWidget* page, boost::shared_ptr<quarantine_peers_if> peers)
      : peers_(std::move(peers)),
        tree_(new quarantine_gtk_t(GTK_TREE_VIEW(xml->get("quarantine_treeview")), GTK_MENU(xml->get("popup_menu")))),
        stats_(new quarantine_stats_t(xml)),
        action_button_(xml->get("action_button")),
        action_label_(xml->get("action_button_label")),
        action_image_(xml->get("action_image")),
        restore_radio_(xml->get("restore_radioitem")),
        restore_to_radio_(xml->get("restore_to_radioitem")),
        delete_radio_(xml->get("delete_radioitem")) {
    GtkWidget* action_button = action_button_;
    // The lambda captures the raw widget pointer, not this, and makes the button clickable only
    // while the tree reports a selection.
    tree_->selection_signal.connect([action_button](bool any) { gtk_widget_set_sensitive(action_button, any); });
    // Sets the starting sensitivity from the current selection, before any selection change is
    // reported.
    gtk_widget_set_sensitive(action_button_, !tree_->get_selected().empty());
    signals_.connect(xml->get("restore_menuitem"), "activate", &impl::restore_activated_callback, this);
    signals_.connect(xml->get("restore_to_menuitem"), "activate", &impl::restore_to_callback, this);
    signals_.connect(xml->get("remove_menuitem"), "activate", &impl::remove_activated_callback, this);
    signals_.connect(page, "show", &impl::refresh_callback, this);
    // All three radio items share one handler, which looks at which item is active rather than at
    // which one fired.
    for (GtkWidget* radio : {restore_radio_, restore_to_radio_, delete_radio_})
      signals_.connect(radio, "activate", &impl::default_action_changed, this);
    // Restore is the starting default action, and the button is labelled to match it right away.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(restore_radio_), TRUE);
    show_action(gettext("Restore"), zu_pictures::restore());
    signals_.connect(action_button_, "clicked", &impl::action_button_clicked, this);
  }

  void refresh();
  void restore_activated();
  void restore_to_activated();
  void remove_activated();

private:
  // A new model is built on every call, so the quarantine path is read from the peers afresh for
  // each action.
  quarantine_model_t store() const { return quarantine_model_t(peers_->quarantine_path(), 0600, -1, -1); }

  void show_action(const char* label, GdkPixbuf* picture) {
    gtk_label_set_text(GTK_LABEL(action_label_), label);
    gtk_image_set_from_pixbuf(GTK_IMAGE(action_image_), picture);
  }

  // Every journal entry from this page carries the source name Quarantine.
  void journal_write(notify::notify_id kind, const std::string& text) { peers_->journal_write(source, kind, text); }

  static bool active(GtkWidget* radio) { return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(radio)); }

  // Restores one entry to `target`, asking before a file standing there is replaced.
  void restore_record(quarantine_model_t& store, qu_file_t& record) {
    std::string const& target = record.status.original_name;
    bool replace = false;
    // The question is asked only for a non-empty target that exists as a file or link and is not a
    // directory; otherwise replace stays false.
    if (!target.empty() && file_operations::file_or_link_exists(target) && !file_operations::directory_exists(target)) {
      std::string const question = zu_utils::format(gettext("File '%s' already exists. Replace it?"), target.c_str());
      replace = peers_->ask_replace(question);
    }
    // Exclusion of the target is requested before the restore, whatever the user answered about
    // replacing.
    peers_->exclude(target);
    store.restore(record, replace);
  }

  // With duplicate basenames, the first match in list order wins.
  qu_file_list_t::iterator find(qu_file_list_t& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), qu_file_list_find_by_basename(name));
  }

  void restore_by_filename(qu_file_list_t& list, const std::string& name) {
    auto found = find(list, name);
    // A name no longer in the list returns without throwing, for example one already handled
    // earlier in the same selection. for_selected therefore still counts it as done.
    if (found == list.end()) return;
    qu_file_t& record = **found;
    // An entry with no recorded original location gets one from the peers before it is restored.
    if (record.status.original_name.empty()) record.status.original_name = peers_->choose_original(name);
    quarantine_model_t s = store();
    restore_record(s, record);
    peers_->add_restored(restored_result(record, std::time(nullptr)));
    // The target is copied before erase, because erasing the element may destroy the record it
    // refers to.
    std::string const original = record.status.original_name;
    // Erasing keeps later names in the same loop from matching this entry again.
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
        // The translated failure text is followed directly by the exception message, which is why
        // the prefixes end in a space. Exceptions not derived from std::exception leave the loop.
        std::string const text = std::string(gettext(failure)) + e.what();
        log_at(level_alert, text);
        journal_write(notify::errors, text);
      }
    }
    // The summary joins all selected names, failed ones included. With names a, b, c where b
    // throws, done is 2 and the line reads "restored 2 files: a, b, c". With one success, only
    // that entry's own line is written.
    if (done > 1)
      journal_write(notify::info, zu_utils::format(gettext(summary), done, zu_utils::to_str(names, ", ").c_str()));
  }

  // Restore is the fallback when neither the Restore to item nor the Remove item is active.
  static void default_action_changed(GtkMenuItem*, gpointer data) {
    impl* self = static_cast<impl*>(data);
    if (active(self->restore_to_radio_))
      self->show_action(gettext("Restore to ..."), zu_pictures::restore_to());
    else if (active(self->delete_radio_))
      self->show_action(gettext("Remove"), zu_pictures::remove());
    else
      self->show_action(gettext("Restore"), zu_pictures::restore());
  }

  // Checks the radio items in the same order as default_action_changed, so the button label
  // matches the action that runs.
  static void action_button_clicked(GtkButton*, gpointer data) {
    zu::guarded("quarantine/action", [data] {
      impl* self = static_cast<impl*>(data);
      if (active(self->restore_to_radio_))
        self->restore_to_activated();
      else if (active(self->delete_radio_))
        self->remove_activated();
      else
        self->restore_activated();
    });
  }
  // Each menu callback wraps its action in zu::guarded under its own tag.
  static void restore_activated_callback(GtkMenuItem*, gpointer data) {
    zu::guarded("quarantine/restore", [data] { static_cast<impl*>(data)->restore_activated(); });
  }
  static void restore_to_callback(GtkMenuItem*, gpointer data) {
    zu::guarded("quarantine/restore to", [data] { static_cast<impl*>(data)->restore_to_activated(); });
  }
  static void remove_activated_callback(GtkMenuItem*, gpointer data) {
    zu::guarded("quarantine/remove", [data] { static_cast<impl*>(data)->remove_activated(); });
  }
  // Connected to the page's show signal, so the list is rebuilt every time the page appears.
  static void refresh_callback(GtkWidget*, gpointer data) {
    zu::guarded("quarantine/refresh", [data] { static_cast<impl*>(data)->refresh(); });
  }

  boost::shared_ptr<quarantine_peers_if> peers_;
  boost::shared_ptr<quarantine_gtk_t> tree_;
  boost::shared_ptr<quarantine_stats_t> stats_;
  // Raw widgets looked up in the interface; nothing here releases them.
  GtkWidget* action_button_;
  GtkWidget* action_label_;
  GtkWidget* action_image_;
  GtkWidget* restore_radio_;
  GtkWidget* restore_to_radio_;
  GtkWidget* delete_radio_;
  // Declared last, so it is the first member destroyed.
  gsignals_holder_t signals_;
};

void zu_quarantine_t::impl::refresh() {
  log_at(level_verbose, gettext("refresh Quarantine"));
  quarantine_model_t s = store();
  // Incomplete entries are dropped before the list is read, so they never reach the tree or the
  // totals.
  s.remove_incomplete();
  int days = 0;
  unsigned size = 0;
  // limits fills days and size and reports whether limits apply. Without limits no clean-up runs
  // and the percentage shows 0.
  bool const limited = peers_->limits(days, size);
  if (limited) remove_obsoleted(s, days, size, std::time(nullptr));
  tree_->clear();
  // The list is read after the clean-up, so removed entries are not shown.
  qu_file_list_t const list = s.get_file_list();
  stats_->clear();
  for (auto const& record : list) {
    tree_->add(record->status, record->damaged_info);
    // Each entry counts as a virus entry whose type comes from the stored status word.
    stats_->add(report::entry_info_t(report::entry_virus, report::virus_type_of_word(record->status.type)));
  }
  stats_->set_quarantine_size(get_qu_size(list));
  stats_->set_quarantine_size_percent(limited ? used_share(list, size) : 0);
  stats_->update_view();
}

void zu_quarantine_t::impl::restore_activated() {
  std::vector<std::string> const names = tree_->get_selected();
  // One list is loaded per action, and each success shrinks it, so later names see only what
  // remains.
  qu_file_list_t list = store().get_file_list();
  for_selected(names, "cannot restore ", "restored %d files: %s",
               [this, &list](const std::string& name) { restore_by_filename(list, name); });
  // Runs even when every name failed, so the view always shows the stored state after the action.
  refresh();
}

void zu_quarantine_t::impl::restore_to_activated() {
  std::vector<std::string> const names = tree_->get_selected();
  qu_file_list_t list = store().get_file_list();
  std::string const directory = peers_->choose_directory();
  // An empty answer from choose_directory ends the action with no restore and no refresh.
  if (directory.empty()) return;
  for_selected(names, "cannot restore ", "restored %d files: %s",
               [this, &list, &directory](const std::string& name) { restore_to_by_filename(list, name, directory); });
  refresh();
}

void zu_quarantine_t::impl::remove_activated() {
  std::vector<std::string> const names = tree_->get_selected();
  std::string details;
  // The confirmation details list one selected name per line.
  for (auto const& name : names) details += name + "\n";
  std::string const question = gettext("Do you really want to delete files?");
  bool const yes = peers_->ask_remove(question, details);
  if (yes) {
    qu_file_list_t list = store().get_file_list();
    for_selected(names, "cannot remove ", "removed %d files: %s",
                 [this, &list](const std::string& name) { remove_by_filename(list, name); });
  }
  // Runs whether or not the removal was confirmed.
  refresh();
}

zu_quarantine_t::zu_quarantine_t(const glade_xml_t* xml, GtkWidget* page, boost::shared_ptr<quarantine_peers_if> peers)
    : impl_(new impl(xml, page, std::move(peers))) {}

// Defined here, where impl is a complete type.
zu_quarantine_t::~zu_quarantine_t() = default;

}  // namespace zu
