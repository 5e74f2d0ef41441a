/*
 * Writes journal entries to the journal it is given, and records a scan's end there as "Scanning
 * finished" from Scanner.
 */
#include "scanner/scanner_pages.h"

#include "zulan/zu_parts.h"

#include <libintl.h>

namespace zu {

void scanner_pages_t::journal_write(const std::string& source, notify::notify_id kind, const std::string& text) {
  journal_.write(source, kind, text);
}

void scanner_pages_t::scanner_finished() {
  journal_write("Scanner", notify::scanning_finished, gettext("Scanning finished"));
}

}  // namespace zu
