#include "journal/journal_outlets.h"

#include "common/zu_conf.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"

namespace zu {

journal_outlets_t& journal_outlets() {
  static journal_outlets_t outlets;
  return outlets;
}

bool outlet_notify_enabled() {
  if (journal_outlets().notify_enabled) return journal_outlets().notify_enabled();
  zu_conf_t* conf = zu_main()->conf();
  return conf != nullptr && conf->notify;
}

int outlet_notify_timeout() {
  if (journal_outlets().notify_timeout) return journal_outlets().notify_timeout();
  zu_conf_t* conf = zu_main()->conf();
  return conf != nullptr ? conf->notify_timeout : 0;
}

}  // namespace zu
