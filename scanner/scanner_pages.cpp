#include "scanner/scanner_pages.h"

#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

#include <libintl.h>

namespace zu {

namespace {

boost::shared_ptr<scanner_pages_if>& installed() {
  static boost::shared_ptr<scanner_pages_if> pages(new scanner_pages_t);
  return pages;
}

}  // namespace

void scanner_pages_t::journal_write(const std::string& source, notify::notify_id kind, const std::string& text) {
  zu_main()->journal().write(source, kind, text);
}

void scanner_pages_t::scanner_finished() {
  journal_write("Scanner", notify::scanning_finished, gettext("Scanning finished"));
}

scanner_pages_if& scanner_pages() { return *installed(); }

void set_scanner_pages(const boost::shared_ptr<scanner_pages_if>& pages) {
  installed() = pages ? pages : boost::shared_ptr<scanner_pages_if>(new scanner_pages_t);
}

}  // namespace zu
