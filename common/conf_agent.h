#pragma once

#include "common/agent_app_id.h"
#include "common/conf_map.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace zu {

// Lays the central-protection agent's values over a settings file: in
// central-protection mode update() copies the agent's values of the managed
// keys into the file map, and save() sends them back. Outside that mode every
// read, write and save goes straight to the file map. The agent names a key
// "<prefix>/<key name>", which is stored as "/<key name>", the storage key of
// the file's unnamed section.
class conf_agent_t : public conf_map_base {
public:
  typedef std::map<std::string, std::string> values_t;

  conf_agent_t(const zu_agent::agent_app_id_t& app, boost::shared_ptr<conf_map_if> inner, const std::string& prefix,
               values_t defaults);
  virtual ~conf_agent_t();

  void add_param(const std::string& key, const std::string& value);

  const conf_storage_t& get_storage() const override;
  conf_opt_value_t do_get_value(const std::string& key, const conf_opt_value_t& def) const override;
  void do_set_value(const std::string& key, const conf_opt_value_t& value) override;
  void update() override;
  void save(const std::string& path, bool local_only) override;

  // The managed keys and their values.
  const conf_storage_t& managed() const { return storage_; }

protected:
  // The agent client's side of the exchange; the process-wide client by default.
  virtual bool hq_mode() const;
  virtual values_t fetch_config() const;
  virtual void send_config(const values_t& values) const;

private:
  std::string prefix_;
  const zu_agent::agent_app_id_t& app_;
  boost::shared_ptr<conf_map_if> inner_;
  std::map<std::string, std::string> agent_keys_;  // stored key -> key as the agent named it
};

}  // namespace zu
