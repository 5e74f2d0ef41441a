/*
 * Gathers process-wide helpers: the stored program arguments, the current user's identity from the
 * password database and HOME, pattern expansion, number parsing, path wrappers around the libc
 * calls, size and printf-style formatting, GLib text cleaning, glob, and the conversion of dropped
 * URIs into local paths. Several helpers call get_cur_env, which looks up the password entry
 * afresh on every call.
 */
#include "common/zu_utils.h"

#include "common/glib_ptr.h"
#include "common/zu_error.h"
#include "common/zu_log.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <glob.h>
#include <libgen.h>
#include <libintl.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zu {
namespace params {
// Zero and null until start-up stores main's values; cmdline_args then yields an empty string.
int argc = 0;
char** argv = nullptr;
}  // namespace params
}  // namespace zu

namespace zu_utils {
namespace {

// The password entry of the real user id, through the reentrant lookup.
bool own_password_entry(std::string& name, std::string& home, std::string& comment) {
  // sysconf may return -1 when the system gives no hint, in which case a 16384-byte buffer is
  // used.
  long const hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  // On ERANGE the buffer doubles (16384, 32768, and so on) and the lookup is retried until the
  // size reaches 1 MiB.
  while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  // A null result is either "no such entry" (error 0, reported with the ENOENT text) or a real
  // failure.
  if (found == nullptr) {
    if (zu::log_admits(zu::level_alert)) {
      zu::log_at(zu::level_alert, std::string(gettext("cannot perform 'getpwuid' for user - ")) +
                                      std::strerror(error != 0 ? error : ENOENT));
    }
    return false;
  }
  if (entry.pw_name != nullptr) name = entry.pw_name;
  if (entry.pw_dir != nullptr) home = entry.pw_dir;
  if (entry.pw_gecos != nullptr) comment = entry.pw_gecos;
  return true;
}

}  // namespace

current_env_t get_cur_env() {
  current_env_t env;
  try {
    // USER can name anybody; only the real user id tells who runs the panel.
    std::string home;
    // The result is ignored on purpose: a failed lookup leaves user and real_name empty and home
    // falls back to the empty string.
    own_password_entry(env.user, home, env.real_name);
    // The comment field often carries trailing commas, as in "Full Name,,," which becomes "Full
    // Name".
    boost::algorithm::trim_if(env.real_name, boost::algorithm::is_any_of(" ,"));
    char const* home_variable = std::getenv("HOME");
    // An empty HOME is treated as if it were unset.
    env.home = home_variable != nullptr && *home_variable != '\0' ? home_variable : home;
  } catch (std::exception const&) {}
  return env;
}

std::string get_home_dir() {
  std::string home = get_cur_env().home;
  if (home.empty()) throw zu::zu_error_t("", gettext("cannot find the home directory of the current user"));
  return home;
}

std::string replace_patterns(const std::string& text) {
  current_env_t const env = get_cur_env();
  std::string result = text;
  // A value is substituted only when it is known, so "$HOME" stays literal when no home directory
  // is found.
  if (!env.user.empty()) boost::algorithm::replace_all(result, "$USER", env.user);
  if (!env.home.empty()) boost::algorithm::replace_all(result, "$HOME", env.home);
  if (!env.real_name.empty()) boost::algorithm::replace_all(result, "$REAL_NAME", env.real_name);
  return result;
}

bool to_bool(const std::string& text) {
  char const* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  // errno is cleared first so that an overflow (ERANGE) can be told apart: " 1", "1x" and "01"
  // give true, while "2", "true" and "" give false.
  long long const value = std::strtoll(start, &end, 10);
  return end != start && errno == 0 && value == 1;
}

int to_int(const std::string& text) {
  char const* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long const value = std::strtoll(start, &end, 10);
  // For example "-5" gives -5, while "abc" and "3000000000" both give 0.
  if (end == start || errno != 0 || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

std::string realpath(const std::string& path) {
  // ::realpath writes up to PATH_MAX bytes into a caller buffer when given a non-null one.
  char resolved[PATH_MAX] = {};
  if (::realpath(path.c_str(), resolved) == nullptr) {
    // errno is saved before the log call, which may overwrite it.
    int const error = errno;
    if (zu::log_admits(zu::level_debug))
      zu::log_at(zu::level_debug, format("bad path: '%s' - %s", path.c_str(), std::strerror(error)));
    return std::string();
  }
  return resolved;
}

std::string dir_name(const std::string& path) {
  // dirname may write into its argument, so it works on a NUL-terminated copy: "/usr/lib/" gives
  // "/usr" and "file" gives ".".
  std::vector<char> copy(path.begin(), path.end());
  copy.push_back('\0');
  return ::dirname(copy.data());
}

std::string base_name(const std::string& path) {
  std::vector<char> copy(path.begin(), path.end());
  copy.push_back('\0');
  // The XPG form, which ignores trailing slashes; the GNU one gives "" for "/usr/lib/".
  return ::__xpg_basename(copy.data());
}

std::string read_link(const std::string& path) {
  char target[4096];
  // readlink does not add a NUL, so the string is built from the returned length.
  ssize_t const length = ::readlink(path.c_str(), target, sizeof target);
  if (length < 0) {
    int const error = errno;
    throw zu::zu_error_t("", std::string(gettext("cannot read link ")) + path, error);
  }
  return std::string(target, static_cast<std::size_t>(length));
}

std::pair<double, std::string> file_size_str(long long size) {
  struct unit {
    long long divisor;
    std::string text;
  };
  // The unit texts are translated once, at the first call, and keep that language afterwards.
  static std::vector<unit> const units = {
      {1073741824LL, gettext("GB")}, {1048576LL, gettext("MB")}, {1024LL, gettext("KB")}, {1LL, gettext("bytes")}};
  for (auto const& u : units) {
    // The comparison is strict, and the unit with divisor 1 always matches: 1024 gives (1024,
    // bytes), and 1100 gives 1.074 KB, which truncates to 1.0.
    if (size > u.divisor || u.divisor == 1) {
      double const value = static_cast<double>(size) / static_cast<double>(u.divisor);
      return std::make_pair(static_cast<double>(static_cast<long long>(value * 10)) / 10, u.text);
    }
  }
  return std::make_pair(0.0, units.back().text);
}

std::string format(const char* format, ...) {
  char buffer[1024] = {};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  return buffer;
}

std::string escape_markup(const std::string& text) {
  // The GLib call returns a newly allocated string; the gchar_ptr holds it while its text is
  // copied into the result.
  return zu::gchar_ptr(g_markup_escape_text(text.c_str(), -1)).get();
}

std::string valid_utf8(const std::string& text) {
  // Passing the explicit length makes an embedded NUL count as invalid, so such text goes through
  // g_utf8_make_valid as well.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  return zu::gchar_ptr(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()))).get();
}

std::string cmdline_args() {
  std::string result;
  bool first = true;
  // Starting at index 1 skips the program name, and null slots are left out without adding a
  // separator.
  for (int i = 1; i < zu::params::argc && zu::params::argv != nullptr; ++i) {
    if (zu::params::argv[i] == nullptr) continue;
    if (!first) result += ' ';
    result += zu::params::argv[i];
    first = false;
  }
  return result;
}

std::vector<std::string> glob(const std::string& pattern, int flags) {
  glob_t found{};
  ::glob(pattern.c_str(), flags, &glob_err_func, &found);
  std::vector<std::string> paths;
  try {
    // If copying throws, the glob result is freed before the exception continues.
    for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
  } catch (...) {
    globfree(&found);
    throw;
  }
  globfree(&found);
  return paths;
}

int glob_err_func(const char* path, int error) {
  if (zu::log_admits(zu::level_debug))
    zu::log_at(zu::level_debug, format("glob_error: %s - %s", path, std::strerror(error)));
  // Returning 0 tells glob to carry on past the unreadable directory.
  return 0;
}

}  // namespace zu_utils

namespace zu {

std::string encode_uri(const std::string& text) {
  std::string uri = boost::algorithm::trim_copy_if(text, boost::algorithm::is_any_of(" \t\n\v\f\r"));
  if (uri.find("file:///") != std::string::npos) {
    std::string::size_type p = uri.find('%');
    while (p != std::string::npos) {
      std::string const digits = uri.substr(p + 1, 2);
      // Characters that are not hex read as 0, so "%zz" is removed whole, and a trailing "%" alone
      // is removed too.
      long const value = std::strtol(digits.c_str(), nullptr, 16);
      // An escape of value 0 would cut the path short: it is dropped instead.
      std::string const replacement =
          (value & 0xff) == 0 ? std::string() : std::string(1, static_cast<char>(value & 0xff));
      uri.replace(p, 1 + digits.size(), replacement);
      // The search resumes after the decoded character, so a decoded '%' is never decoded again:
      // "%2541" becomes "%41".
      p = uri.find('%', p + 1);
    }
  }
  if (uri.compare(0, 8, "file:///") == 0) return uri.substr(7);
  if (uri.compare(0, 22, "x-nautilus-desktop:///") == 0) {
    // "computer" is tested first; a desktop URI with neither word is returned unchanged.
    if (uri.find("computer") != std::string::npos) return "/";
    if (uri.find("home") != std::string::npos) return zu_utils::get_cur_env().home;
  }
  return uri;
}

}  // namespace zu
