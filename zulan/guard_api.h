#pragma once

#include "zulan/zu_api.h"

#include <boost/shared_ptr.hpp>

namespace zu {

class guard_conf_t;

// The panel's front-end of the file-monitor daemon. It never throws: each
// operation clears the error text, makes its request, and on failure logs the
// text at alert and keeps it for get_error(). It reads the daemon's addresses
// and pid file from the settings at every call.
class guard_api_t : public api_t {
 public:
  explicit guard_api_t(guard_conf_t& conf);
  ~guard_api_t() override;

  // Asks the monitor to restart the user's monitoring after its settings changed.
  void restart();

  class impl;

 private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
