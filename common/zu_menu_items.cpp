#include "common/zu_menu_items.h"

#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/zu_log.h"

#include <boost/signals2/signal.hpp>

#include <gtk/gtk.h>

#include <cassert>
#include <exception>
#include <map>

namespace zu {

class zu_menu_items_t::impl {
public:
  typedef boost::signals2::signal<void()> item_signal_t;

  void add_handler(GtkMenuItem* item, boost::function<void()> handler) {
    boost::shared_ptr<item_signal_t>& signal = items_[item];
    bool const first = !signal;
    if (first) signal.reset(new item_signal_t);
    signal->connect(handler);
    // One "activate" connection per item: a second one would run every handler of
    // the item once more per activation.
    if (first) connections_.connect(item, "activate", &impl::menu_item_ativate_cb, this);
  }

  void activate(GtkMenuItem* item) {
    auto const found = items_.find(item);
    assert(found != items_.end() && "menu item without handlers");
    if (found == items_.end()) return;
    // A copy keeps the signal alive should a handler add handlers to this set.
    boost::shared_ptr<item_signal_t> const signal = found->second;
    (*signal)();
  }

  static void menu_item_ativate_cb(GtkMenuItem* item, impl* self) {
    guarded("menu/activate", [&] { self->activate(item); });
  }

private:
  std::map<GtkMenuItem*, boost::shared_ptr<item_signal_t>> items_;
  // Last, so the "activate" connections are cut before the map goes.
  gsignals_holder_t connections_;
};

zu_menu_items_t::zu_menu_items_t() : impl_(new impl) {}

zu_menu_items_t::~zu_menu_items_t() = default;

void zu_menu_items_t::add_handler(GtkMenuItem* item, boost::function<void()> handler) {
  impl_->add_handler(item, handler);
}

}  // namespace zu
