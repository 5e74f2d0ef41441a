/*
 * Detects the running desktop from environment variables and starts a URL opener as a detached
 * child, choosing the program by what is on PATH and which desktop is running.
 */
#include "common/zu_desktop.h"

#include "common/glib_ptr.h"
#include "common/zu_log.h"

#include <glib.h>
#include <libintl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zu_env {
namespace {

bool env_is(const char* name, const char* value) {
  const char* actual = std::getenv(name);
  return actual != nullptr && std::strcmp(actual, value) == 0;
}

}  // namespace

bool kde_running() { return env_is("KDE_FULL_SESSION", "true") || env_is("DESKTOP_SESSION", "kde"); }

bool gnome_running() {
  const char* id = std::getenv("GNOME_DESKTOP_SESSION_ID");
  // An empty GNOME_DESKTOP_SESSION_ID counts as unset, leaving DESKTOP_SESSION to decide.
  if (id != nullptr && *id != '\0') return true;
  return env_is("DESKTOP_SESSION", "gnome");
}

de_type get_de_type() {
  if (gnome_running()) return de_gnome;
  if (kde_running()) return de_kde;
  return de_other;
}

}  // namespace zu_env

namespace zu_utils {
namespace {

// g_find_program_in_path returns a newly allocated path or null; the wrapper frees it at once, as
// only its presence matters.
bool xdg_open_installed() { return zu::gchar_ptr(g_find_program_in_path("xdg-open")) != nullptr; }

}  // namespace

void open_url(const std::string& url) {
  std::vector<const char*> argv;
  if (xdg_open_installed())
    argv = {"xdg-open"};
  else if (zu_env::kde_running())
    argv = {"kfmclient", "openURL"};
  else if (zu_env::gnome_running())
    argv = {"gnome-open"};
  else {
    if (zu::log_admits(zu::level_alert))
      zu::log_at(zu::level_alert, std::string("unknown session, xdg-open ") + gettext("not found"));
    return;
  }

  if (zu::log_admits(zu::level_verbose)) {
    std::string line = "running:";
    for (const char* word : argv) line += std::string(word) + " ";
    zu::log_at(zu::level_verbose, line + "'" + url + "'");
  }
  // The vector borrows url's buffer, which lives until this function returns; the null entry ends
  // the vector as g_spawn_async requires.
  argv.push_back(url.c_str());
  argv.push_back(nullptr);
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the opener itself, so it never
  // reaches the child manager, which waits only for children registered with it.
  g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                nullptr);
}

}  // namespace zu_utils
