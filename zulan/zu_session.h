#pragma once

#include <boost/function.hpp>

#include <string>
#include <vector>

// The panel's part in the desktop's X session (XSMP over libSM and libICE) and its
// autostart entry. GTK thread only, except set_session_id and session_id, which the
// command-line parser may call before GTK runs.
namespace zu {

// The identifier of the previous X session, from --sessionid; offered to the
// session manager when the panel registers with it.
void set_session_id(const std::string& id);
std::string session_id();

// Registers with the session manager named by the environment and tells it how to
// restart the panel; without one the panel runs on without session management.
void start_session();
// Leaves the session; does nothing when not connected.
void finish_session();
// Whether the panel is registered with a session manager.
bool session_connected();
// What the session manager's Die message runs (the panel's quit).
void set_session_die_handler(const boost::function<void()>& handler);

// The program's arguments without the null entries and without every argument that
// mentions "sessionid" (the clone command).
std::vector<std::string> clone_command(const std::vector<std::string>& arguments);
// The clone command, "--sessionid=" with the id, and "--tray" unless "--tray" or "-t"
// already stands among the arguments.
std::vector<std::string> restart_command(const std::vector<std::string>& arguments, const std::string& id);

// The desktop entry that starts the panel in the tray at login.
std::string autostart_entry_name();
// Installs the user's copy of the entry when it is missing; failures to make the
// folder or copy the file are logged. An error of the existence test is thrown.
void add_autostart();
// Removes the user's copy when it exists; failures are logged.
void del_autostart();
// The same with the folders given: the installed entry and the autostart folder.
void add_autostart_in(const std::string& installed_entry, const std::string& autostart_dir);
void del_autostart_in(const std::string& autostart_dir);

}  // namespace zu
