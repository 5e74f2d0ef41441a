/*
 * Lays agent-managed keys over a file key map. Reads and writes go to the inner map, while
 * storage_ mirrors the keys the agent manages and agent_keys_ remembers each key as the agent
 * named it. In HQ mode, update replaces the managed values with a fresh fetch from the agent and
 * pushes them into the inner map. save always writes the file, then sends the managed values back
 * to the agent unless the save is local or HQ mode is off.
 */
#include "common/conf_agent.h"

#include "common/core_links.h"
#include "common/zu_log.h"

#include <libintl.h>

namespace zu {

namespace {

void log_line(const std::string& head, const std::string& key, const std::string& value) {
  if (!log_admits(level_debug)) return;
  // Values pass through masked_value before logging, and nothing is built when the debug level is
  // filtered out.
  log_at(level_debug, head + ":'" + key + "'='" + masked_value(key, value) + "'");
}

}  // namespace

conf_agent_t::conf_agent_t(const zu_agent::agent_app_id_t& app, boost::shared_ptr<conf_map_if> inner,
                           const std::string& prefix, values_t defaults)
    : prefix_(prefix), app_(app) {
  // Defaults log under their own heading, which marks them as defaults rather than fetched values.
  const std::string head = std::string(gettext("Config line from agent")) + gettext("(default)");
  for (const values_t::value_type& entry : defaults) {
    log_line(head, entry.first, entry.second);
    add_param(entry.first, entry.second);
  }
  inner_ = inner;
}

conf_agent_t::~conf_agent_t() = default;

void conf_agent_t::add_param(const std::string& key, const std::string& value) {
  const std::string cut = prefix_ + "/";
  const bool prefixed = !prefix_.empty() && key.compare(0, cut.size(), cut) == 0;
  // The prefix is cut without its slash. With prefix "scan", the key "scan/depth" is stored as
  // "/depth", while a key without the prefix is stored unchanged.
  const std::string stored = prefixed ? key.substr(prefix_.size()) : key;
  storage_[stored] = conf_opt_value_t(value);
  agent_keys_[stored] = key;
}

const conf_storage_t& conf_agent_t::get_storage() const { return inner_->get_storage(); }

conf_opt_value_t conf_agent_t::do_get_value(const std::string& key, const conf_opt_value_t& def) const {
  return inner_->do_get_value(key, def);
}

void conf_agent_t::do_set_value(const std::string& key, const conf_opt_value_t& value) {
  // The file map checks the value first, so a refused value changes neither.
  inner_->do_set_value(key, value);
  const conf_storage_t::iterator managed = storage_.find(key);
  // Only keys the agent already manages are mirrored, and other keys stay in the file map alone.
  if (managed != storage_.end()) managed->second = value;
}

void conf_agent_t::update() {
  if (!hq_mode()) return;
  const values_t fetched = fetch_config();
  // Every managed value is emptied first, so a key the agent no longer sends is pushed into the
  // file map as an empty value.
  for (conf_storage_t::value_type& entry : storage_) entry.second = conf_opt_value_t();
  const std::string head = gettext("Config line from agent");
  for (const values_t::value_type& entry : fetched) {
    log_line(head, entry.first, entry.second);
    add_param(entry.first, entry.second);
  }
  for (const conf_storage_t::value_type& entry : storage_) inner_->do_set_value(entry.first, entry.second);
}

void conf_agent_t::save(const std::string& path, bool local_only) {
  inner_->save(path, local_only);
  // The file is saved before this check, so a local save never reaches the agent.
  if (local_only || !hq_mode()) return;
  values_t values;
  const std::string head = gettext("Config line to agent");
  for (const conf_storage_t::value_type& entry : storage_) {
    // A key that came without the prefix goes back as the agent named it.
    const std::string& key = agent_keys_[entry.first];
    // The value's vector is joined into the single string the agent receives.
    const std::string value = conf_opt_value_t::get_string_from_vector(entry.second.get_vector());
    log_line(head, entry.first, value);
    values[key] = value;
  }
  send_config(values);
}

bool conf_agent_t::hq_mode() const { return core_links().agent_hq_mode(); }

conf_agent_t::values_t conf_agent_t::fetch_config() const { return core_links().agent_config(app_); }

void conf_agent_t::send_config(const values_t& values) const { core_links().send_agent_config(app_, values); }

}  // namespace zu
