/*
 * Holds a page's change-tracking controls and turns each member's changed_signal into the group's
 * changed_signal or unchanged_signal. add_widget hooks a slot that calls update with its member.
 * remember resets every member and reports once with no member, which makes the group scan all of
 * them.
 */
#include "common/widget_group.h"

#include "common/widget.h"

#include <boost/weak_ptr.hpp>

namespace zu {

widget_group_t::widget_group_t() = default;
widget_group_t::~widget_group_t() = default;

void widget_group_t::add_widget(const boost::shared_ptr<widget_if>& widget) {
  widgets_.push_back(widget);
  // Weak: the slot lives in the member's own signal and must not keep the member.
  boost::weak_ptr<widget_if> weak = widget;
  // this is captured raw; the scoped connection stored here cuts the slot when the group is
  // destroyed.
  connections_.emplace_back(widget->changed_signal.connect([this, weak] { update(weak.lock()); }));
}

void widget_group_t::update(const boost::shared_ptr<widget_if>& widget) {
  if ((widget && widget->changed()) || changed())
    changed_signal();
  else
    unchanged_signal();
}

bool widget_group_t::changed() const {
  for (auto const& widget : widgets_)
    if (widget->changed()) return true;
  return false;
}

void widget_group_t::remember() {
  for (auto const& widget : widgets_) widget->remember();
  update(boost::shared_ptr<widget_if>());
}

}  // namespace zu
