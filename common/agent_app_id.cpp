/*
 * Hands out the application ids as function-local statics, built at first use and returned by
 * reference for the program's life.
 */
#include "common/agent_app_id.h"

namespace zu_agent {

const agent_app_id_t& scanner_app_id() {
  static const agent_app_id_t id{7, "ravlo-scanner"};
  return id;
}

const agent_app_id_t& marlix_app_id() {
  static const agent_app_id_t id{61, "ravlo-marlix"};
  return id;
}

// The default is the scanner's object itself, so it compares equal to scanner_app_id().
const agent_app_id_t& default_app_id() { return scanner_app_id(); }

}  // namespace zu_agent
