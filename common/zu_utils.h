#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zu {
namespace params {
// The program's arguments as main received them; start-up stores them before anything
// else runs, nothing else writes them.
extern int argc;
extern char** argv;
}  // namespace params

// A URI or path from the command line or a drop turned into a local path: trimmed,
// percent escapes of "file:///" URIs decoded, the scheme removed.
std::string encode_uri(const std::string& text);
}  // namespace zu

namespace zu_utils {

// The current user. Name and password entry come from the real user id; the home
// follows the desktop convention: HOME when set, else the password entry's directory.
struct current_env_t {
  std::string user;       // login name
  std::string real_name;  // comment field of the password entry, blanks and commas trimmed
  std::string home;
};

// Never throws; a failed lookup is logged at alert and leaves the fields it would fill empty.
current_env_t get_cur_env();
// The home directory of get_cur_env; throws zu_error_t when none is known, so that no
// caller builds paths under "/".
std::string get_home_dir();
// Expands "$USER", "$HOME" and "$REAL_NAME"; a pattern whose value is empty stays.
std::string replace_patterns(const std::string& text);

// True exactly when the text begins (after white space) with an integer equal to 1.
bool to_bool(const std::string& text);
// The integer at the start of the text; 0 when none can be read or it does not fit.
int to_int(const std::string& text);

template <class T>
std::string to_str(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

template <>
inline std::string to_str<bool>(const bool& value) {
  return value ? "1" : "0";
}

template <class T, template <class...> class Container>
std::string to_str(const Container<T>& items, const std::string& separator) {
  std::ostringstream out;
  bool first = true;
  for (auto const& item : items) {
    if (!first) out << separator;
    out << item;
    first = false;
  }
  return out.str();
}

// The canonical absolute path, or "" (logged at debug) when it cannot be resolved.
std::string realpath(const std::string& path);
// POSIX dirname and XPG basename of the whole path.
std::string dir_name(const std::string& path);
std::string base_name(const std::string& path);
// Throws zu_error_t "cannot read link <path> - <system text>".
std::string read_link(const std::string& path);

// The size in the largest unit it exceeds, cut to one decimal, and the unit's text.
std::pair<double, std::string> file_size_str(long long size);

// printf-style formatting, cut at 1023 bytes.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text with markup's special characters escaped, for a user's or a file's text
// shown in a markup label.
std::string escape_markup(const std::string& text);

// The text as valid UTF-8: each byte that is not part of a whole character, and each
// NUL, becomes U+FFFD. GTK refuses a text that is not (a text view stays empty, with a
// critical warning), and a peer's or a file's text may be anything.
std::string valid_utf8(const std::string& text);

// The program's arguments after its name, joined by single blanks, unquoted.
std::string cmdline_args();

// The paths POSIX glob gives; no match and errors give an empty list.
std::vector<std::string> glob(const std::string& pattern, int flags);
int glob_err_func(const char* path, int error);

}  // namespace zu_utils
