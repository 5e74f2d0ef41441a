#pragma once

#include "common/common_conf.h"
#include "common/conf_map.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace zu {

// The file-monitor daemon's settings file, which the panel keeps: read from
// the installed template and the user's "ravlo-marlix.conf", written back with
// the panel's own socket address, and the daemon restarted after a store that
// changed the file. Keys the panel does not know are carried through. Each
// member carries the key written beside it; all keys stand in the unnamed section.
class guard_conf_t : public common_conf_t {
public:
  explicit guard_conf_t(const std::string& template_path = installed_template_path());
  ~guard_conf_t() override;

  static std::string installed_template_path();

  // Reads the template, then path; failures are logged at info, never thrown.
  void init_config(const std::string& path);
  // Saves to the path given to init_config and restarts the monitor when the
  // stored values changed since they were last read or saved.
  void store_config(bool local_only);
  void store_config_dont_restart();
  void load_default_values() {}

  std::string address;                           // Address
  bool cache = false;                            // Cache
  int timeout = 0;                               // Timeout
  std::string daemon;                            // Daemon
  std::string daemon_ini;                        // DaemonIni
  std::string log;                               // Log
  std::string level;                             // Level
  bool send_email = false;                       // SendEmail
  std::string mail_command;                      // MailCommand
  std::string mail_template;                     // MailTemplate
  std::string host_master;                       // HostMaster
  int mail_cache = 0;                            // MailCache
  bool skip_check = false;                       // SkipCheck
  std::string pid_file;                          // PidFile
  int max_file_size_to_scan = 0;                 // MaxFileSizeToScan (read as a real number)
  bool local_scan = false;                       // LocalScan
  std::vector<std::string> access_mask;          // AccessMask
  bool heuristic_analysis = false;               // HeuristicAnalysis
  std::string move_files_to;                     // MoveFilesTo
  bool quarantine_keep = false;                  // QuarantineKeep
  std::string socket;                            // Socket
  std::string main_socket;                       // MainSocket
  std::string zu_socket;                         // ZUSocket (written only: the panel's address)
  bool check_archives = false;                   // CheckArchives
  bool check_email_files = false;                // CheckEMailFiles
  int zu_wait_timeout = 0;                       // ZUWaitTimeout
  int scan_file_timeout = 0;                     // ScanFileTimeout
  std::string infected_files;                    // InfectedFiles
  std::string suspicious_files;                  // SuspiciousFiles
  std::string incurable_files;                   // IncurableFiles
  std::string action_adware;                     // ActionAdware
  std::string action_dialers;                    // ActionDialers
  std::string action_jokes;                      // ActionJokes
  std::string action_riskware;                   // ActionRiskware
  std::string action_hacktools;                  // ActionHacktools
  std::string action_infected_archive;           // ActionInfectedArchive
  std::string action_infected_mail;              // ActionInfectedMail
  std::string action_infected_container;         // ActionInfectedContainer
  std::string scanning_errors;                   // ScanningErrors
  std::string processing_errors;                 // ProcessingErrors
  std::string skip_object;                       // SkipObject
  std::string archive_restriction;               // ArchiveRestriction
  int number_threads = 0;                        // NumberThreads
  std::vector<std::string> included_paths;       // IncludedPaths
  std::vector<std::string> excluded_paths;       // ExcludedPaths
  std::vector<std::string> included_extensions;  // IncludedExtensions
  std::vector<std::string> excluded_extensions;  // ExcludedExtensions
  std::vector<std::string> excluded_programs;    // ExcludedPrograms
  std::string external_program;                  // ExternalProgram

  std::string loaded_path;  // the user's file, given to init_config

protected:
  void read_values(const conf_map_if& map) override;
  void write_values(conf_map_if& map) override;
  // Asks the file monitor to restart; never throws.
  virtual void restart_monitor();

private:
  // Saves, and takes the stored values as the new reference only once the
  // file is written, so that a failed save leaves the change pending.
  void store(bool local_only);

  std::string template_path_;
  boost::shared_ptr<conf_storage_t> snapshot_;
  conf_storage_t written_;  // the storage as the last write left it
  bool changed_ = false;
};

}  // namespace zu
