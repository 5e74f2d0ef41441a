#pragma once

#include <cstddef>
#include <string>

namespace zu {

// The largest width, precision or tabulation column a format from outside may ask for.
// The formatter pads to whatever a directive says, so "%2000000000s" in a few bytes of
// a message would otherwise build a text of two gigabytes.
constexpr std::size_t max_format_width = 1024;

// Checks a boost.format text from another process before it is formatted. Refuses, with
// zu_error_t naming the fault and where it is, a width or precision above
// max_format_width, a directive the formatter would misread or that takes its value from
// elsewhere ("*", "%n"), and numbered and unnumbered directives mixed. Numbers are read
// without overflow, so the formatter never sees one it cannot hold. The number of
// arguments is not checked: messages of older writers carry more or fewer than their
// format takes, and the formatter words those safely (missing ones empty, extra dropped).
void check_format(const std::string& format);

}  // namespace zu
