/*
 * Picks a graphical password front-end from a fixed table of rows (password kind, desktop,
 * program, wrapping style) and builds the shell line that runs a command through it. Program paths
 * are looked up on the first call that needs them and cached per row under rows_mutex. choose
 * prefers a row matching kind and desktop, then kind alone, then any installed row. compose wraps
 * the command and quotes every inserted value.
 */
#include "common/zu_su_choice.h"

#include "common/zu_desktop.h"
#include "common/zu_log.h"
#include "common/zu_output.h"

#include <boost/algorithm/string/erase.hpp>

#include <libintl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>

namespace zu {
namespace su_choice {
namespace {

// Made with the program's static data, before any text domain is chosen.
std::string const sudo_title_text = gettext("Ravlo Zulan : Enter sudo password");
std::string const admin_title_text = gettext("Ravlo Zulan : Enter administrator password");

// Runs one finder; the program's path, or "" when it printed none.
std::string lookup(const std::string& finder, const std::string& program) {
  std::string const finder_command = finder + " " + program;
  std::string errors;
  // Error output goes to a separate string and is only logged; the path is whatever the finder
  // printed.
  std::string path = get_output(finder_command, "", &errors);
  boost::algorithm::erase_all(errors, "\n");
  if (!errors.empty()) log_at(level_debug, "zu_su: find: " + finder_command + ": " + errors);
  boost::algorithm::erase_all(path, "\n");
  if (!path.empty()) log_at(level_debug, "zu_su: found: " + program + ": " + path);
  return path;
}

std::string find_program(const std::string& program) {
  std::string path = lookup("which", program);
  // The kde4-config fallback is tried only for the two KDE programs, and only when which found
  // nothing.
  if (path.empty() && (program == "kdesu" || program == "kdesudo"))
    path = lookup("kde4-config --path exe --locate", program);
  return path;
}

// How a row wraps the command.
enum style_t { one_argument, xterm_su, xterm_sudo, split_words };

struct row_t {
  su_type kind;
  zu_env::de_type desktop;
  const char* program;
  style_t style;
};

// Order matters to choose. With kind sudo on GNOME, gksudo missing and kdesudo installed, the
// second pass returns row 1 before the xterm row 5. beesu, marked su_either, matches on kind only
// for su_either.
row_t const rows[] = {
    {su_su, zu_env::de_kde, "kdesu", one_argument},      {su_sudo, zu_env::de_kde, "kdesudo", one_argument},
    {su_su, zu_env::de_gnome, "gksu", one_argument},     {su_sudo, zu_env::de_gnome, "gksudo", one_argument},
    {su_su, zu_env::de_other, "xterm", xterm_su},        {su_sudo, zu_env::de_other, "xterm", xterm_sudo},
    {su_either, zu_env::de_other, "beesu", split_words},
};
std::size_t const row_count = sizeof rows / sizeof rows[0];

// What the lookups found, per row; guarded by rows_mutex.
struct found_t {
  bool built = false;
  std::string path;  // empty: not installed
  std::string home;  // HOME when the row was built (terminal su only)
};
std::array<found_t, row_count> found;
std::mutex rows_mutex;

// Looks up what is still missing, last row first; a row once built keeps its result
// for the life of the process.
void build_rows() {
  // built is set only after a row's lookup returns, so if find_program throws, the rows done so
  // far stay cached and the next call looks up the rest.
  for (std::size_t i = row_count; i-- > 0;) {
    if (found[i].built) continue;
    found[i].path = find_program(rows[i].program);
    // HOME is read once, when the row is built; later changes to it are not seen.
    if (rows[i].style == xterm_su) {
      const char* home = std::getenv("HOME");
      found[i].home = home != nullptr ? home : "";
    }
    found[i].built = true;
  }
}

std::string terminal(const found_t& row, const std::string& title, const std::string& line) {
  return shell_quote(row.path) + " " + shell_quote("-geometry") + " " + shell_quote("60x10") + " " + shell_quote("-T") +
         " " + shell_quote(title) + " " + shell_quote("-e") + " " + shell_quote(line);
}

std::string compose(std::size_t i, const std::string& command) {
  found_t const& row = found[i];
  // one_argument passes the whole command as a single quoted word; split_words leaves it unquoted
  // so the shell splits it into arguments.
  switch (rows[i].style) {
    case one_argument: return shell_quote(row.path) + " " + shell_quote(command);
    case xterm_su:
      // The command is quoted a second time inside the su -c argument, because su hands that text
      // to another shell.
      return terminal(row, admin_title_text,
                      "echo " + shell_quote(admin_title_text) + "; su -c " +
                          shell_quote("HOME=" + shell_quote(row.home) + " " + command));
    case xterm_sudo:
      return terminal(row, sudo_title_text, "echo " + shell_quote(sudo_title_text) + "; sudo " + command);
    case split_words: return shell_quote(row.path) + " " + command;
  }
  return command;
}

// The index of the chosen row, or row_count when none is installed.
std::size_t choose(su_type kind, zu_env::de_type desktop) {
  for (std::size_t i = 0; i < row_count; ++i)
    if (rows[i].kind == kind && rows[i].desktop == desktop && !found[i].path.empty()) return i;
  for (std::size_t i = 0; i < row_count; ++i)
    if (rows[i].kind == kind && !found[i].path.empty()) return i;
  for (std::size_t i = 0; i < row_count; ++i)
    if (!found[i].path.empty()) return i;
  return row_count;
}

}  // namespace

const char* const no_front_end_text =
    "Please install one of the following packages: gksu, gksudo, kdesu, kdesudo or beesu.";

const std::string& sudo_title() { return sudo_title_text; }

const std::string& admin_title() { return admin_title_text; }

boost::optional<std::string> command_line(su_type kind, const std::string& command) {
  if (getuid() == 0) {
    log_at(level_debug, "zu_su: format: ");
    return command;
  }
  zu_env::de_type const desktop = zu_env::get_de_type();
  // The lock covers lookup, choice and composing, so found cannot change between them.
  std::lock_guard<std::mutex> lock(rows_mutex);
  build_rows();
  std::size_t const row = choose(kind, desktop);
  if (row == row_count) {
    log_at(level_debug, "zu_su: format: ");
    return boost::none;
  }
  // Logs the line with %s in place of the command, so the command text itself is not logged.
  log_at(level_debug, "zu_su: format: " + compose(row, "%s"));
  return compose(row, command);
}

}  // namespace su_choice
}  // namespace zu
