#pragma once

#include "common/notify_id.h"
#include "zulan/zu_agent_status.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <ctime>
#include <string>

namespace zu {

class glade_xml_t;
class settings_peers_if;
class zu_agent_t;

// What the central-protection block needs of the agent client and of the panel: the
// mode, the agent's status and its change signal, the status panel, the journal and
// the administrator launcher of the agent configuration tool.
class hq_agent_if {
public:
  virtual ~hq_agent_if() = default;
  virtual bool get_hq_mode() const = 0;
  virtual void set_hq_mode(bool on) = 0;
  // May fire status_changed before it returns.
  virtual zu_agent_status_t get_status() = 0;
  // The agent configuration script's answer for one key ("ServerHost", "ServerPort").
  virtual std::string server_value(const std::string& key) = 0;
  virtual void set_status_text(const std::string& text) = 0;
  // Runs the configuration tool as administrator with the extra options.
  virtual void start_config_tool(const std::string& options) = 0;
  virtual void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) = 0;
  virtual std::time_t now() const { return std::time(nullptr); }

  boost::signals2::signal<void()> status_changed;
};

// An agent client behind hq_agent_if, with the settings window's peers for the status
// panel, the tool and the journal: the status is the client's answer, and the client's
// status changes reach status_changed for as long as this object lives. The client
// must outlive it.
class client_hq_agent_t : public hq_agent_if {
public:
  client_hq_agent_t(zu_agent_t& client, boost::shared_ptr<settings_peers_if> peers);
  client_hq_agent_t(const client_hq_agent_t&) = delete;
  client_hq_agent_t& operator=(const client_hq_agent_t&) = delete;

  bool get_hq_mode() const override;
  void set_hq_mode(bool on) override;
  zu_agent_status_t get_status() override;
  std::string server_value(const std::string& key) override;
  void set_status_text(const std::string& text) override;
  void start_config_tool(const std::string& options) override;
  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override;

private:
  zu_agent_t& client_;
  boost::shared_ptr<settings_peers_if> peers_;
  boost::signals2::scoped_connection forward_;
};

// The central-protection block of the settings form: shows and switches the mode,
// refreshing itself every 15 seconds, at each redraw of its check button and at each
// status change; while the mode is on it feeds the status panel, reports a needed
// reconfiguration to the journal (at most every 20 seconds) and leaves the mode when
// the agent wants a login, works alone or refused the credentials. GTK thread only.
class hq_settings_t {
public:
  hq_settings_t(const glade_xml_t* form, const boost::shared_ptr<hq_agent_if>& agent);
  ~hq_settings_t();
  hq_settings_t(const hq_settings_t&) = delete;
  hq_settings_t& operator=(const hq_settings_t&) = delete;

  void update_view_now();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
