/*
 * Keeps the pop-up's message history with a cursor, and pure helpers for the pop-up's text,
 * auto-hide and click decisions. Whenever the cursor sits at end() while messages exist, settle
 * pulls it back onto the last one before a read or a step.
 */
#include "journal/jr_messages.h"

#include "common/zu_utils.h"

#include <glib.h>

#include <cstdlib>
#include <iterator>

namespace zu {

bool jr_messages_t::add(int type, const std::string& text, std::time_t now) {
  bool const appended = messages_.empty() || messages_.back().text != text;
  if (appended) messages_.push_back(data_t{type, text, now});
  // push_back leaves list iterators valid, and the list is never empty here, so the newest message
  // always becomes current.
  current_ = messages_.empty() ? messages_.end() : std::prev(messages_.end());
  return appended;
}

void jr_messages_t::settle() {
  if (current_ == messages_.end() && !messages_.empty()) current_ = std::prev(messages_.end());
}

void jr_messages_t::prev() {
  if (messages_.empty()) return;
  settle();
  if (current_ != messages_.begin()) --current_;
}

void jr_messages_t::next() {
  if (messages_.empty()) return;
  // A step past the last message lands on end(), which settle moves back, so the last message
  // stays put.
  if (current_ != messages_.end()) ++current_;
  settle();
}

const jr_messages_t::data_t& jr_messages_t::current() {
  settle();
  return *current_;
}

bool jr_messages_t::has_prev() {
  settle();
  return !messages_.empty() && current_ != messages_.begin();
}

bool jr_messages_t::has_next() {
  settle();
  return !messages_.empty() && std::next(current_) != messages_.end();
}

std::string popup_text(const std::string& text) {
  std::string const valid = zu_utils::valid_utf8(text);
  const char* const begin = valid.data();
  const char* const end = begin + valid.size();
  const char* at = begin;
  // Counts characters, not bytes, over text already made valid. 4096 characters pass whole; 4097
  // are cut to 4096 plus the ellipsis.
  for (std::size_t n = 0; n < popup_text_limit && at < end; ++n) at = g_utf8_next_char(at);
  if (at >= end) return valid;
  return valid.substr(0, static_cast<std::size_t>(at - begin)) + "\xe2\x80\xa6";  // U+2026
}

bool auto_hide_due(std::time_t now, std::time_t last_activity, int timeout) {
  if (timeout == 0) return false;
  // llabs lets a clock that was set back count as well. With timeout 5, an elapsed 5 seconds is
  // due and 4 is not.
  long long const elapsed = std::llabs(static_cast<long long>(now) - static_cast<long long>(last_activity));
  return elapsed > static_cast<long long>(timeout) - 1;
}

bool is_click(int press_x, int press_y, int release_x, int release_y) {
  return std::abs(press_x - release_x) <= 4 && std::abs(press_y - release_y) <= 4;
}

}  // namespace zu
