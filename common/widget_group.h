#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <vector>

namespace zu {

class widget_if;

// The change-tracking controls of one page: after every edit of a member it emits
// changed_signal when the page differs from its remembered state, unchanged_signal
// when it does not. Shares ownership of its members. GTK thread only.
class widget_group_t {
public:
  widget_group_t();
  ~widget_group_t();
  widget_group_t(const widget_group_t&) = delete;
  widget_group_t& operator=(const widget_group_t&) = delete;

  // Emits nothing; the first emission comes with the member's first edit.
  void add_widget(const boost::shared_ptr<widget_if>& widget);
  // A changed member decides at once; otherwise (or with no member) the whole group.
  void update(const boost::shared_ptr<widget_if>& widget);
  bool changed() const;
  // Every member takes its current value as unchanged, then the group reports.
  void remember();

  boost::signals2::signal<void()> changed_signal;
  boost::signals2::signal<void()> unchanged_signal;

private:
  std::vector<boost::shared_ptr<widget_if>> widgets_;
  // Cut when the group goes, since a member may outlive it in other hands.
  std::vector<boost::signals2::scoped_connection> connections_;
};

}  // namespace zu
