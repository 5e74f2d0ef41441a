/*
 * Connects the panel to the X session manager through libSM over libICE and manages its autostart
 * entry. start_session installs an ICE connection watch, then opens the SM connection, offering
 * the previously stored id. It stores the id the manager returns and sets the session properties,
 * including a restart command built from the program's arguments. The ICE descriptor is polled by
 * a custom GSource on the GLib main loop, which dispatches incoming messages; a Die message runs
 * the handler set by set_session_die_handler. Only the stored id is guarded by a mutex; the rest
 * of session_state_t is touched on the GTK thread alone.
 */
#include "zulan/zu_session.h"

#include "common/file_operations.h"
#include "common/glib_ptr.h"
#include "common/guarded.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"

#include "ravlo_config.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <fcntl.h>
#include <glib.h>
#include <libintl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace zu {

namespace {

// Guards only stored_id(), which the command-line parser may set before GTK runs.
std::mutex session_lock;

// A function-local static, so the id exists before any static initialiser could call
// set_session_id.
std::string& stored_id() {
  static std::string id;
  return id;
}

// The module's state; the GTK thread alone touches it.
struct session_state_t {
  // Null while not registered; finish_session and session_connected test this.
  SmcConn connection = nullptr;
  IceConn ice = nullptr;
  GSource* watch = nullptr;
  // The descriptor stays -1 until ICE opens a connection. The GSource polls this struct by
  // address, so it must live in static state and not on the stack.
  GPollFD poll_fd = {-1, G_IO_IN, 0};
  int ice_connections = 0;
  // Empty until set_session_die_handler is called; die() skips an empty handler.
  boost::function<void()> die;
};

session_state_t& state() {
  static session_state_t s;
  return s;
}

// The working directory at the first call, which start-up makes before it moves.
const std::string& initial_directory() {
  // The lambda runs once; a null result from g_get_current_dir falls back to "/".
  static std::string const dir = [] {
    const gchar_ptr current(g_get_current_dir());
    return std::string(current != nullptr ? current.get() : "/");
  }();
  return dir;
}
// Forces initial_directory() during static initialisation, before start-up changes the working
// directory.
std::string const& directory_at_load = initial_directory();

std::vector<std::string> program_arguments() {
  std::vector<std::string> arguments;
  // A null argv yields an empty list, and null entries within argc are skipped.
  for (int i = 0; i < params::argc && params::argv != nullptr; ++i)
    if (params::argv[i] != nullptr) arguments.push_back(params::argv[i]);
  return arguments;
}

void ice_io_error_handler(IceConn) { log_at(level_alert, gettext("ICE protocol error")); }

// Destroying the source detaches it from the main context, and unref releases the reference taken
// by g_source_new.
void remove_watch() {
  session_state_t& s = state();
  if (s.watch != nullptr) {
    g_source_destroy(s.watch);
    g_source_unref(s.watch);
    s.watch = nullptr;
  }
}

// The source never asks for a timeout and is never ready before polling; readiness is decided by
// ice_check from the poll result.
gboolean ice_prepare(GSource*, gint* timeout) {
  *timeout = -1;
  return FALSE;
}

gboolean ice_check(GSource*) { return (state().poll_fd.revents & G_IO_IN) != 0; }

gboolean ice_source_dispatch(GSource*, GSourceFunc, gpointer) {
  session_state_t& s = state();
  if (log_admits(level_debug)) {
    char text[64];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(s.ice));
    log_at(level_debug, std::string("dispatching ICE message ") + text);
  }
  // Processes every pending ICE message on the connection; only an I/O error ends the watch.
  if (IceProcessMessages(s.ice, nullptr, nullptr) == IceProcessMessagesIOError) {
    log_at(level_alert, gettext("failed to process ICE message"));
    // Closes the SM connection too, so session_connected() turns false.
    finish_session();
    // The descriptor is gone with the connection: watching it would spin the loop, so
    // the source ends here (returning FALSE) whether or not libICE reported the close.
    if (s.watch != nullptr) {
      g_source_unref(s.watch);
      s.watch = nullptr;
    }
    s.ice = nullptr;
    return FALSE;
  }
  // TRUE keeps the source attached for the next message.
  return TRUE;
}

// No finalize or closure functions: the state lives in session_state_t, not in the source.
GSourceFuncs ice_source_funcs = {&ice_prepare, &ice_check, &ice_source_dispatch, nullptr, nullptr, nullptr};

// libICE calls this when a connection opens (opening true) and when it closes.
void ice_watch_proc(IceConn connection, IcePointer, Bool opening, IcePointer*) {
  session_state_t& s = state();
  if (!opening) {
    // Only the watched connection's close removes the watch; closes of other connections are
    // ignored.
    if (connection == s.ice) {
      remove_watch();
      s.ice = nullptr;
    }
    return;
  }
  // ice_connections is only ever incremented, so once one connection has opened, every later
  // opening is logged and left unwatched.
  if (s.ice_connections != 0) {
    log_at(level_alert, gettext("ICE connection opened twice"));
    return;
  }
  ++s.ice_connections;
  int const fd = IceConnectionNumber(connection);
  // FD_CLOEXEC keeps the ICE socket out of programs this process executes.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  s.ice = connection;
  s.poll_fd.fd = fd;
  s.poll_fd.events = G_IO_IN;
  s.poll_fd.revents = 0;
  s.watch = g_source_new(&ice_source_funcs, sizeof(GSource));
  g_source_add_poll(s.watch, &s.poll_fd);
  g_source_set_priority(s.watch, 0);
  // Recursion lets the source be dispatched again from a nested main loop run inside its own
  // dispatch, for example by the die handler.
  g_source_set_can_recurse(s.watch, TRUE);
  g_source_attach(s.watch, nullptr);
}

void save_yourself(SmcConn connection, SmPointer, int, Bool, int, Bool) {
  log_at(level_debug, "received SaveYourSelf xsmp command");
  // Answers success at once without saving anything; the restart command was already set at
  // connection time.
  SmcSaveYourselfDone(connection, True);
}

void die(SmcConn, SmPointer) {
  log_at(level_debug, "received Die from xsmp command");
  // The handler runs under guarded, so an exception from it does not propagate back into libSM.
  guarded("session die", [] {
    if (state().die) state().die();
  });
}

void save_complete(SmcConn, SmPointer) {}
void shutdown_cancelled(SmcConn, SmPointer) {}

void set_text_property(SmcConn connection, const char* name, const std::string& value) {
  // The value points at the string's own bytes without copying; value outlives the
  // SmcSetProperties call.
  SmPropValue item = {int(value.size()), const_cast<char*>(value.data())};
  SmProp property = {const_cast<char*>(name), const_cast<char*>(SmARRAY8), 1, &item};
  SmProp* properties[] = {&property};
  SmcSetProperties(connection, 1, properties);
}

void set_list_property(SmcConn connection, const char* name, const std::vector<std::string>& values) {
  std::vector<SmPropValue> items;
  for (auto const& value : values) items.push_back({int(value.size()), const_cast<char*>(value.data())});
  // items owns the SmPropValue array, and each entry borrows its string from values.
  SmProp property = {const_cast<char*>(name), const_cast<char*>(SmLISTofARRAY8), int(items.size()), items.data()};
  SmProp* properties[] = {&property};
  SmcSetProperties(connection, 1, properties);
}

void set_session_properties(SmcConn connection) {
  set_text_property(connection, SmCurrentDirectory, initial_directory());
  set_text_property(connection, SmProcessID, std::to_string(getpid()));
  set_text_property(connection, SmUserID, zu_utils::get_cur_env().user);
  // SmRestartIfRunning goes out as a single CARD8 byte, not as text.
  char hint = SmRestartIfRunning;
  SmPropValue hint_value = {1, &hint};
  SmProp hint_property = {const_cast<char*>(SmRestartStyleHint), const_cast<char*>(SmCARD8), 1, &hint_value};
  SmProp* hint_properties[] = {&hint_property};
  SmcSetProperties(connection, 1, hint_properties);
  const gchar* program = g_get_prgname();
  set_text_property(connection, SmProgram, program != nullptr ? program : "");
  std::vector<std::string> const arguments = program_arguments();
  set_list_property(connection, SmCloneCommand, clone_command(arguments));
  // Reads session_id() after start_session stored the manager's id. For example,
  // {"zulan","--sessionid=old"} becomes {"zulan","--sessionid=<new id>","--tray"}.
  set_list_property(connection, SmRestartCommand, restart_command(arguments, session_id()));
}

}  // namespace

void set_session_id(const std::string& id) {
  log_at(level_debug, "previous session id is " + id);
  std::lock_guard<std::mutex> hold(session_lock);
  stored_id() = id;
}

std::string session_id() {
  std::lock_guard<std::mutex> hold(session_lock);
  return stored_id();
}

std::vector<std::string> clone_command(const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  for (auto const& argument : arguments)
    if (argument.find("sessionid") == std::string::npos) command.push_back(argument);
  return command;
}

std::vector<std::string> restart_command(const std::vector<std::string>& arguments, const std::string& id) {
  std::vector<std::string> command = clone_command(arguments);
  command.push_back("--sessionid=" + id);
  bool tray = false;
  // The restarted panel always comes up in the tray: "--tray" is added only when neither "--tray"
  // nor "-t" is already present.
  for (auto const& argument : arguments) tray = tray || argument == "--tray" || argument == "-t";
  if (!tray) command.push_back("--tray");
  return command;
}

void start_session() {
  IceSetIOErrorHandler(&ice_io_error_handler);
  // A failed watch is reported on stderr, but the connection attempt still goes ahead.
  if (!IceAddConnectionWatch(&ice_watch_proc, nullptr)) std::fputs("IceAddConnectionWatch failed\n", stderr);
  SmcCallbacks callbacks;
  // Zeroing the struct leaves every client_data pointer null.
  std::memset(&callbacks, 0, sizeof callbacks);
  callbacks.save_yourself.callback = &save_yourself;
  callbacks.die.callback = &die;
  callbacks.save_complete.callback = &save_complete;
  callbacks.shutdown_cancelled.callback = &shutdown_cancelled;
  std::string const previous = session_id();
  char* client_id = nullptr;
  char error[512] = {};
  SmcConn connection = SmcOpenConnection(
      nullptr, nullptr, SmProtoMajor, SmProtoMinor,
      SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask | SmcShutdownCancelledProcMask, &callbacks,
      previous.empty() ? nullptr : const_cast<char*>(previous.c_str()), &client_id, sizeof error, error);
  // Without a session manager the connection stays null, and finish_session and session_connected
  // treat the panel as unregistered.
  if (connection == nullptr) {
    log_at(level_alert, gettext("failed to create X session"));
    return;
  }
  state().connection = connection;
  if (client_id != nullptr) {
    std::string const id = client_id;
    // libSM allocates the returned client id with malloc, so it is released with free after being
    // copied.
    std::free(client_id);
    {
      std::lock_guard<std::mutex> hold(session_lock);
      // The new id replaces the previous one under the lock before the properties are set, so the
      // restart command carries the new id.
      stored_id() = id;
    }
    log_at(level_debug, "new session id is " + id);
  }
  set_session_properties(connection);
}

void finish_session() {
  session_state_t& s = state();
  if (s.connection == nullptr) return;
  SmcCloseConnection(s.connection, 0, nullptr);
  s.connection = nullptr;
  log_at(level_debug, "X session closed");
}

bool session_connected() { return state().connection != nullptr; }

void set_session_die_handler(const boost::function<void()>& handler) { state().die = handler; }

std::string autostart_entry_name() { return "ravlo-zu-tray.desktop"; }

void add_autostart_in(const std::string& installed_entry, const std::string& autostart_dir) {
  std::string const copy = autostart_dir + "/" + autostart_entry_name();
  // An existing copy is left untouched. This existence check runs outside guarded, so its error
  // reaches the caller.
  if (file_operations::file_exists(copy)) return;
  guarded("add autostart", [&] {
    file_operations::create_dir_recursive(autostart_dir);
    file_operations::copy_file(installed_entry, copy);
  });
}

void del_autostart_in(const std::string& autostart_dir) {
  guarded("del autostart", [&autostart_dir] {
    std::string const copy = autostart_dir + "/" + autostart_entry_name();
    if (!file_operations::file_exists(copy)) return;
    file_operations::remove(copy);
  });
}

void add_autostart() {
  // The installed entry comes from the build's data directory and is copied into the user's
  // ~/.config/autostart.
  add_autostart_in(std::string(RAVLO_DATADIR) + "/" + autostart_entry_name(), values::home() + "/.config/autostart");
}

void del_autostart() {
  // Wrapped again in guarded, so even building the folder path cannot throw out of del_autostart.
  guarded("del autostart", [] { del_autostart_in(values::home() + "/.config/autostart"); });
}

}  // namespace zu
