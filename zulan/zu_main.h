#pragma once

#include <boost/shared_ptr.hpp>
#include <pthread.h>

#include <map>
#include <string>
#include <utility>

typedef struct _GtkWidget GtkWidget;

namespace zu {

class alerts_if;
class component_resources_t;
class component_t;
class composition_if;
class glade_xml_t;
class guard_conf_t;
class journal_if;
class result_list_if;
class results_if;
class scanner_if;
class settings_if;
class updater_if;
class xml_form_t;
class zu_conf_t;

// The panel's application object: one per process, made by zu::zu_main() and
// never destroyed (the panel ends with _exit). It owns the main window's form,
// the panel and file-monitor settings, the tray status, the command server's
// thread id, the components by name, and the places where the windows,
// alerts and composition built on top of the core plug in. Everything runs on the GTK thread,
// except that the command server reads conf() once as it starts and its
// connection threads write to journal().
class zu_main_t {
public:
  // What the tray shows: warning or not.
  struct tray_status {
    bool bases_ok = false;
    bool all_ok() const { return bases_ok; }
    // "Virus databases are out of date" (translated) unless all is ok.
    std::string get_str() const;
  };

  zu_main_t();
  ~zu_main_t();
  zu_main_t(const zu_main_t&) = delete;
  zu_main_t& operator=(const zu_main_t&) = delete;

  // Null until start-up has handed them over.
  zu_conf_t* conf() const { return conf_.get(); }
  guard_conf_t* guard_conf() const { return guard_conf_.get(); }
  void set_conf(std::unique_ptr<zu_conf_t> conf);
  void set_guard_conf(std::unique_ptr<guard_conf_t> conf);

  tray_status& get_tray_status() { return tray_status_; }

  pthread_t server_thread() const { return server_thread_; }
  void set_server_thread(pthread_t id) { server_thread_ = id; }

  // The registered parts, or stand-ins that log (or do nothing) and answer neutrally.
  journal_if& journal();
  alerts_if& alerts();
  composition_if& composition();
  scanner_if& scanner();
  results_if& results();
  result_list_if& sc_results();
  settings_if* settings() const { return settings_.get(); }
  updater_if* updater() const { return updater_.get(); }
  void set_journal(boost::shared_ptr<journal_if> part) { journal_ = std::move(part); }
  void set_alerts(boost::shared_ptr<alerts_if> part) { alerts_ = std::move(part); }
  void set_composition(boost::shared_ptr<composition_if> part) { composition_ = std::move(part); }
  void set_scanner(boost::shared_ptr<scanner_if> part) { scanner_ = std::move(part); }
  void set_results(boost::shared_ptr<results_if> part) { results_ = std::move(part); }
  void set_sc_results(boost::shared_ptr<result_list_if> part) { sc_results_ = std::move(part); }
  void set_settings(boost::shared_ptr<settings_if> part) { settings_ = std::move(part); }
  void set_updater(boost::shared_ptr<updater_if> part) { updater_ = std::move(part); }

  // --- main window and components (GTK thread) ---

  // The main form on zu_window.glade; made at the first call, loaded by init_form.
  xml_form_t& main_form();
  // Takes the main form from another interface file (a staged tree); before the
  // first main_form() only.
  void use_main_form(const std::string& interface_file);
  glade_xml_t* xml();
  // Loads the main form and binds its handlers.
  void init_form();
  void show();
  void hide();
  // Presents the main window above the others (the "show" command).
  void present();
  // Runs the GTK main loop.
  void wait();
  void update_tray();

  void add_component(const component_resources_t& description);
  void init_component(const std::string& name);
  // Never throws; failures are logged at error.
  void switch_component(const std::string& name);
  void hide_all_components();
  void switch_on_main();
  // Null when no component of that name was added.
  component_t* component(const std::string& name) const;

  // --- start-up and end (main thread) ---

  // The start-up sequence; returns when the panel is up. A second instance never
  // returns from it: it hands its request to the first and ends.
  void init(int argc, char** argv);
  // Wires the OK and Cancel buttons of the quit and su dialogs of the main form.
  void connect_dialogs();
  // Ends the panel after the confirmation; true only when the user declined.
  static bool quit(GtkWidget* widget, void* data);
  // Ends the panel as quit does once confirmed, without asking: nobody may be there to
  // answer (a logout's signal). GTK thread.
  [[noreturn]] static void quit_without_asking();

private:
  std::unique_ptr<zu_conf_t> conf_;
  std::unique_ptr<guard_conf_t> guard_conf_;
  tray_status tray_status_;
  pthread_t server_thread_ = 0;
  std::map<std::string, boost::shared_ptr<component_t>> components_;
  boost::shared_ptr<xml_form_t> main_form_;
  GtkWidget* window_ = nullptr;
  boost::shared_ptr<journal_if> journal_;
  boost::shared_ptr<alerts_if> alerts_;
  boost::shared_ptr<composition_if> composition_;
  boost::shared_ptr<scanner_if> scanner_;
  boost::shared_ptr<results_if> results_;
  boost::shared_ptr<result_list_if> sc_results_;
  boost::shared_ptr<settings_if> settings_;
  boost::shared_ptr<updater_if> updater_;
};

// Start-up's handling of the signals the panel ends on. TERM, HUP and INT end it the way
// quit does, without asking, once the GTK thread's main loop (or a modal dialog's) gets
// to it; a second one ends it at once with its number. QUIT and the faults end it at
// once with their number.
void install_signal_handlers();

// The administrator front-end for root commands: 1 su, 2 sudo. Asks the user unless
// running as root or a choice was remembered; throws zu_error_t when cancelled.
int get_zu_su();
// The remembered front-end word ("su" or "sudo"), in memory only.
extern std::string zu_su_cmd;

}  // namespace zu
