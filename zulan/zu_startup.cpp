// The panel's start-up sequence, its single-instance rule, the handled signals and
// the one way it ends on request. Runs on the main thread, which becomes the GTK
// thread once GTK is initialised.
#include "zulan/zu_main.h"

#include "common/agent_app_id.h"
#include "common/conf_opt_value.h"
#include "common/file_operations.h"
#include "common/glade_xml.h"
#include "common/guard_conf.h"
#include "common/guarded.h"
#include "common/scanner_conf.h"
#include "common/storable_map.h"
#include "common/zu_conf.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_log_signal.h"
#include "common/zu_pid_file.h"
#include "common/zu_signals.h"
#include "common/zu_sync.h"
#include "common/zu_sys_utils.h"
#include "common/zu_translate.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "ipc/RvIpcLog.h"
#include "zulan/alert_hooks.h"
#include "zulan/client.h"
#include "zulan/command_server.h"
#include "zulan/component.h"
#include "zulan/guard_api.h"
#include "zulan/hq_mode.h"
#include "zulan/main_handlers.h"
#include "zulan/ravlo_bases.h"
#include "zulan/updater.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_lang.h"
#include "zulan/zu_parts.h"
#include "zulan/zu_session.h"

#include <gtk/gtk.h>
#include <libintl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace zu {

namespace {

// --- handled signals ---

const int handled_signals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGILL, SIGTRAP,
                               SIGABRT, SIGBUS,  SIGFPE, SIGSEGV, SIGSYS};

// The handler only passes asynchronous signals to the signal thread; the pipe's write
// end and one flag are all it touches.
int signal_pipe[2] = {-1, -1};
bool backtrace_wanted = false;
// Set by the first signal that asks the panel to end the way quit does.
std::atomic_flag quit_asked = ATOMIC_FLAG_INIT;

bool is_fault(int number) {
  return number == SIGILL || number == SIGTRAP || number == SIGABRT || number == SIGBUS || number == SIGFPE ||
         number == SIGSEGV || number == SIGSYS;
}

// A logout, a service manager's stop or a plain kill: results the panel has already
// acknowledged still reach their pages before it ends.
bool ends_through_quit(int number) { return number == SIGTERM || number == SIGHUP || number == SIGINT; }

void on_signal(int number) {
  // A fault raised by the faulting thread cannot wait for another thread: only
  // async-signal-safe calls are made here before the process ends.
  if (is_fault(number)) {
    log_fatal_signal(number, backtrace_wanted);
    _exit(number);
  }
  // A second one is the sender insisting, or a main loop that does not answer.
  if (ends_through_quit(number) && quit_asked.test_and_set()) _exit(number);
  const unsigned char byte = static_cast<unsigned char>(number);
  const int saved = errno;
  if (write(signal_pipe[1], &byte, 1) != 1) _exit(number);
  errno = saved;
}

gboolean quit_on_signal(gpointer) { zu_main_t::quit_without_asking(); }

void signal_thread() {
  signals::block_all();
  for (;;) {
    unsigned char byte = 0;
    const ssize_t got = read(signal_pipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return;
    const int number = byte;
    if (ends_through_quit(number)) {
      // Wakes the GTK thread's main loop, or the loop of a modal dialog it runs.
      g_idle_add_full(G_PRIORITY_HIGH, &quit_on_signal, nullptr, nullptr);
      continue;
    }
    guarded("signals/end session", [] { zu_main()->alerts().finish_session(); });
    if (number == SIGQUIT) log_fatal_signal(number, backtrace_wanted);
    _exit(number);
  }
}

}  // namespace

void install_signal_handlers() {
  sigset_t mask;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0) throw zu_error_t("", "pthread_sigmask failed", errno);
  sigaddset(&mask, SIGPIPE);
  sigaddset(&mask, SIGALRM);
  if (pthread_sigmask(SIG_SETMASK, &mask, nullptr) != 0) throw zu_error_t("", "pthread_sigmask failed", errno);

  prepare_fatal_signal_log();
  if (pipe(signal_pipe) != 0) throw zu_error_t("", "cannot create the signal pipe", errno);
  std::thread(signal_thread).detach();

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigset_t handled;
  sigemptyset(&handled);
  for (int number : handled_signals) {
    sigaddset(&action.sa_mask, number);
    sigaddset(&handled, number);
  }
  action.sa_flags = 0;
  for (int number : handled_signals) sigaction(number, &action, nullptr);
  pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

namespace {

// --- start-up steps ---

// The user folder holds the panel's socket: others must not reach it, or any local user
// could fill the socket's backlog and lock the owner out. The file monitor reaches it as
// the owner or as root. Kept so at every start, since earlier versions left it open.
void keep_private(const std::string& dir) {
  struct stat info;
  if (stat(dir.c_str(), &info) != 0 || (info.st_mode & 07777) == 0700) return;
  if (chmod(dir.c_str(), 0700) != 0)
    log_at(level_error,
           zu_utils::format(gettext("Cannot make folder %s private - %s"), dir.c_str(), std::strerror(errno)));
}

void create_user_dirs() {
  const std::string dir = values::ravlo_dir();
  // Private from its making on; the folders below report their own failures.
  mkdir(dir.c_str(), 0700);
  for (const char* sub : {"/quarantine", "/tmp/vxl", "/tmp/updates"}) file_operations::create_dir(dir + sub, true);
  keep_private(dir);
  // The quarantine holds threats and their reports: the user's alone.
  chmod(values::quarantine().c_str(), 0700);
  const std::string link = values::ravlo_dll();
  if (!file_operations::file_or_link_exists(link)) {
    const std::string target = values::sys_ravlo_dll();
    if (symlink(target.c_str(), link.c_str()) != 0)
      log_at(level_error, zu_utils::format(gettext("Cannot create symlink %s to %s - %s"), link.c_str(), target.c_str(),
                                           std::strerror(errno)));
  }
}

void load_panel_settings(zu_main_t& app) {
  app.set_conf(std::unique_ptr<zu_conf_t>(new zu_conf_t()));
  zu_conf_t& conf = *app.conf();
  conf.init_cmd_options(params::argc, params::argv);
  // The X session names the panel's earlier self this way when it restarts it.
  if (!conf.cmd.session_id.empty()) set_session_id(conf.cmd.session_id);
  conf.merge_options();
  conf.init_config(!conf.cmd.conf.empty() ? conf.cmd.conf : values::ravlo_dir() + "/ravlo-zu.conf");
  conf.merge_options();
  conf.add_agent(zu_agent::scanner_app_id(), "Scanner", {{"Scanner/ScannerExcludedPaths", ""}});
  guarded(gettext("Failed to receive configuration from Agent"), [&conf] { conf.update(); });
}

void load_monitor_settings(zu_main_t& app) {
  app.set_guard_conf(std::unique_ptr<guard_conf_t>(new guard_conf_t()));
  guard_conf_t& conf = *app.guard_conf();
  conf.init_config(zu_utils::replace_patterns("$HOME/.ravlo/ravlo-marlix.conf"));
  // Without the template nothing was read (init_config said so), so there is nothing
  // for the agent to overlay and nothing to store.
  if (!conf.loaded()) return;
  conf.add_agent(zu_agent::marlix_app_id(), "Marlix", {{"Marlix/ExcludedPaths", ""}});
  guarded(gettext("Failed to receive configuration from Agent"), [&conf] { conf.update(); });
  // Names the panel's socket in the monitor's file; the first save of a process
  // only records the values for later change detection.
  conf.store_config(true);
}

void open_log(const zu_conf_t& conf) {
  logger_t& log = logger_t::default_logger_instance();
  log.threshold = get_level_num(!conf.cmd.debug.empty() ? conf.cmd.debug : conf.level);
  boost::shared_ptr<log_t> sink = log_t::create();
  sink->init(conf.log, "ravlo-zu");
  log.add_log(sink);
  zu_utils::set_backtrace_wanted(conf.backtrace);
  backtrace_wanted = conf.backtrace;
}

// The paths a --scan asks for: those after the option, else the ScanPathes setting.
// Read from the command line itself: reloading the settings puts the stored list back
// in place of the paths the command line merged into them.
std::vector<std::string> scan_paths(const zu_conf_t& conf) {
  return !conf.cmd.scan_items.empty() ? conf.cmd.scan_items : conf.scan_pathes;
}

// A mistyped path must not pass in silence, nor send the scan elsewhere: paths given to
// --scan that name nothing are named to the user, and when none of the paths given
// names anything, nothing is scanned. A bare --scan scans the stored paths.
std::string absent_paths_text(const zu_conf_t& conf) {
  return zu_utils::format(gettext("these paths are absent: %s"), zu_utils::to_str(conf.cmd.scan_absent, ", ").c_str());
}
bool nothing_to_scan(const zu_conf_t& conf) {
  return conf.cmd.scan && conf.cmd.scan_items.empty() && !conf.cmd.scan_absent.empty();
}

// How long a second start keeps trying to reach the first instance's socket.
constexpr auto hand_over_wait = std::chrono::seconds(5);
constexpr auto hand_over_pause = std::chrono::milliseconds(100);

// Sends one command to the first instance; true when it answered "success". A socket
// that takes no connection is tried again until hand_over_wait has passed since
// `start`: the first instance locks its pid file before its socket listens, and a full
// backlog refuses connections for a moment. A request that went out is not sent again,
// so a scan is never handed over twice.
bool hand_over(const zu_conf_t& conf, const std::string& command, const std::string& arguments,
               std::chrono::steady_clock::time_point start) {
  std::unique_ptr<dazuko::client_t> client;
  for (bool said = false; !client;) {
    try {
      client.reset(new dazuko::client_t("RavloUnixZU", conf.zu_socket, 0));
    } catch (const std::exception& e) {
      if (std::chrono::steady_clock::now() - start >= hand_over_wait) {
        log_at(level_alert, e.what());
        return false;
      }
      if (!said) log_at(level_verbose, std::string("the running panel's socket takes no connection yet: ") + e.what());
      said = true;
      std::this_thread::sleep_for(hand_over_pause);
    }
  }
  const std::pair<bool, std::string> reply = client->send_command("zu_main", command, arguments);
  if (!reply.first) log_at(level_alert, reply.second);
  return reply.first;
}

[[noreturn]] void hand_over_to_first(const zu_conf_t& conf) {
  log_at(level_info, gettext("Zulan already started"));
  // The running panel's journal is not where the user who typed the paths looks.
  if (conf.cmd.scan && !conf.cmd.scan_absent.empty()) std::fprintf(stderr, "%s\n", absent_paths_text(conf).c_str());
  bool handed_over = false;
  try {
    const auto start = std::chrono::steady_clock::now();
    handed_over = hand_over(conf, "show", "", start);
    if (conf.cmd.scan && !nothing_to_scan(conf))
      handed_over =
          hand_over(conf, "scan", conf_opt_value_t::get_string_from_vector(scan_paths(conf)), start) && handed_over;
  } catch (const std::exception& e) {
    log_at(level_error, e.what());
  }
  // Paths of --scan must not be lost in silence: the user or the script that started us
  // learns that the running panel did not take them.
  if (!handed_over) log_at(level_alert, gettext("Cannot hand the request over to the running panel"));
  if (gdk_init_check(&params::argc, &params::argv)) gdk_notify_startup_complete();
  _exit(handed_over && !nothing_to_scan(conf) ? 0 : 1);
}

long newest_change(const struct stat& info) { return std::max<long>(info.st_mtime, info.st_ctime); }
long oldest_change(const struct stat& info) { return std::min<long>(info.st_mtime, info.st_ctime); }

void refresh_scanner_ini() {
  const std::string system = values::sys_ravlo_ini();
  struct stat system_info;
  if (stat(system.c_str(), &system_info) != 0) throw zu_error_t("", system, errno);
  const std::string user = values::ravlo_ini();
  struct stat user_info;
  if (file_operations::file_exists(user) && stat(user.c_str(), &user_info) == 0 &&
      newest_change(system_info) <= oldest_change(user_info))
    return;
  log_at(level_verbose, "create scanner config file");
  scanner_conf_t ini;
  ini.init_config(system);
  ini.set_mandatory_values();
  ini.store_config(user, true);
}

void check_virus_bases(zu_main_t& app) {
  const std::string bases = values::bases();
  bool needed = false;
  if (!file_operations::directory_exists(bases) || file_operations::get_file_list(bases).empty()) {
    needed = true;
    file_operations::create_dir(bases, false);
  } else {
    needed = ravlo_bases::get_state(ravlo_bases::get_time(values::bases_timestamp())) != ravlo_bases::state_fresh;
  }
  if (!needed) return;
  if (!agent()->get_hq_mode()) {
    app.alerts().start_updater();
  } else if (app.updater() != nullptr) {
    app.updater()->start(2);
  }
}

void respond(GtkButton*, gpointer dialog, gint response) { gtk_dialog_response(GTK_DIALOG(dialog), response); }
void respond_ok(GtkButton* button, gpointer dialog) { respond(button, dialog, GTK_RESPONSE_OK); }
void respond_cancel(GtkButton* button, gpointer dialog) { respond(button, dialog, GTK_RESPONSE_CANCEL); }

void connect_dialog_buttons(glade_xml_t& form) {
  const struct {
    const char* dialog;
    const char* button;
    void (*handler)(GtkButton*, gpointer);
  } buttons[] = {{"quit_dialog", "quit_ok_button", respond_ok},
                 {"quit_dialog", "quit_cancel_button", respond_cancel},
                 {"su_dialog", "su_ok_button", respond_ok},
                 {"su_dialog", "su_cancel_button", respond_cancel}};
  for (const auto& row : buttons)
    g_signal_connect(form.get(row.button), "clicked", G_CALLBACK(row.handler), form.get(row.dialog));
}

// Runs one of the main form's modal dialogs and hides it again.
gint run_dialog(const char* name) {
  GtkWidget* dialog = zu_main()->xml()->get(name);
  gtk_widget_show(dialog);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_hide(dialog);
  return response;
}

}  // namespace

void zu_main_t::init(int argc, char** argv) {
  params::argc = argc;
  params::argv = argv;
  install_alert_hooks(*this);
  GetIpcLog().SetSyslogLevel("alert");
  install_signal_handlers();
  const bool first_run = !file_operations::directory_exists(values::ravlo_dir());
  create_user_dirs();
  load_panel_settings(*this);
  load_monitor_settings(*this);
  open_log(*conf());
  lang_t::set_lang(conf()->language);

  // The lock is taken before anything is read from the file, so of two starts at
  // the same moment exactly one becomes the panel and the other hands over to it.
  if (!zu_utils::try_create_pid_file(values::pid_file())) hand_over_to_first(*conf());

  refresh_scanner_ini();

  gtk_init(&params::argc, &params::argv);
  // From here on this is the GTK thread: debug builds stop at any widget lookup or
  // signal connection made from another.
  zu_sync_t::prepare();
  alerts().start_session();
  alerts().add_autostart();

  init_form();
  if (conf()->cmd.tray) hide();

  for (const component_resources_t& description : composition().components()) add_component(description);
  switch_on_main();

  alerts().connect_tray_menu();
  alerts().init_updater_signals();

  update_about();

  set_server_thread(zu_utils::_thread_for_func(&run_command_server, this, "zu_server_thread"));

  log_at(level_info, zu_utils::format("%s %s %s", project_name().c_str(), "6.0.0.0", gettext(" started")));

  const bool hq_mode = zu_utils::to_bool(conditions().data()["HQMode"]);
  log_at(level_verbose, "HQ mode by default:" + zu_utils::to_str(hq_mode));
  if (hq_mode) check_agent_at_start();
  agent()->set_hq_mode(hq_mode);

  check_virus_bases(*this);

  if (first_run || conf()->cmd.guard) guard_api()->start();

  if (conf()->cmd.scan) {
    if (!conf()->cmd.scan_absent.empty()) journal().write("Scanner", notify::errors, absent_paths_text(*conf()));
    if (!nothing_to_scan(*conf())) {
      std::vector<std::string> paths = scan_paths(*conf());
      for (std::string& path : paths) path = encode_uri(path);
      scanner().scan(paths, false, false);
    }
  }

  if (first_run) composition().add_default_schedule();

  connect_dialogs();
  gtk_widget_hide(xml()->get("menuitem11"));

  connect_agent_status();
  apply_hq_mode();

  gdk_notify_startup_complete();
}

void zu_main_t::connect_dialogs() { connect_dialog_buttons(*xml()); }

bool zu_main_t::quit(GtkWidget*, void*) {
  zu_main_t& app = *zu_main();
  storable_map_t& conditions = zu::conditions();
  if (zu_utils::to_bool(conditions.data()["ConfirmQuit"]) && guard_api()->get_status() == guard_api_t::status_running) {
    if (run_dialog("quit_dialog") != GTK_RESPONSE_OK) return true;
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(app.xml()->get("quit_confirm_checkbutton")))) {
      conditions.data()["ConfirmQuit"] = zu_utils::to_str(false);
      conditions.store();
    }
  }
  quit_without_asking();
}

void zu_main_t::quit_without_asking() {
  zu_main_t& app = *zu_main();
  // File reports and journal messages already answered "success" reach their pages
  // first; a hand-over that hangs cannot hold the end up for long.
  zu_sync_t::run_acknowledged(std::chrono::seconds(2));
  try {
    app.scanner().terminate();
  } catch (const std::exception&) {}
  // The statistics the pages save once a second at most: the last changes go now.
  for (result_list_if* page : {static_cast<result_list_if*>(&app.results()), &app.sc_results()})
    guarded("quit", [page] { page->save_now(); });
  app.alerts().finish_session();
  _exit(0);
}

std::string zu_su_cmd;

int get_zu_su() {
  if (getuid() == 0) return 1;
  std::string word = zu_su_cmd;
  bool save = false;
  if (word.empty()) {
    if (run_dialog("su_dialog") == GTK_RESPONSE_OK) {
      glade_xml_t& form = *zu_main()->xml();
      word = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(form.get("sudo_radiobutton"))) ? "sudo" : "su";
      save = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(form.get("su_save_checkbutton")));
    }
  }
  log_at(level_trace, "get su: cmd:" + word + " save:" + (save ? "yes" : "no"));
  if (word.empty()) throw zu_error_t("", "zu_su_dialog: cancel");
  if (save) zu_su_cmd = word;
  return word == "sudo" ? 2 : 1;
}

}  // namespace zu
