#pragma once

#include "common/notify_id.h"

#include <string>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

// What the panel core needs of the windows and front-ends that are built on top of
// it (journal, scanner, results, settings, the alert pieces, the composition; the
// updater's is in zulan/updater.h).
// Each is the smallest set of operations the core calls; the classes that implement them
// register with the main object (zu_main_t::set_*), which answers with a stand-in that
// only logs, or does nothing, while nothing is registered.
namespace zu {

class component_resources_t;

// The event journal. write may be called from any thread: it hands the entry to
// the GTK thread itself.
class journal_if {
public:
  virtual ~journal_if() = default;
  virtual void write(const std::string& source, notify::notify_id kind, const std::string& text) = 0;
};

// The scanner front-end; GTK thread only. Failures are logged, never thrown.
class scanner_if {
public:
  enum : int { status_not_initialized = 0, status_running = 1, status_stopped = 2, status_paused = 3 };

  virtual ~scanner_if() = default;
  // Starts a scan of the items, or adds them to the running one; an empty list does nothing.
  virtual void add_to_current_scan(const std::vector<std::string>& items) = 0;
  virtual int get_status() = 0;
  virtual std::string get_status_str() = 0;
  virtual bool scan_active() = 0;
  virtual void scan(const std::vector<std::string>& paths, bool automatic, bool root) = 0;
  virtual void terminate() = 0;
  virtual void update_settings() = 0;
};

// A page's list of scan results as the core counts and keeps it (the Results page and
// the scan results page); GTK thread only.
class result_list_if {
public:
  virtual ~result_list_if() = default;
  // Top-level rows that carry a result and no action yet.
  virtual int number_of_notifies() = 0;
  // Writes at once what the list keeps waiting to be written: the panel ends without
  // running destructors.
  virtual void save_now() {}
};

// The Results page, which also takes the file monitor's reports; GTK thread only.
class results_if : public result_list_if {
public:
  // Reads one file result from its text archive and adds it as a new entry; a bad
  // archive throws.
  virtual void add_report(const std::string& archive) = 0;
};

// The settings window; GTK thread only.
class settings_if {
public:
  virtual ~settings_if() = default;
  // Refills every control from the live settings objects.
  virtual void reset() = 0;
  virtual void set_scanner_page_sensitive(bool sensitive) = 0;
  virtual void set_marlix_page_sensitive(bool sensitive) = 0;
  virtual void set_updater_page_sensitive(bool sensitive) = 0;
};

// The alert pieces: X session and autostart, the tray and its menu, the threat pop-ups,
// the updater's wiring. GTK thread only, except finish_session, which start-up's signal
// thread also calls as the panel ends.
class alerts_if {
public:
  virtual ~alerts_if() = default;
  virtual void start_session() = 0;
  virtual void finish_session() = 0;
  virtual void add_autostart() = 0;
  virtual void connect_tray_menu() = 0;
  virtual void init_updater_signals() = 0;
  // Presses the main window's update button (nothing while it is insensitive).
  virtual void start_updater() = 0;
  // Gives the tray its picture and tooltip.
  virtual void set_tray(GdkPixbuf* picture, const std::string& tooltip) = 0;
  // Whether a notification area shows the tray icon now.
  virtual bool tray_embedded() = 0;
  // Opens a threat pop-up for a notification text of the file monitor; throws when the
  // text is not a notification.
  virtual void show_threat(const std::string& text) = 0;
  // Ends the threat pop-up with that id without answering; unknown ids are ignored.
  virtual void release_threat(int id) = 0;
};

// The composition's side of start-up: it builds the pages as their forms arrive.
// GTK thread only.
class composition_if {
public:
  virtual ~composition_if() = default;
  // The components start-up adds, in the order it loads their forms.
  virtual std::vector<component_resources_t> components() = 0;
  // Builds the window object of a component whose form was just loaded and placed (the
  // Quarantine page on "Quarantine"); its exceptions reach init_component's caller.
  virtual void component_ready(const std::string& name) = 0;
  // Adds the default updater schedule (a first run); reports its own failures.
  virtual void add_default_schedule() = 0;
};

}  // namespace zu
