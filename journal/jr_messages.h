#pragma once

#include <cstddef>
#include <ctime>
#include <list>
#include <string>

namespace zu {

// The pop-up notifier's messages in arrival order and the one being shown. Messages
// are never removed while the panel runs. GTK thread only.
class jr_messages_t {
public:
  struct data_t {
    int type;  // jr_notify_t::notify_type
    std::string text;
    std::time_t time;  // arrival; kept, not shown
  };

  // Appends unless the last message has the same text; true when appended. Either way
  // the newest message becomes the current one.
  bool add(int type, const std::string& text, std::time_t now);
  // A step back or forward; the first and the last message stay where they are.
  void prev();
  void next();

  bool empty() const { return messages_.empty(); }
  std::size_t size() const { return messages_.size(); }
  // The message to show: the current one, or the last when none is current.
  // Precondition: not empty.
  const data_t& current();
  bool has_prev();
  bool has_next();

private:
  void settle();

  std::list<data_t> messages_;
  std::list<data_t>::iterator current_ = messages_.end();
};

// The most characters of one message that the pop-up shows. Far above a journal line,
// paths included; a text beyond it (the journal's list keeps it whole) would only cost
// time to lay out in a window that small.
constexpr std::size_t popup_text_limit = 4096;

// What the pop-up shows of a message: the text as valid UTF-8, cut after
// popup_text_limit characters and then ended by an ellipsis.
std::string popup_text(const std::string& text);

// The pop-up hides itself once the last activity is more than `timeout` - 1 whole
// seconds ago; a timeout of 0 never hides it.
bool auto_hide_due(std::time_t now, std::time_t last_activity, int timeout);

// A press and a release at most 4 pixels apart on each axis make a click that hides
// the pop-up; a longer drag (a text selection) does not.
bool is_click(int press_x, int press_y, int release_x, int release_y);

}  // namespace zu
