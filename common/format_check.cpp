#include "common/format_check.h"

#include "common/zu_error.h"

#include <libintl.h>

#include <algorithm>
#include <cstring>

namespace zu {

namespace {

// Digits are summed only up to this, so a number of any length neither overflows here
// nor reaches the formatter: whatever is larger is refused.
constexpr std::size_t saturated = 1000000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// strchr would find the terminating NUL of the set too, and a format may hold a NUL.
bool one_of(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

class format_reader_t {
public:
  format_reader_t(const std::string& format, const std::vector<std::string>& args) : text_(format), args_(args) {}

  void check() {
    for (at_ = 0; at_ < text_.size(); ++at_) {
      if (text_[at_] != '%') {
        render(1);
        continue;
      }
      start_ = at_;
      if (at_ + 1 < text_.size() && text_[at_ + 1] == '%') {
        ++at_;  // "%%" is a plain "%"
        render(1);
        continue;
      }
      directive();
    }
    if (numbered_ > 0 && unnumbered_ > 0)
      fail(gettext("numbered and unnumbered directives are mixed"), std::string::npos);
  }

private:
  [[noreturn]] void fail(const std::string& what, std::size_t where) const {
    std::string text = gettext("bad format: ");
    text += what;
    if (where != std::string::npos) text += gettext(" at character ") + std::to_string(where + 1);
    throw zu_error_t("", text);
  }

  bool more() const { return at_ < text_.size(); }
  char peek() const { return text_[at_]; }

  std::size_t number() {
    std::size_t value = 0;
    for (; more() && is_digit(peek()); ++at_) value = std::min(saturated, value * 10 + std::size_t(peek() - '0'));
    return value;
  }

  // "a width larger than 1024" and its kin.
  std::size_t limit(std::size_t value, const char* what) const {
    if (value > max_format_width) fail(what + std::to_string(max_format_width), start_);
    return value;
  }

  // Counts what may reach the text. Checked at every step, so the sum stays far from
  // overflowing even where size_t has 32 bits.
  void render(std::size_t size) {
    rendered_ += size;
    if (rendered_ > max_rendered_size)
      fail(gettext("a text longer than ") + std::to_string(max_rendered_size) + gettext(" bytes"), std::string::npos);
  }

  // The length of the argument that a directive numbered from 1 takes; a missing one
  // renders empty.
  std::size_t argument_size(std::size_t number) const {
    return number >= 1 && number <= args_.size() ? args_[number - 1].size() : 0;
  }

  // One directive from its "%" up to its last character; at_ is left on that character.
  void directive() {
    ++at_;
    const bool brackets = more() && peek() == '|';
    if (brackets) ++at_;
    if (!more()) fail(gettext("a directive is not finished"), start_);
    std::size_t position = 0;
    std::size_t width = 0;
    bool have_width = false;
    if (is_digit(peek()) && peek() != '0') {  // a leading "0" is the zero-padding flag
      const std::size_t n = number();
      if (!more()) fail(gettext("a directive is not finished"), start_);
      if (peek() == '%') {  // "%N%"
        if (brackets) fail(gettext("a bad directive"), start_);
        take_numbered(n);
        return;
      }
      if (peek() == '$') {
        position = n;
        ++at_;
      } else {
        width = limit(n, gettext("a width larger than "));
        have_width = true;
      }
    }
    if (!have_width) {
      while (more() && one_of("'-=_ +0#", peek())) ++at_;
      if (more() && peek() == '*') fail(gettext("a width taken from the arguments"), start_);
      width = limit(number(), gettext("a width larger than "));
    }
    if (more() && peek() == '.') {
      ++at_;
      if (more() && peek() == '*') fail(gettext("a precision taken from the arguments"), start_);
      render(limit(number(), gettext("a precision larger than ")));
    }
    // A tabulation pads up to its column, a directive up to its width.
    render(width);
    while (more() && one_of("hljzLw", peek())) ++at_;
    if (!more()) fail(gettext("a directive is not finished"), start_);

    bool takes_argument = true;
    if (brackets && peek() == '|') {
      // "%|spec|" without a conversion
    } else {
      const char conversion = peek();
      if (conversion == 't' || conversion == 'T') {
        // A tabulation: its width is a column, and it takes no argument.
        if (conversion == 'T' && ++at_ >= text_.size()) fail(gettext("a directive is not finished"), start_);
        // The formatter sizes its directive table by counting "%%" as a plain "%", so a
        // "%" as the fill character would make it write past that table.
        if (conversion == 'T' && peek() == '%') fail(gettext("a bad directive"), start_);
        if (position != 0) fail(gettext("a bad directive"), start_);
        takes_argument = false;
      } else if (!one_of("budiXxpoAaEeFfGgCcSs", conversion)) {
        fail(gettext("a bad directive"), start_);
      }
      if (brackets && (++at_ >= text_.size() || peek() != '|')) fail(gettext("a bad directive"), start_);
    }
    if (!takes_argument) return;
    if (position != 0) {
      take_numbered(position);
    } else {
      ++unnumbered_;
      render(argument_size(unnumbered_));
    }
  }

  void take_numbered(std::size_t n) {
    limit(n, gettext("an argument number larger than "));
    ++numbered_;
    render(argument_size(n));
  }

  const std::string& text_;
  const std::vector<std::string>& args_;
  std::size_t rendered_ = 0;
  std::size_t at_ = 0;
  std::size_t start_ = 0;
  std::size_t numbered_ = 0;
  std::size_t unnumbered_ = 0;
};

}  // namespace

void check_format(const std::string& format, const std::vector<std::string>& args) {
  format_reader_t(format, args).check();
}

}  // namespace zu
