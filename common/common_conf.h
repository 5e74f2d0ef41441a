#pragma once

#include "common/conf_fields.h"
#include "common/conf_map.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace zu_agent {
struct agent_app_id_t;
}

namespace zu {

// The common base of the settings models: owns the key map of one settings
// file (wrapped in the central-protection overlay after add_agent) and runs the
// load, store and reload steps; a model supplies read_values and write_values.
class common_conf_t {
public:
  typedef std::map<std::string, std::string> agent_defaults_t;

  common_conf_t();
  virtual ~common_conf_t();
  common_conf_t(const common_conf_t&) = delete;
  common_conf_t& operator=(const common_conf_t&) = delete;

  // Loads the file into a new key map and reads the fields from it. Throws
  // zu_error_t "init_config(): <reason>"; a file that cannot be read leaves the
  // previous map in place.
  void init_config(const std::string& path);
  // Writes the fields into the key map, then saves it to path.
  void store_config(const std::string& path, bool local_only);
  // Reloads the key map from its source, then reads the fields again.
  void update();
  void add_agent(const zu_agent::agent_app_id_t& app, const std::string& prefix, agent_defaults_t defaults);

  bool loaded() const { return loaded_; }
  // The member of the key holds what the user chose: the next store writes it as it
  // stands, even where it equals the value used in place of a number that did not read.
  void set_by_user(const std::string& section, const std::string& key);
  // The key map; throws zu_error_t while no file has been read.
  conf_map_if& map() const;

protected:
  virtual void read_values(const conf_map_if& map) = 0;
  virtual void write_values(conf_map_if& map) = 0;
  virtual void do_add_agent(const zu_agent::agent_app_id_t& app, const std::string& prefix, agent_defaults_t defaults);

  boost::shared_ptr<conf_map_if> map_;
  bool loaded_ = false;
  // What the fields keep between reads and writes, across files (conf_fields).
  conf_fields::state_t fields_;
  std::string source_;  // the file last read
};

}  // namespace zu
