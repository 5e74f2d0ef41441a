#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

namespace zu {

class scanner_pages_if;

struct child_exit_t;

// The console scanner as one long-lived child process. Paths go to its standard input
// one per line, an empty line ends a batch, and "-" before a path excludes it; its
// standard output reaches the output function in chunks of at most 4095 bytes, and its
// standard error goes on to the panel's, its last line kept for the report of a
// failure. The child is restarted when its settings change, when a write to it fails
// and on request.
// Used on the GTK thread; the child's exit is taken over by children_manager_t and
// handed on to the GTK thread through zu_sync_t.
class console_scanner_t {
public:
  struct settings_t {
    std::string program;  // run by this path, no PATH search; also argument 0
    std::string ini_path;
    std::string agent_address;  // empty outside central-protection mode
    bool cure = false;
    bool check_archives = false;
    bool ignore_adware = false;
    bool ignore_dialers = false;
    bool ignore_hacktools = false;
    bool ignore_jokes = false;
    bool ignore_riskware = false;
    std::vector<std::string> excluded_paths;  // glob patterns

    bool operator==(const settings_t& other) const;
    bool operator!=(const settings_t& other) const { return !(*this == other); }
  };
  typedef boost::function<void(const std::string&)> output_function_t;
  typedef boost::signals2::signal<void()> signal_t;
  typedef boost::signals2::signal<void(const std::string&)> error_signal_t;

  // The program "/opt/ravlo/ravlo" with the user's ini file; users copy and adjust it.
  static const settings_t& default_settings();
  // The child's command line for these settings, argument 0 first.
  static std::vector<std::string> arguments(const settings_t& settings);
  // The journal text of a child's end: a start that failed with this error number (0:
  // the program ran), an exit status other than 0 or a signal other than SIGTERM, with
  // the last line of the child's error output; empty when nothing failed.
  static std::string exit_report(const std::string& program, const child_exit_t& exit, int start_error);

  // Starts the child at once; throws zu_error_t when the pipes or the fork fail. A
  // child's failure is journalled through `pages`, which must outlive this object.
  console_scanner_t(const output_function_t& output, const settings_t& settings, scanner_pages_if& pages);
  ~console_scanner_t();
  console_scanner_t(const console_scanner_t&) = delete;
  console_scanner_t& operator=(const console_scanner_t&) = delete;

  int get_pid() const;
  settings_t get_settings() const;
  // Restarts the child when the settings differ from those in force.
  void set_settings(const settings_t& settings);

  // Sends one path to scan (trimmed). A path that would not stay one scan line (empty,
  // holding a line break, or read as an exclusion) is refused with an alert log.
  void scan(const std::string& path);
  // Ends the batch.
  void end();
  void pause();
  void cont();
  void terminate();
  void restart();

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  signal_t& started_signal;      // after a start, before the exclusions are sent
  signal_t& finished_signal;     // after the child's exit has been handled
  error_signal_t& error_signal;  // the journal text of a failed start or an abnormal exit,
                                 // before the open batch is closed
};

}  // namespace zu
