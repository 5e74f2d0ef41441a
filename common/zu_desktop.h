#pragma once

#include <string>

// Which desktop runs, read from the session's environment. Any thread.
namespace zu_env {

enum de_type { de_other = 0, de_kde = 1, de_gnome = 2 };

// KDE_FULL_SESSION exactly "true", else DESKTOP_SESSION exactly "kde".
bool kde_running();
// GNOME_DESKTOP_SESSION_ID set and not empty, else DESKTOP_SESSION exactly "gnome".
bool gnome_running();
// GNOME is asked first: a session showing the signs of both counts as GNOME.
de_type get_de_type();

}  // namespace zu_env

namespace zu_utils {

// Starts the desktop's opener for the URL or path and does not wait: xdg-open when it
// is on PATH, else the KDE opener under KDE, else the GNOME opener under GNOME. The URL
// is one argument of an argument vector, never part of a shell line. With no opener an
// alert line is logged and nothing starts; a failed start is not reported. Any thread.
void open_url(const std::string& url);

}  // namespace zu_utils
