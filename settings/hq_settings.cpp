/*
 * Connects the central-protection block of the settings form to the agent. client_hq_agent_t
 * adapts an agent client and the window's peers to hq_agent_if, and relays the client's status
 * changes to its own status_changed signal. hq_settings_t::impl keeps the form's widgets and
 * redraws all of them in update_view_now. The constructor calls that once, and after it the status
 * signal, a 15-second timer and the check button's expose events call it again. Toggling the
 * button asks the agent for the mode, then puts the button back to whatever mode the agent
 * reports.
 */
#include "settings/hq_settings.h"

#include "common/glade_xml.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/zu_gtk_wrappers.h"
#include "common/zu_log.h"
#include "common/zu_output.h"
#include "ravlo_config.h"
#include "settings/settings_peers.h"
#include "zulan/zu_agent.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>

namespace zu {

namespace {

// Drops every newline from the script's answer, so a value such as a host followed by a line end
// fits on its one-line label.
std::string without_newlines(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

}  // namespace

client_hq_agent_t::client_hq_agent_t(zu_agent_t& client, boost::shared_ptr<settings_peers_if> peers)
    : client_(client), peers_(std::move(peers)) {
  // forward_ is a scoped connection, so relaying stops when this object is destroyed, while the
  // client may live on.
  forward_ = client_.status_changed_signal.connect([this] { status_changed(); });
}

bool client_hq_agent_t::get_hq_mode() const { return client_.get_hq_mode(); }

void client_hq_agent_t::set_hq_mode(bool on) { client_.set_hq_mode(on); }

zu_agent_status_t client_hq_agent_t::get_status() { return client_.get_status(); }

std::string client_hq_agent_t::server_value(const std::string& key) {
  // Built once from the install prefix; the key is added after -s, so "ServerPort" runs the script
  // with "-s ServerPort".
  static std::string const script = RAVLO_PREFIX "/scripts/agent-config/agent-config.sh";
  return get_output(script + " -s " + key, "", nullptr);
}

void client_hq_agent_t::set_status_text(const std::string& text) { peers_->set_status_text(text); }

void client_hq_agent_t::start_config_tool(const std::string& options) { peers_->start_agent_config(options); }

void client_hq_agent_t::journal_write(const std::string& source, notify::notify_id kind, const std::string& text) {
  peers_->journal_write(source, kind, text);
}

class hq_settings_t::impl {
public:
  impl(const glade_xml_t* form, const boost::shared_ptr<hq_agent_if>& agent)
      : agent(agent),
        mode_button(form->get("hq_mode_checkbutton")),
        config_button(form->get("hq_config_button")),
        status_label(form->get("hq_status_label")),
        status_image(form->get("hq_status_image")),
        agent_label(form->get("agent_status_label")),
        address(form->get("hq_address_label")),
        port(form->get("hq_port_label")) {}

  // The timer holds a raw pointer to this impl, so it has to be removed before the impl goes away,
  // or a later tick would reach freed memory.
  ~impl() {
    if (timer != 0) g_source_remove(timer);
  }

  // The mode and the status are read once at the top, so every widget in this pass agrees with the
  // same snapshot.
  void update_view_now() {
    bool const mode = agent->get_hq_mode();
    zu_agent_status_t const status = agent->get_status();
    bool const reconfigure = status.require_reconfigure();
    // Any one of these makes this pass switch the mode off at its end, after the widgets are
    // drawn.
    bool const leave = status.require_login() || status.agent_standalone() || status.bad_creds();
    gtk_widget_set_sensitive(mode_button, !reconfigure);
    zu_gtk_widget_set_visibility(agent_label, reconfigure);
    std::string text;
    // The first case that holds wins: mode off, a status that is not hq_ok (its own description),
    // online, or else waiting for the server.
    if (!mode)
      text = gettext("Central protection mode is not activated");
    else if (!status.hq_ok())
      text = status.nice_desc();
    else if (status.hq_online())
      text = gettext("Connection to server is successfully established.");
    else
      text = gettext("Server is temporarily unavailable.");
    gtk_label_set_text(GTK_LABEL(agent_label), status.nice_desc().c_str());
    // Static, so one 20-second throttle is shared by every block in the process: with a write at
    // now() 100, the next write can come only once now() is 121 or later.
    static std::time_t last_entry = 0;
    if (mode && reconfigure && agent->now() - last_entry > 20) {
      agent->journal_write("Zulan", notify::errors, text);
      last_entry = agent->now();
    }
    if (log_admits(level_debug)) log_at(level_debug, "update_view_now: agent status: " + text);
    // When this changes the button, its toggled handler asks the agent for the mode it already
    // has, so nothing changes.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(mode_button), mode);
    gtk_label_set_text(GTK_LABEL(status_label), text.c_str());
    // gtk-yes when online, gtk-jump-to when waiting or connected but not online, and gtk-no
    // otherwise, which includes every pass with the mode off.
    char const* stock = "gtk-no";
    if (mode && status.hq_online())
      stock = "gtk-yes";
    else if (mode && (status.hq_wait() || status.hq_ok()))
      stock = "gtk-jump-to";
    gtk_image_set_from_stock(GTK_IMAGE(status_image), stock, GTK_ICON_SIZE_MENU);
    gtk_label_set_text(GTK_LABEL(address), without_newlines(agent->server_value("ServerHost")).c_str());
    gtk_label_set_text(GTK_LABEL(port), without_newlines(agent->server_value("ServerPort")).c_str());
    // The status panel gets text only with the mode on: the agent's description while a
    // reconfiguration is needed, the label's text otherwise.
    if (mode) agent->set_status_text(reconfigure ? status.nice_desc() : text);
    // The mode is left after drawing, so this pass still shows the status that caused it; the next
    // refresh shows the mode as off.
    if (leave) {
      agent->set_hq_mode(false);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(mode_button), FALSE);
    }
  }

  static void on_toggled(GtkToggleButton* button, impl* self) {
    // The state the user asked for, read first: a status change found by the request
    // below refreshes the block, which puts the button back to the mode in force.
    bool const wanted = gtk_toggle_button_get_active(button) != FALSE;
    guarded("hq: toggled", [&] {
      self->agent->get_status();
      self->agent->set_hq_mode(wanted);
      bool const mode = self->agent->get_hq_mode();
      // Shows the mode the agent actually took when it differs from the one requested.
      if ((gtk_toggle_button_get_active(button) != FALSE) != mode) gtk_toggle_button_set_active(button, mode);
    });
  }

  static void on_config(GtkButton*, impl* self) {
    // The tool gets -l when a login is needed and -c for bad credentials, both when both hold, or
    // an empty string when neither does.
    guarded("settings/central protection tool", level_verbose, [self] {
      zu_agent_status_t const status = self->agent->get_status();
      std::string options;
      if (status.require_login()) options += " -l";
      if (status.bad_creds()) options += " -c";
      self->agent->start_config_tool(options);
    });
  }

  static gboolean on_expose(GtkWidget*, GdkEventExpose*, impl* self) {
    guarded("hq: expose", [&] { self->update_view_now(); });
    // FALSE lets the button go on to draw itself after the refresh.
    return FALSE;
  }

  static gboolean on_timer(gpointer data) {
    impl* self = static_cast<impl*>(data);
    guarded("hq: timer", [&] { self->update_view_now(); });
    // TRUE keeps the timer running; only the impl's destructor removes it.
    return TRUE;
  }

  boost::shared_ptr<hq_agent_if> agent;
  GtkWidget* mode_button;
  GtkWidget* config_button;
  GtkWidget* status_label;
  GtkWidget* status_image;
  GtkWidget* agent_label;
  GtkWidget* address;  // the server labels
  GtkWidget* port;
  guint timer = 0;
  // Scoped, so the status signal stops reaching this impl when the impl is destroyed.
  boost::signals2::scoped_connection status_connection;
  gsignals_holder_t signals;
};

hq_settings_t::hq_settings_t(const glade_xml_t* form, const boost::shared_ptr<hq_agent_if>& agent)
    : impl_(new impl(form, agent)) {
  // The first refresh runs before any handler is connected, so setting the button here never goes
  // through on_toggled.
  impl_->update_view_now();
  // Every handler gets the raw impl pointer, which stays valid because impl_ owns the impl for as
  // long as this block exists.
  impl* self = impl_.get();
  impl_->status_connection =
      agent->status_changed.connect([self] { guarded("hq: status", [self] { self->update_view_now(); }); });
  impl_->signals.connect(impl_->mode_button, "toggled", &impl::on_toggled, self);
  impl_->signals.connect(impl_->config_button, "clicked", &impl::on_config, self);
  impl_->signals.connect(impl_->mode_button, "expose-event", &impl::on_expose, self);
  // 15000 ms, the refresh period the class promises.
  impl_->timer = g_timeout_add(15000, &impl::on_timer, self);
}

hq_settings_t::~hq_settings_t() = default;

void hq_settings_t::update_view_now() { impl_->update_view_now(); }

}  // namespace zu
