#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zu {

// The largest width, precision or tabulation column a format from outside may ask for.
// The formatter pads to whatever a directive says, so "%2000000000s" in a few bytes of
// a message would otherwise build a text of two gigabytes.
constexpr std::size_t max_format_width = 1024;

// The most text a format from outside may render to. Each directive is bounded by
// max_format_width, but a request of a megabyte holds a hundred thousand of them, and a
// numbered directive may repeat one long argument as often as it likes. A journal line
// is a few hundred bytes; twice the largest request leaves any plain message whole.
constexpr std::size_t max_rendered_size = 2 * 1024 * 1024;

// Checks a boost.format text from another process, with the arguments it will be fed,
// before it is formatted. Refuses, with zu_error_t naming the fault and where it is, a
// width or precision above max_format_width, a directive the formatter would misread or
// that takes its value from elsewhere ("*", "%n"), numbered and unnumbered directives
// mixed, and a text that could render to more than max_rendered_size: counted are the
// literal text and, for each directive, its width, its precision and the length of the
// argument it takes, which is never less than what the formatter makes of them. Numbers
// are read without overflow, so the formatter never sees one it cannot hold. The number
// of arguments is not checked: messages of older writers carry more or fewer than their
// format takes, and the formatter words those safely (missing ones empty, extra dropped).
void check_format(const std::string& format, const std::vector<std::string>& args = {});

}  // namespace zu
