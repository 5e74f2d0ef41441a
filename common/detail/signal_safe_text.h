#pragma once

#include <cstddef>

namespace zu {
namespace detail {

// A fixed-size text builder for signal handlers: no allocation, no locale, no stdio.
// Text beyond the capacity is cut off.
class signal_safe_text_t {
public:
  void append(const char* text) noexcept {
    while (text != nullptr && *text != '\0') put(*text++);
  }
  void append(const char* text, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i) put(text[i]);
  }
  void append_number(long value, int min_digits = 1) noexcept {
    char digits[24];
    int n = 0;
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0 && n < 24);
    while (n < min_digits && n < 24) digits[n++] = '0';
    if (value < 0) put('-');
    while (n > 0) put(digits[--n]);
  }
  void put(char c) noexcept {
    // One byte stays free for the terminator of c_str().
    if (length_ + 1 < sizeof buffer_) buffer_[length_++] = c;
  }
  const char* c_str() noexcept {
    buffer_[length_] = '\0';
    return buffer_;
  }
  const char* data() const noexcept { return buffer_; }
  std::size_t size() const noexcept { return length_; }

private:
  char buffer_[1024];
  std::size_t length_ = 0;
};

// Writes all of the bytes, retrying after interruptions and partial writes.
void write_all(int fd, const char* data, std::size_t length) noexcept;

// Appends "%Y/%m/%d %H:%M:%S " for a time already shifted into local time, computed by
// hand because localtime and strftime are not async-signal-safe.
void append_civil_time(signal_safe_text_t& out, long local_seconds) noexcept;

}  // namespace detail
}  // namespace zu
