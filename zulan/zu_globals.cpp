#include "zulan/zu_globals.h"

#include "common/guard_conf.h"
#include "common/zu_conf.h"
#include "common/zu_error.h"
#include "common/zu_switcher.h"
#include "zulan/guard_api.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_main.h"

namespace zu {

zu_main_t* zu_main() {
  static active_t active;
  switcher_t guard(active, active);
  static zu_main_t object;
  return &object;
}

zu_agent_t* agent() {
  // Start-up hands the panel settings to the main object before anything asks
  // for the agent; without them the client gets no address and every request
  // to it fails.
  static zu_agent_t client(
      zu_main()->conf() != nullptr ? zu_main()->conf()->agent_address : std::string(),
      zu_main()->conf() != nullptr ? zu_main()->conf()->agent_timeout : zu_agent_t::default_request_timeout);
  return &client;
}

guard_api_t* guard_api() {
  static active_t active;
  switcher_t guard(active, active);
  static guard_api_t client([]() -> guard_conf_t& {
    guard_conf_t* conf = zu_main()->guard_conf();
    if (conf == nullptr) throw zu_error_t("", "the file-monitor settings are not loaded yet");
    return *conf;
  }());
  return &client;
}

}  // namespace zu
