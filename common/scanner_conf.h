#pragma once

#include "common/common_conf.h"

#include <string>

namespace zu {

// The suite's shared scanner settings ("ravlo32.ini"): the user's copy is made
// from the system copy with the per-user paths forced, and the settings window
// writes its proxy and limit values into it. The file is also read by the
// suite's other programs, so every section and key the model does not know is
// written back as read.
class scanner_conf_t : public common_conf_t {
public:
  scanner_conf_t();
  ~scanner_conf_t() override;

  // The per-user paths and fixed values, computed afresh; the proxy members
  // keep theirs. The caller stores afterwards.
  void set_mandatory_values();

  std::string daemon_engine_path;                     // [Daemon] EnginePath
  std::string daemon_virus_base;                      // [Daemon] VirusBase
  std::string daemon_update_path;                     // [Daemon] UpdatePath
  std::string daemon_busy_file;                       // [Daemon] BusyFile
  std::string daemon_backup_files_to;                 // [Daemon] BackupFilesTo
  std::string daemon_move_files_to;                   // [Daemon] MoveFilesTo
  bool daemon_recode_nonprintable = false;            // [Daemon] RecodeNonprintable
  std::string daemon_notify_file;                     // [Daemon] NotifyFile
  std::string daemon_pid_file;                        // [Daemon] PidFile
  std::string daemon_socket;                          // [Daemon] Socket
  std::string daemon_temp_path;                       // [Daemon] TempPath
  std::string daemon_user;                            // [Daemon] User
  int daemon_file_timeout = 0;                        // [Daemon] FileTimeout
  std::string scanner_engine_path;                    // [Scanner] EnginePath
  bool scanner_enable_delete_archive_action = false;  // [Scanner] EnableDeleteArchiveAction
  int scanner_max_file_size_to_extract = 0;           // [Scanner] MaxFileSizeToExtract
  int scanner_scan_timeout = 0;                       // [Scanner] ScanTimeout
  std::string scanner_virus_base;                     // [Scanner] VirusBase
  std::string scanner_update_path;                    // [Scanner] UpdatePath
  std::string scanner_temp_path;                      // [Scanner] TempPath
  std::string scanner_move_files_to;                  // [Scanner] MoveFilesTo
  bool scanner_recode_nonprintable = false;           // [Scanner] RecodeNonprintable
  std::string scanner_output_mode;                    // [Scanner] OutputMode
  std::string scanner_infected_files;                 // [Scanner] InfectedFiles
  std::string scanner_suspicious_files;               // [Scanner] SuspiciousFiles
  std::string scanner_incurable_files;                // [Scanner] IncurableFiles
  std::string scanner_action_adware;                  // [Scanner] ActionAdware
  std::string scanner_action_dialers;                 // [Scanner] ActionDialers
  std::string scanner_action_jokes;                   // [Scanner] ActionJokes
  std::string scanner_action_riskware;                // [Scanner] ActionRiskware
  std::string scanner_action_hacktools;               // [Scanner] ActionHacktools
  std::string scanner_action_infected_archive;        // [Scanner] ActionInfectedArchive
  std::string scanner_action_infected_mail;           // [Scanner] ActionInfectedMail
  std::string scanner_action_infected_container;      // [Scanner] ActionInfectedContainer
  std::string updater_vxl_dir;                        // [Updater] VxlDir
  std::string updater_vxl_file;                       // [Updater] VxlFile
  std::string updater_lock_file;                      // [Updater] LockFile
  std::string updater_hq_lockfile;                    // [Updater] HqLockfile
  std::string updater_proxy_login;                    // [Updater] ProxyLogin
  std::string updater_proxy_password;                 // [Updater] ProxyPassword
  std::string updater_proxy_server;                   // [Updater] ProxyServer
protected:
  void read_values(const conf_map_if& map) override;
  void write_values(conf_map_if& map) override;
};

}  // namespace zu
