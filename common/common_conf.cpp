/*
 * Runs the load, store and reload steps around map_, while a subclass's read_values and
 * write_values move the fields in and out. Before each read or write, fields_.file is set to the
 * file concerned: the path being read or stored, or source_ on a reload or agent overlay.
 */
#include "common/common_conf.h"

#include "common/conf_agent.h"
#include "common/conf_file.h"
#include "common/zu_error.h"

#include <exception>

namespace zu {

common_conf_t::common_conf_t() = default;

common_conf_t::~common_conf_t() = default;

void common_conf_t::init_config(const std::string& path) {
  try {
    // map_ is replaced only after the file constructs, so a read failure keeps the old map. Any
    // std::exception is rewrapped with the init_config prefix.
    boost::shared_ptr<conf_file_t> file(new conf_file_t(path));
    map_ = file;
    source_ = path;
    fields_.file = path;
    read_values(*map_);
    // loaded_ turns true only when read_values has succeeded as well.
    loaded_ = true;
  } catch (const std::exception& e) {
    throw zu_error_t("", std::string("init_config") + "(): " + e.what());
  }
}

void common_conf_t::store_config(const std::string& path, bool local_only) {
  conf_map_if& keys = map();
  fields_.file = path;
  write_values(keys);
  keys.save(path, local_only);
}

void common_conf_t::update() {
  conf_map_if& keys = map();
  keys.update();
  fields_.file = source_;
  read_values(keys);
}

void common_conf_t::add_agent(const zu_agent::agent_app_id_t& app, const std::string& prefix,
                              agent_defaults_t defaults) {
  do_add_agent(app, prefix, defaults);
}

void common_conf_t::set_by_user(const std::string& section, const std::string& key) {
  conf_fields::set_by_user(fields_, section, key);
}

conf_map_if& common_conf_t::map() const {
  if (!map_) throw zu_error_t("", "no settings file has been read");
  return *map_;
}

void common_conf_t::do_add_agent(const zu_agent::agent_app_id_t& app, const std::string& prefix,
                                 agent_defaults_t defaults) {
  // Without a file there is nothing to lay the agent's values over.
  if (!map_) return;
  // The overlay wraps whatever map_ holds, so each call to add_agent stacks one more layer.
  boost::shared_ptr<conf_agent_t> overlay(new conf_agent_t(app, map_, prefix, defaults));
  map_ = overlay;
  fields_.file = source_;
  read_values(*map_);
}

}  // namespace zu
