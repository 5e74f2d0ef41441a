#pragma once

#include <boost/shared_ptr.hpp>

typedef struct _GtkWidget GtkWidget;

namespace zu {

class glade_xml_t;
class quarantine_peers_if;

// The Quarantine page: the stored entries with their members, Restore, Restore to and
// Remove on the selection, the statistics block and the automatic clean-up at every
// refresh. Built once on the page's interface, which outlives it; `page` is the content
// whose showing refreshes the list (the window's child, or where the main window placed
// it). GTK thread only.
class zu_quarantine_t {
public:
  zu_quarantine_t(const glade_xml_t* xml, GtkWidget* page, boost::shared_ptr<quarantine_peers_if> peers);
  ~zu_quarantine_t();
  zu_quarantine_t(const zu_quarantine_t&) = delete;
  zu_quarantine_t& operator=(const zu_quarantine_t&) = delete;

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
