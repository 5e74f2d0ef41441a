#include "journal/journal_part.h"

#include "common/zu_sync.h"
#include "journal/main_journal.h"

#include <utility>

namespace zu {

journal_part_t::journal_part_t(boost::function<const glade_xml_t*()> form, boost::shared_ptr<journal_peers_if> peers)
    : form_(std::move(form)), peers_(std::move(peers)) {}

journal_part_t::~journal_part_t() = default;

journal_t& journal_part_t::page() {
  if (!page_) {
    const glade_xml_t* form = form_();
    // Loading the form announces it, and the composition answers by building the page:
    // the page may be there now.
    if (!page_) page_.reset(new journal_t(form, peers_));
  }
  return *page_;
}

void journal_part_t::write(const std::string& source, notify::notify_id kind, const std::string& text) {
  zu_sync_t([this, source, kind, text] { page().write(source, kind, text); }, 0);
}

}  // namespace zu
