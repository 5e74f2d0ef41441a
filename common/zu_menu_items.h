#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

typedef struct _GtkMenuItem GtkMenuItem;

namespace zu {

// Runs boost::function handlers when pop-up menu items are activated. Each item's
// "activate" is connected once, however many handlers it gets; the handlers run in
// the order they were added. A handler's std::exception is logged at alert and ends
// that activation; the menu stays usable. Destroying the object disconnects all
// items. GTK thread only.
class zu_menu_items_t {
public:
  zu_menu_items_t();
  ~zu_menu_items_t();

  void add_handler(GtkMenuItem* item, boost::function<void()> handler);

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
