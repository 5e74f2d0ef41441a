#pragma once

#include "common/notify_id.h"
#include "zulan/zu_parts.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace zu {

class glade_xml_t;
class journal_peers_if;

// The panel's event journal: the Journal page's list with Export and Clear, its pop-up
// notifier, the kind's sound and the main window's status line. write may be called
// from any thread; everything else happens on the GTK thread, in the order of the
// writes. Built once on the Journal page's interface, which outlives it.
class journal_t : public journal_if {
public:
  journal_t(const glade_xml_t* xml, boost::shared_ptr<journal_peers_if> peers);
  ~journal_t() override;
  journal_t(const journal_t&) = delete;
  journal_t& operator=(const journal_t&) = delete;

  // Returns at once; the entry appears at the next turn of the GTK main loop. The
  // source is an English word, translated for display.
  void write(const std::string& source, notify::notify_id kind, const std::string& text) override;
  // What write does once on the GTK thread: shows the entry now. For a caller whose
  // entry has already crossed to the GTK thread. GTK thread only.
  void show(const std::string& source, notify::notify_id kind, const std::string& text);

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
