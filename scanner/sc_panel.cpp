/*
 * Builds the scanner page from the form and keeps its parts in step. The impl owns the multi-root
 * tree and the mode chooser and joins them with signals. A change of checked rows is passed to the
 * chooser and enables Start only when something is checked. A change of mode checks that mode's
 * paths in the tree and shows its name. Start splits the checked paths into existing and absent
 * ones, journals the absent ones and hands the rest to the peers' scan, with the action mode and
 * the root toggle. The peers are told to continue only after all of this is connected.
 */
#include "scanner/sc_panel.h"

#include "common/file_operations.h"
#include "common/glade_xml.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/notify_id.h"
#include "common/zu_dialogs.h"
#include "common/zu_glade_handlers.h"
#include "common/zu_log.h"
#include "common/zu_menu_items.h"
#include "common/zu_pictures.h"
#include "common/zu_switcher.h"
#include "common/zu_utils.h"
#include "scanner/mode_chooser.h"
#include "scanner/multi_dir_tree.h"

#include <boost/format.hpp>

#include <gtk/gtk.h>
#include <libintl.h>

#include <memory>

namespace zu {

namespace {

// Guards the start button against a second press from a nested main-loop turn.
active_t& start_active() {
  // A function-local static: one flag for the process, shared by every panel.
  static active_t active;
  return active;
}

}  // namespace

class sc_panel_t::impl {
public:
  impl(const glade_xml_t* xml, boost::shared_ptr<sc_panel_peers_if> peers, const std::string& fixed_roots);
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  void show_modes_panel(bool show);

private:
  // The widgets the page changes after it is built, looked up once from the form: a
  // name the form lacks fails the construction, not a later click.
  struct widgets_t {
    explicit widgets_t(const glade_xml_t& xml);
    GtkWidget* const modes_panel;
    GtkWidget* const results_panel;
    GtkWidget* const scan_mode_label;
    GtkWidget* const start_button;
    GtkWidget* const root_toggle;
    GtkWidget* const manual_item;
    GtkWidget* const action_mode_image;
    GtkWidget* const action_mode_menu;
    GtkWidget* const dir_tree_menu;
    GtkWidget* const dir_tree_remove_item;
  };

  void scan_mode_changed(const path_selector_templ<std::vector>& paths, bool editable, const scan_mode_t* mode);
  void multi_tree_changed(const path_selector_templ<std::vector>& paths) {
    // Example: clearing the last check greys Start; checking any path enables it again.
    gtk_widget_set_sensitive(w_.start_button, paths.get_store().empty() ? FALSE : TRUE);
  }
  void popup_menu();
  void add_path_clicked();
  void remove_path_clicked() { tree_->remove_selected(); }
  // Read at each Start, so the toggle's state at the click decides the root argument of scan.
  bool root_toggled_on() const { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w_.root_toggle)) != FALSE; }
  void button_start_clicked_impl();

  static void button_start_clicked(GtkButton*, gpointer data);
  static void button_plus_clicked(GtkButton*, gpointer data);
  static void button_minus_clicked(GtkButton*, gpointer data);
  static void button_mode_add_clicked(GtkButton*, gpointer data);
  static void button_mode_remove_clicked(GtkButton*, gpointer data);
  static void action_mode_changed(GtkCheckMenuItem*, gpointer data);
  static void action_mode_button_clicked(GtkButton*, gpointer data);

  // Declared first, so every form lookup happens before the tree or the chooser is built.
  widgets_t const w_;
  boost::shared_ptr<sc_panel_peers_if> peers_;
  std::unique_ptr<multi_dir_tree_t> tree_;
  std::unique_ptr<mode_chooser_t> modes_;
  gsignals_holder_t signals_;
  zu_menu_items_t menu_items_;
};

sc_panel_t::impl::widgets_t::widgets_t(const glade_xml_t& xml)
    : modes_panel(xml.get("modes_panel")),
      results_panel(xml.get("results_panel")),
      scan_mode_label(xml.get("scan_mode_label")),
      start_button(xml.get("start_button")),
      root_toggle(xml.get("root_togglebutton")),
      manual_item(xml.get("menuitem_manual")),
      action_mode_image(xml.get("action_mode_image")),
      action_mode_menu(xml.get("action_mode_menu")),
      dir_tree_menu(xml.get("dir_tree_menu")),
      dir_tree_remove_item(xml.get("dir_tree_remove_menuitem")) {}

sc_panel_t::impl::impl(const glade_xml_t* xml, boost::shared_ptr<sc_panel_peers_if> peers,
                       const std::string& fixed_roots)
    : w_(*xml),
      peers_(std::move(peers)),
      tree_(new multi_dir_tree_t(GTK_TREE_VIEW(xml->get("multi_treeview")), fixed_roots)),
      modes_(new mode_chooser_t(xml)) {
  log_at(level_verbose, "## construct sc panel ##");
  // The results page exists before anything below can switch to it.
  peers_->make_results_page();
  show_modes_panel(true);
  // Starts as the custom mode with nothing checked and the tree editable, before any signal is
  // connected, so the label reads the translated "Custom scan" without the chooser being told.
  scan_mode_changed(path_selector_templ<std::vector>(), true, nullptr);
  // Connected before the item is set active so the icon follows. The direct call below covers an
  // item that was already active, for which GTK emits no toggled.
  signals_.connect(w_.manual_item, "toggled", &impl::action_mode_changed, this);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w_.manual_item), TRUE);
  action_mode_changed(nullptr, this);
  mode_chooser_t* modes = modes_.get();
  tree_->changed_signal.connect(
      [modes](const path_selector_templ<std::vector>& paths) { modes->change_current(paths); });
  tree_->changed_signal.connect([this](const path_selector_templ<std::vector>& paths) { multi_tree_changed(paths); });
  modes_->mode_changed_signal.connect([this](const path_selector_templ<std::vector>& paths, bool editable,
                                             const scan_mode_t* mode) { scan_mode_changed(paths, editable, mode); });
  signals_.connect(w_.start_button, "clicked", &impl::button_start_clicked, this);
  signals_.connect(xml->get("plus_button"), "clicked", &impl::button_plus_clicked, this);
  signals_.connect(xml->get("minus_button"), "clicked", &impl::button_minus_clicked, this);
  signals_.connect(xml->get("mode_add_button"), "clicked", &impl::button_mode_add_clicked, this);
  signals_.connect(xml->get("mode_remove_button"), "clicked", &impl::button_mode_remove_clicked, this);
  signals_.connect(xml->get("action_mode_button"), "clicked", &impl::action_mode_button_clicked, this);
  // The admin row is always hidden on this page.
  gtk_widget_hide(xml->get("admin_hbox"));
  // Example: with 3 results still waiting for a decision this is show_modes_panel(false), and the
  // results panel is shown first.
  show_modes_panel(peers_->number_of_notifies() == 0);
  menu_items_.add_handler(GTK_MENU_ITEM(xml->get("dir_tree_add_menuitem")), [this] { add_path_clicked(); });
  menu_items_.add_handler(GTK_MENU_ITEM(w_.dir_tree_remove_item), [this] { remove_path_clicked(); });
  GtkWidget* hidden = xml->get("dir_tree_showhidden_menuitem");
  multi_dir_tree_t* tree = tree_.get();
  // The tree is collapsed after every toggle, whichever state the item is now in.
  menu_items_.add_handler(GTK_MENU_ITEM(hidden), [tree, hidden] {
    tree->set_show_hidden(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(hidden)) != FALSE);
    tree->collapse_all();
  });
  tree_->popup_signal.connect([this] { popup_menu(); });
  // Last, so the scanner runs only once every handler above is connected.
  peers_->cont();
}

void sc_panel_t::impl::show_modes_panel(bool show) {
  if (show) {
    gtk_widget_hide(w_.results_panel);
    tree_->collapse_all();
    gtk_widget_show(w_.modes_panel);
  } else {
    gtk_widget_hide(w_.modes_panel);
    gtk_widget_show(w_.results_panel);
  }
}

void sc_panel_t::impl::scan_mode_changed(const path_selector_templ<std::vector>& paths, bool editable,
                                         const scan_mode_t* mode) {
  // With editable false the user cannot change these checks until another mode arrives.
  tree_->select(paths, editable);
  // A user mode's name is the user's text, not markup.
  std::string const name = zu_utils::escape_markup(mode != nullptr ? mode->name() : gettext("Custom scan"));
  // Example: a mode named "A&B" is escaped to "A&amp;B" inside the span, so the label shows A&B
  // instead of failing to parse.
  gtk_label_set_markup(GTK_LABEL(w_.scan_mode_label),
                       (boost::format("<span size='x-large'>%s</span>") % name).str().c_str());
}

void sc_panel_t::impl::popup_menu() {
  // Remove is offered only while a row is selected.
  gtk_widget_set_sensitive(w_.dir_tree_remove_item, tree_->row_selected() ? TRUE : FALSE);
  gtk_menu_popup(GTK_MENU(w_.dir_tree_menu), nullptr, nullptr, nullptr, nullptr, 0, 0);
}

void sc_panel_t::impl::add_path_clicked() {
  std::string const path = zu_gtk_choose_path("", zu_gtk_select_folder);
  // An empty answer adds no root.
  if (!path.empty()) tree_->add_path(path);
}

void sc_panel_t::impl::button_start_clicked_impl() {
  std::vector<std::string> present;
  std::vector<std::string> absent;
  // Tested at the click: a checked root that has vanished since it was added is reported rather
  // than scanned.
  for (const std::string& path : tree_->get_pathes())
    (file_operations::file_or_link_exists(path) ? present : absent).push_back(path);
  // Example: checked "/win/c" and "/gone", with only the first existing, journal "these paths are
  // absent: /gone" and scan just "/win/c".
  if (!absent.empty())
    peers_->journal_write(
        "Scanner", notify::errors,
        (boost::format(gettext("these paths are absent: %s")) % zu_utils::to_str(absent, ", ")).str());
  // With nothing present no results page is made and no scan starts; the absent paths are already
  // journaled.
  if (present.empty()) return;
  peers_->make_results_page();
  // Automatic simply means the manual item is off.
  bool const automatic = !gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w_.manual_item));
  peers_->scan(present, automatic, root_toggled_on());
}

void sc_panel_t::impl::button_start_clicked(GtkButton*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  // Start is greyed for the duration and re-enabled afterwards, also after a refused second press.
  gtk_widget_set_sensitive(me->w_.start_button, FALSE);
  try {
    // switcher_except_t here means a press is already being handled; this press then only logs.
    switcher_t guard(start_active(), start_active());
    guarded("sc_panel::start", level_verbose, [me] { me->button_start_clicked_impl(); });
  } catch (const switcher_except_t&) {
    log_at(level_verbose, "button already clicked");
  }
  gtk_widget_set_sensitive(me->w_.start_button, TRUE);
}

void sc_panel_t::impl::button_plus_clicked(GtkButton*, gpointer data) {
  // The same action as the tree menu's add item.
  guarded("sc_panel::plus", level_alert, [data] { static_cast<impl*>(data)->add_path_clicked(); });
}

void sc_panel_t::impl::button_minus_clicked(GtkButton*, gpointer data) {
  guarded("sc_panel::minus", level_alert, [data] { static_cast<impl*>(data)->remove_path_clicked(); });
}

void sc_panel_t::impl::button_mode_add_clicked(GtkButton*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  guarded("sc_panel::mode_add", level_alert, [me] {
    std::string const name =
        zu_utils::string_dialog(me->peers_->main_window(), gettext("Enter a name for the new check mode"), "", false);
    // An empty name makes no mode.
    if (name.empty()) return;
    // Example: the name "Home" gives a user mode "Home", not const and editable, with one fixed
    // list also named "Home" and holding no paths yet.
    std::vector<path_list_t> lists(1, path_list_t(name, path_list_t::fixed));
    me->modes_->add_mode(scan_mode_ptr(new scan_mode_t(false, true, name, lists)));
  });
}

void sc_panel_t::impl::button_mode_remove_clicked(GtkButton*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  guarded("sc_panel::mode_remove", level_alert, [me] { me->modes_->remove_mode(me->modes_->selected()); });
}

void sc_panel_t::impl::action_mode_changed(GtkCheckMenuItem*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  // Reads the item itself rather than the argument, so the constructor can call it with a null
  // item.
  bool const manual = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(me->w_.manual_item)) != FALSE;
  gtk_image_set_from_pixbuf(GTK_IMAGE(me->w_.action_mode_image),
                            manual ? zu_pictures::manual_icon() : zu_pictures::automatic_icon());
}

void sc_panel_t::impl::action_mode_button_clicked(GtkButton*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  // The current event's time is passed, as the menu is opened from a click.
  gtk_menu_popup(GTK_MENU(me->w_.action_mode_menu), nullptr, nullptr, nullptr, nullptr, 0,
                 gtk_get_current_event_time());
}

sc_panel_t::sc_panel_t(const glade_xml_t* xml, boost::shared_ptr<sc_panel_peers_if> peers,
                       const std::string& fixed_roots) {
  // Checked before the impl, whose initializers dereference xml; a null form is logged, then the
  // process aborts.
  if (xml == nullptr) {
    log_at(level_alert, "assertion failed: xml");
    std::abort();
  }
  impl_.reset(new impl(xml, std::move(peers), fixed_roots));
}

sc_panel_t::~sc_panel_t() = default;

void sc_panel_t::show_modes_panel(bool show) { impl_->show_modes_panel(show); }

}  // namespace zu
