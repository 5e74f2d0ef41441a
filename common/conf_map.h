#pragma once

#include "common/conf_opt_value.h"

#include <map>
#include <string>

namespace zu {

// Storage key to value: section name, "/", key name.
typedef std::map<std::string, conf_opt_value_t> conf_storage_t;

// The key map of one settings file, as the settings models see it. Models own
// their map through a shared pointer made from the concrete type, which is why
// there is no virtual destructor here.
class conf_map_if {
public:
  virtual const conf_storage_t& get_storage() const = 0;
  virtual conf_opt_value_t do_get_value(const std::string& key, const conf_opt_value_t& def) const = 0;
  virtual void do_set_value(const std::string& key, const conf_opt_value_t& value) = 0;
  virtual void update() = 0;
  // local_only: write the file only, send nothing to the agent.
  virtual void save(const std::string& path, bool local_only) = 0;

  // T is bool, int, std::string or std::vector<std::string>.
  template <class T>
  conf_opt_value_t get_value(const std::string& section, const std::string& key, const T& def) const {
    return do_get_value(section + "/" + key, conf_opt_value_t(def));
  }
  template <class T>
  void set_value(const std::string& section, const std::string& key, const T& value) {
    do_set_value(section + "/" + key, conf_opt_value_t(value));
  }

protected:
  ~conf_map_if() = default;
};

class conf_map_base : public conf_map_if {
public:
  const conf_storage_t& get_storage() const override { return storage_; }

protected:
  ~conf_map_base() = default;
  conf_storage_t storage_;
};

// Keys whose values never reach a log line.
bool is_password_key(const std::string& key);
// The value as a log line may show it: eight asterisks for a password key.
std::string masked_value(const std::string& key, const std::string& value);

}  // namespace zu
