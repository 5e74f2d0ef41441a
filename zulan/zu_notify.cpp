#include "zulan/zu_notify.h"

#include "common/glade_xml.h"
#include "common/gsignals_holder.h"
#include "common/guard_conf.h"
#include "common/guarded.h"
#include "common/notify_id.h"
#include "common/xml_form.h"
#include "common/zu_check_ptr.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_translate.h"
#include "zulan/guard_api.h"
#include "zulan/notify_text.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

#include "ravlo_config.h"

#include <boost/format.hpp>
#include <glade/glade.h>
#include <gtk/gtk.h>
#include <libintl.h>

#include <map>

namespace zu {

namespace {}  // namespace

std::string notify_interface_file() { return RAVLO_DATADIR "/zu_notify.glade"; }

class zu_notify_t::impl : public xml_form_t {
public:
  impl(const std::string& text, const std::string& interface_file);
  ~impl() override;
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  // Registers the pop-up, which from then on keeps itself alive until it ends.
  static void open(const boost::shared_ptr<impl>& popup);
  static void hide(int id);
  static bool is_open(int id) { return notifies().count(id) != 0; }

  static void ok_button_pressed(GtkWidget* widget, gpointer data);
  static void destroy_notify_window(GtkWidget* widget, gpointer data);
  static void check_and_send(impl* popup, guard_api_t::action_t action, bool all_files);

  GtkWidget* get_widget(const char* name) const;

private:
  static std::map<int, boost::shared_ptr<impl>>& notifies() {
    static std::map<int, boost::shared_ptr<impl>> registry;
    return registry;
  }
  // The registry's reference to the pop-up, which a handler holds while it may end it.
  static boost::shared_ptr<impl> registered(impl* popup) {
    auto const found = notifies().find(int(popup->id_));
    if (found == notifies().end() || found->second.get() != popup) return boost::shared_ptr<impl>();
    return found->second;
  }

  void ok_pressed();
  void end();

  std::uint32_t id_ = 0;
  bool answered_ = false;
  unsigned long destroy_handler_ = 0;
  bool noncurable_ = false;
  GtkWidget* actions_ = nullptr;    // the list of actions this kind of threat offers
  GtkWidget* all_files_ = nullptr;  // "for all files" of this kind
  std::string virus_type_;
  std::string object_;  // the file the question is about, for the report of an answer not sent
  bool ended_ = false;
  bool window_dying_ = false;
  GtkWidget* window_ = nullptr;
  gsignals_holder_t signals_;
};

zu_notify_t::impl::impl(const std::string& text, const std::string& interface_file) : xml_form_t(interface_file) {
  notify_text_t const parsed = parse_notify_text(text);
  if (!parsed.has_virus_list)
    log_at(level_alert, std::string(gettext("cannot set virus list: ")) + gettext("protocol error"));
  id_ = parsed.id;
  noncurable_ = parsed.noncurable;
  virus_type_ = parsed.virus_type;
  object_ = parsed.object_information;
  log_at(level_debug, std::string("notify window for ") + (noncurable_ ? "noncurable" : "curable"));

  init_form();
  window_ = get_widget("file_action_window");
  actions_ = get_widget(noncurable_ ? "actions_combobox" : "actions_combobox_with_cure");
  all_files_ = get_widget("for_all_files_checkbutton");

  gtk_label_set_text(GTK_LABEL(get_widget("object_information")), parsed.object_information.c_str());
  gtk_label_set_text(GTK_LABEL(get_widget("virus_list_label")), parsed.virus_list.c_str());
  gtk_label_set_text(GTK_LABEL(get_widget("virus_type_label")), tr()->tr(parsed.virus_type).c_str());
  gtk_combo_box_set_active(GTK_COMBO_BOX(actions_), 0);
  GdkColor background;
  gdk_color_parse("#333333", &background);
  gtk_widget_modify_bg(get_widget("eventbox1"), GTK_STATE_NORMAL, &background);

  signals_.connect(get_widget("ok_button"), "clicked", &impl::ok_button_pressed, this);
  destroy_handler_ = signals_.connect(window_, "destroy", &impl::destroy_notify_window, this);

  gtk_widget_hide(get_widget("actions_combobox"));
  gtk_widget_hide(get_widget("actions_combobox_with_cure"));
  gtk_widget_show(actions_);
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
  gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
}

zu_notify_t::impl::~impl() {
  // A pop-up that never opened, or one whose handle outlived it, still holds its
  // window: take it down without answering.
  if (window_ != nullptr && !window_dying_) {
    if (destroy_handler_ != 0) g_signal_handler_disconnect(window_, destroy_handler_);
    gtk_widget_destroy(window_);
  }
}

void zu_notify_t::impl::open(const boost::shared_ptr<impl>& popup) {
  auto& registry = notifies();
  auto const previous = registry.find(int(popup->id_));
  // A repeated question replaces the pop-up still open for it, which ends unanswered.
  if (previous != registry.end() && previous->second != popup) {
    boost::shared_ptr<impl> const old = previous->second;
    old->end();
  }
  registry[int(popup->id_)] = popup;
}

void zu_notify_t::impl::hide(int id) {
  auto& registry = notifies();
  auto const found = registry.find(id);
  if (found == registry.end()) return;
  boost::shared_ptr<impl> const popup = found->second;  // survives its own end
  popup->end();
}

GtkWidget* zu_notify_t::impl::get_widget(const char* name) const { return xml()->get(name); }

void zu_notify_t::impl::ok_button_pressed(GtkWidget*, gpointer data) {
  guarded("ok_button_pressed", [data] {
    impl* popup = zu_utils::check_ptr(static_cast<impl*>(data), __LINE__, __FILE__, "data");
    boost::shared_ptr<impl> const keep = registered(popup);
    popup->ok_pressed();
  });
}

void zu_notify_t::impl::ok_pressed() {
  int const position = gtk_combo_box_get_active(GTK_COMBO_BOX(actions_));
  guard_api_t::action_t const action = action_at(noncurable_, position);
  if (action == guard_api_t::action_undefined)
    log_at(level_alert, (boost::format(gettext("action for %d is not defined!")) % position).str());
  bool const all_files = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(all_files_));
  if (all_files) {
    guard_conf_t* conf = zu_main()->guard_conf();
    if (conf == nullptr) throw zu_error_t("", "the file-monitor settings are not loaded");
    if (!store_action_for_type(*conf, virus_type_, action_label(action)))
      log_at(level_alert, "unknown virus type " + virus_type_);
    conf->store_config_dont_restart();
    zu_notify_t::actions_stored()(*conf);
  }
  check_and_send(this, action, all_files);
}

void zu_notify_t::impl::destroy_notify_window(GtkWidget*, gpointer data) {
  guarded("destroy_notify_window", [data] {
    impl* popup = zu_utils::check_ptr(static_cast<impl*>(data), __LINE__, __FILE__, "data");
    popup->window_dying_ = true;
    boost::shared_ptr<impl> const keep = registered(popup);
    check_and_send(popup, guard_api_t::action_undefined, false);
  });
}

void zu_notify_t::impl::check_and_send(impl* popup, guard_api_t::action_t action, bool all_files) {
  if (!popup->answered_) {
    std::string failure;
    try {
      guard_api_t* monitor = guard_api();
      monitor->send_action(action, popup->id_, all_files, action != guard_api_t::action_ignore);
      failure = monitor->get_error();
    } catch (std::exception const& e) {
      failure = e.what();
    }
    // The monitor waits for the answer with the file held: the user must learn it did
    // not arrive, not find the pop-up gone as if it had.
    if (!failure.empty()) {
      log_at(level_alert, failure);
      zu_main()->journal().write(
          "Zulan", notify::errors,
          (boost::format(gettext("The action for %s was not sent to Marlix Guard: %s")) % popup->object_ % failure)
              .str());
    }
  }
  popup->answered_ = true;
  popup->end();
}

// The registry's reference goes last, so a caller that ends the pop-up must hold one of
// its own while it still touches the object.
void zu_notify_t::impl::end() {
  if (ended_) return;
  ended_ = true;
  try {
    auto& registry = notifies();
    auto const found = registry.find(int(id_));
    boost::shared_ptr<impl> keep;
    if (found != registry.end() && found->second.get() == this) {
      keep = found->second;
      registry.erase(found);
    }
    if (window_ != nullptr) {
      gtk_widget_hide(window_);
      if (destroy_handler_ != 0) {
        g_signal_handler_disconnect(window_, destroy_handler_);
        destroy_handler_ = 0;
      }
      // Closed by the window manager the window is already on its way out.
      if (!window_dying_) {
        window_dying_ = true;
        gtk_widget_destroy(window_);
      }
    }
  } catch (std::exception const&) {}
}

zu_notify_t::zu_notify_t(const std::string& text, const std::string& interface_file)
    : impl_(new impl(text, interface_file)) {
  impl::open(impl_);
}

void zu_notify_t::hide(int id) { impl::hide(id); }

bool zu_notify_t::is_open(int id) { return impl::is_open(id); }

boost::signals2::signal<void(guard_conf_t&)>& zu_notify_t::actions_stored() {
  static boost::signals2::signal<void(guard_conf_t&)> stored;
  return stored;
}

}  // namespace zu
