#pragma once

#include <cstddef>
#include <string>

namespace zu {

// Runs `command` through "/bin/sh -c", writes `input` to its standard input and
// returns what it wrote to its standard output. When `error_output` is not null it
// receives the command's standard error; otherwise that is read and dropped. The
// exit status does not matter. Throws std::logic_error "cannot popen2" when the
// child cannot be started, "cannot fwrite" when nothing of a non-empty input could
// be written, and "command output too long" when either output passes
// `max_output_size` bytes (the rest is drained so the command still ends).
std::string get_output(const std::string& command, const std::string& input, std::string* error_output);

// Runs `command` (complete shell text) with its output discarded and returns its
// exit status, or -1 when the shell reported none.
int zu_system(const std::string& command, const std::string& input);

// One shell word that stands for `value` exactly, whatever it holds: every value
// from outside (a path, a file name) goes into a command line through this.
std::string shell_quote(const std::string& value);

// The most a command may print on one of its outputs; mount tables and lookups
// are a few kilobytes.
constexpr std::size_t max_output_size = 16 * 1024 * 1024;

}  // namespace zu
