/*
 * Interprets the agent's status and code pair. The predicates sort it into states for callers, and
 * three builders turn it into translated text, with nice_desc joining status_desc, error_desc and
 * a reconfigure hint. The status picks the state and the code refines it; bad_creds is the only
 * predicate that reads the code alone.
 */
#include "zulan/zu_agent_status.h"

#include "common/zu_utils.h"

#include <libintl.h>

namespace zu {

bool zu_agent_status_t::hq_ok() const { return status_ == 2; }

// Unlike hq_ok, this also needs code 0: for example (2, 6) is ok but not online.
bool zu_agent_status_t::hq_online() const { return status_ == 2 && code_ == 0; }

bool zu_agent_status_t::hq_wait() const { return status_ == 3; }

bool zu_agent_status_t::bad_creds() const { return code_ == 3; }

// Only statuses 3 and 4 can ask for a login, so (2, 4) does not count.
bool zu_agent_status_t::require_login() const { return (status_ == 3 || status_ == 4) && code_ == 4; }

bool zu_agent_status_t::require_reconfigure() const {
  // Statuses -1 and 1 need reconfiguring whatever the code; statuses 0 and 2 never do.
  if (status_ == -1 || status_ == 1) return true;
  if (status_ != 3 && status_ != 4) return false;
  // Codes 0 (waiting for approval) and 6 (receiving data) clear on their own, so they fall to the
  // default. Every other known code points at the settings.
  switch (code_) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7: return true;
    default: return false;
  }
}

bool zu_agent_status_t::agent_standalone() const { return status_ == 1; }

std::string zu_agent_status_t::status_desc() const {
  switch (status_) {
    case -1: return gettext("Agent is not working");
    case 0: return gettext("Agent is not responding");
    case 1: return gettext("Agent is operating in standalone mode");
    case 2: return gettext("Agent is ready");
    case 3: return gettext(" Agent is temporarily unavailable");
    case 4: return gettext("Agent error");
    // An unknown status keeps its number in the text, e.g. 9 gives "Agent has encountered an
    // unknown status - 9".
    default: return zu_utils::format("%s - %d", gettext("Agent has encountered an unknown status"), status_);
  }
}

std::string zu_agent_status_t::error_desc() const {
  // A ready status hides the code's text, so nice_desc never shows an error for status 2.
  if (hq_ok()) return std::string();
  switch (code_) {
    case 0: return gettext("Waiting approval from administrator of anti-virus network");
    case 1: return gettext("Invalid server name/port");
    case 2: return gettext("Invalid public key");
    case 3: return gettext("Authentication error");
    case 4: return gettext("Login and password are required");
    case 5: return gettext("Request for approval has been rejected");
    case 6:
      return gettext(
          "Agent is receiving data from the central protection server. Please wait until data "
          "transfer is complete.");
    case 7: return gettext("Provided public key does not belong to the specified server.");
    default: return zu_utils::format("%s - %d", gettext("Agent has encountered an unknown error"), code_);
  }
}

std::string zu_agent_status_t::nice_desc() const {
  // While data comes from the server the agent is busy, not broken: say only that.
  if (status_ == 3 && code_ == 6) return error_desc();
  std::string text = status_desc();
  // The error text is added only for statuses 3 and 4. For -1, 0 and 1 the code stays unshown.
  if (status_ == 3 || status_ == 4) text += ": " + error_desc();
  // Traced: (4, 1) gives "Agent error: Invalid server name/port, please reconfigure Agent."; (1,
  // 0) gives "Agent is operating in standalone mode, please reconfigure Agent."
  if (require_reconfigure()) text += std::string(", ") + gettext("please reconfigure Agent.");
  return text;
}

}  // namespace zu
