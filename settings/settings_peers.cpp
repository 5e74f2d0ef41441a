/*
 * Holds the one process-wide peers record and sends journal entries to its journal writer whenever
 * one is set.
 */
#include "settings/settings_peers.h"

#include "common/zu_log.h"

namespace zu {

settings_peers_t& settings_peers() {
  static settings_peers_t peers;
  return peers;
}

void settings_journal(const std::string& source, notify::notify_id kind, const std::string& text) {
  settings_peers_t const& peers = settings_peers();
  if (peers.journal_write) {
    peers.journal_write(source, kind, text);
  } else if (log_admits(level_error)) {
    // With no writer set, the entry goes to the error log as "source: text", and only when that
    // level is admitted.
    log_at(level_error, source + ": " + text);
  }
}

}  // namespace zu
