#pragma once

#include <boost/optional.hpp>

#include <string>

// The choice of graphical password front-end through which a command runs as
// administrator, and the command line that wraps the command into it.
namespace zu {
namespace su_choice {

// The password wanted: the administrator's (su) or the user's own (sudo); "either"
// marks the front-end that serves both.
enum su_type { su_either = 0, su_su = 1, su_sudo = 2 };

// The window titles of the terminal front-ends, passed through the catalogue before
// start-up chooses the language, so they read as written here.
const std::string& sudo_title();
const std::string& admin_title();

// Untranslated; shown when no front-end is installed.
extern const char* const no_front_end_text;

// The command line that runs `command` (shell text) as administrator through the
// front-end for `kind` and the running desktop; the plain command when this process is
// root already; none when no front-end is installed. The front-ends are looked up once
// per process, on the first call that needs them; a lookup that cannot run throws and
// the next call finishes the table. Any value placed into the line is quoted, so
// titles and the home directory reach their readers unchanged.
boost::optional<std::string> command_line(su_type kind, const std::string& command);

}  // namespace su_choice
}  // namespace zu
