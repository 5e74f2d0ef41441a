/*
 * Keeps the map in impl, which restored_t serializes through impl::serialize. It is loaded once in
 * the constructor and written only by store(), since autosave is off.
 */
#include "common/storable_map.h"

#include "common/restored.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>

#include <exception>

namespace zu {

class storable_map_t::impl {
public:
  impl(const std::string& path, const data_t& defaults) : restored_(this, path, false), data_(defaults) {
    try {
      // Loading waits for the body because restored_ is built before data_ holds the defaults.
      restored_.load();
    } catch (const std::exception& e) {
      // A damaged file may have been read in part: start again from the defaults.
      if (log_admits(level_alert)) log_at(level_alert, "invalid " + restored_.path() + ":" + e.what());
      data_ = defaults;
    }
  }

  data_t& data() { return data_; }
  // Writes data_ as it is now. A failed open or commit is logged by restored_t, while a failing
  // serialization throws to the caller.
  void store() { restored_.save(); }

  template <class Archive>
  void serialize(Archive& archive, const unsigned int /*version*/) {
    archive& data_;
  }

private:
  restored_t<impl> restored_;
  data_t data_;
};

storable_map_t::storable_map_t(const std::string& path, const data_t& defaults) : impl_(new impl(path, defaults)) {}

storable_map_t::~storable_map_t() = default;

storable_map_t::data_t& storable_map_t::data() { return impl_->data(); }

void storable_map_t::store() { impl_->store(); }

storable_map_t& conditions() {
  static const storable_map_t::data_t defaults = {{"HQMode", zu_utils::to_str(false)},
                                                  {"ConfirmQuit", zu_utils::to_str(true)}};
  static storable_map_t map(values::ravlo_dir() + "/.condition", defaults);
  return map;
}

}  // namespace zu
