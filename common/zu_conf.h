#pragma once

#include "common/common_conf.h"

#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

namespace zu_rights {
class rights_t;
}

namespace zu {

// The panel's own settings: the installed defaults file, then the user's
// "ravlo-zu.conf", with the command line laid over both. The main object owns
// the one instance; windows read and write its members directly and call
// store_config. Each member carries the key written beside it; all keys stand
// in the unnamed section.
class zu_conf_t : public common_conf_t {
public:
  // The parsed command line.
  struct cmd_options {
    std::string conf;                      // --conf FILE
    std::string debug;                     // --debug LEVEL
    std::string agent;                     // --agent ADDR
    bool scan = false;                     // --scan
    bool backtrace = false;                // --backtrace
    std::vector<std::string> scan_items;   // the other arguments, with --scan
    std::vector<std::string> scan_absent;  // those of them that name nothing, as given
    bool guard = false;                    // --guard
    bool tray = false;                     // --tray
    bool hq = false;                       // --hq
    std::string session_id;                // --sessionid ID, from the X session's restart command
  };

  // defaults_path: the installed defaults file.
  explicit zu_conf_t(const std::string& defaults_path = installed_defaults_path());
  ~zu_conf_t() override;

  static std::string installed_defaults_path();

  // Reads the installed defaults, then path; throws zu_error_t only when
  // neither can be read.
  void init_config(const std::string& path);
  // Saves to the path last given to init_config, then fires stored_signal.
  void store_config(bool local_only);
  const zu_rights::rights_t& get_rights() const;

  // Parses the command line into cmd; --help and --version print and end the
  // process; a bad command line throws zu_error_t "invalid command option".
  void init_cmd_options(int argc, char* const* argv);
  // Lays cmd over the settings; may be called any number of times.
  void merge_options();

  std::string log;                // Log
  std::string level = "alert";    // Level
  std::string agent_address;      // AgentAddress
  int agent_timeout = 5;          // AgentTimeout (read only): seconds per agent request
  std::string sys_log_facility;   // SysLogFacility (read only)
  std::string sys_log_priority;   // SysLogPriority (read only)
  bool to_tray_on_close = false;  // ToTrayOnClose
  bool show_close_info = false;   // ShowCloseInfo
  std::string language;           // Language
  std::string zu_socket;          // ZUSocket
  bool quarantine_keep = false;   // QuarantineKeep
  // The clean-up limits start at the shipped defaults: read as 0, a missing or
  // unreadable limit would let the clean-up remove every entry.
  int quarantine_timeout = 30;                      // QuarantineTimeout, days
  int quarantine_size = 10;                         // QuarantineSize, percent
  std::vector<std::string> scan_pathes;             // ScanPathes
  bool auto_scan = false;                           // AutoScan
  std::string schedule;                             // Schedule
  bool exclude_remote = false;                      // ExcludeRemote
  std::string scanner;                              // Scanner
  std::string root_command;                         // RootCommand
  bool show_hidden = false;                         // ShowHidden
  bool notify = false;                              // Notify
  int notify_timeout = 0;                           // NotifyTimeout
  bool play_sound = false;                          // PlaySound
  bool play_sound_interval = false;                 // PlaySoundInterval
  int play_sound_since = 0;                         // PlaySoundSince
  int play_sound_to = 0;                            // PlaySoundTo
  std::vector<std::string> sounds;                  // Sounds
  bool sound_use_command = false;                   // SoundUseCommand
  std::string sound_command;                        // SoundCommand
  std::string scanner_infected_files;               // ScannerInfectedFiles
  std::string scanner_incurable_files;              // ScannerIncurableFiles
  std::string scanner_suspicious_files;             // ScannerSuspiciousFiles
  std::string scanner_action_adware;                // ScannerActionAdware
  std::string scanner_action_dialers;               // ScannerActionDialers
  std::string scanner_action_jokes;                 // ScannerActionJokes
  std::string scanner_action_hacktools;             // ScannerActionHacktools
  std::string scanner_action_riskware;              // ScannerActionRiskware
  int scanner_max_file_size_to_scan = 0;            // ScannerMaxFileSizeToScan
  int scanner_scan_file_timeout = 0;                // ScannerScanFileTimeout
  bool scanner_check_archives = false;              // ScannerCheckArchives
  std::vector<std::string> scanner_excluded_paths;  // ScannerExcludedPaths
  int update_type = 0;                              // UpdateType
  int update_timeout = 0;                           // UpdateTimeout
  bool use_proxy = false;                           // UseProxy
  std::string proxy_address;                        // ProxyAddress
  int proxy_port = 0;                               // ProxyPort
  bool use_proxy_auth = false;                      // UseProxyAuth
  std::string proxy_user;                           // ProxyUser
  std::string proxy_pass;                           // ProxyPass (plain; the files are private, logs mask it)
  std::string marlix_init;                          // MarlixInit
  std::string marlix_pid;                           // MarlixPid

  std::string conf_path;   // the user's settings file
  bool backtrace = false;  // from --backtrace
  cmd_options cmd;
  boost::signals2::signal<void()> stored_signal;  // after every store_config
  std::string loaded_path;                        // the path last given to init_config

protected:
  void read_values(const conf_map_if& map) override;
  void write_values(conf_map_if& map) override;
  void do_add_agent(const zu_agent::agent_app_id_t& id, const std::string& prefix, agent_defaults_t defaults) override;

private:
  std::string defaults_path_;
};

void print_help();
void print_version();

}  // namespace zu
