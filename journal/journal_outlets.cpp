/*
 * Keeps one process-wide outlet set, built on first use; an empty settings outlet reads as off or
 * zero.
 */
#include "journal/journal_outlets.h"

namespace zu {

journal_outlets_t& journal_outlets() {
  static journal_outlets_t outlets;
  return outlets;
}

bool outlet_notify_enabled() { return journal_outlets().notify_enabled && journal_outlets().notify_enabled(); }

int outlet_notify_timeout() { return journal_outlets().notify_timeout ? journal_outlets().notify_timeout() : 0; }

}  // namespace zu
