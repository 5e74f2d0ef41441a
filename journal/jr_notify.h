#pragma once

#include "common/gsignals_holder.h"

#include <boost/shared_ptr.hpp>

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventMotion GdkEventMotion;

namespace zu {

class glade_xml_t;
class journal_peers_if;
struct jr_notify_handlers;

// The journal's pop-up in the bottom-right corner of the screen: keeps every message it
// was given, shows one at a time with paging, hides after NotifyTimeout seconds without
// mouse activity or on a simple click. Owned by the journal; GTK thread only.
class jr_notify_t {
public:
  enum notify_type { warning = 0, information = 1, neutralized = 2 };

  // The widgets come from the Journal page's interface, which outlives the notifier.
  jr_notify_t(const glade_xml_t* xml, boost::shared_ptr<journal_peers_if> peers);
  ~jr_notify_t();
  jr_notify_t(const jr_notify_t&) = delete;
  jr_notify_t& operator=(const jr_notify_t&) = delete;

  // Adds the message (an immediate repeat of the last text is dropped) and shows the newest.
  void notify(notify_type type, const std::string& text);
  void show();
  void show_latest();
  void show_prev();
  void show_next();

  class pimpl_t;

private:
  friend struct jr_notify_handlers;

  boost::shared_ptr<pimpl_t> pimpl_;
  boost::shared_ptr<journal_peers_if> peers_;
  gsignals_holder_t signals_;
};

}  // namespace zu
