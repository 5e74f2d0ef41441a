/*
 * Reads and writes the scanner settings model through one key table. each_key hands each section,
 * key and member to a callback, and read_values and write_values pass that callback on to
 * conf_fields, so the table is the one place where a key is added or moved. set_mandatory_values
 * fills the members from the values:: directories and from fixed text, and it drops any stored
 * unread text for the three numeric keys.
 */
#include "common/scanner_conf.h"

#include "common/conf_fields.h"
#include "common/zu_values.h"

namespace zu {

namespace {

// Every key of the model, section by section, in reading and writing order.
template <class Conf, class F>
void each_key(Conf& c, F&& f) {
  // Members are passed by reference, and the callback decides whether it assigns them (read) or
  // only looks at them (write). The member's type, string, bool or int, picks the conf_fields
  // overload.
  f("Daemon", "EnginePath", c.daemon_engine_path);
  f("Daemon", "VirusBase", c.daemon_virus_base);
  f("Daemon", "UpdatePath", c.daemon_update_path);
  f("Daemon", "BusyFile", c.daemon_busy_file);
  f("Daemon", "BackupFilesTo", c.daemon_backup_files_to);
  f("Daemon", "MoveFilesTo", c.daemon_move_files_to);
  f("Daemon", "RecodeNonprintable", c.daemon_recode_nonprintable);
  f("Daemon", "NotifyFile", c.daemon_notify_file);
  f("Daemon", "PidFile", c.daemon_pid_file);
  f("Daemon", "Socket", c.daemon_socket);
  f("Daemon", "TempPath", c.daemon_temp_path);
  f("Daemon", "User", c.daemon_user);
  f("Daemon", "FileTimeout", c.daemon_file_timeout);
  f("Scanner", "EnginePath", c.scanner_engine_path);
  f("Scanner", "EnableDeleteArchiveAction", c.scanner_enable_delete_archive_action);
  f("Scanner", "MaxFileSizeToExtract", c.scanner_max_file_size_to_extract);
  f("Scanner", "ScanTimeout", c.scanner_scan_timeout);
  f("Scanner", "VirusBase", c.scanner_virus_base);
  f("Scanner", "UpdatePath", c.scanner_update_path);
  f("Scanner", "TempPath", c.scanner_temp_path);
  f("Scanner", "MoveFilesTo", c.scanner_move_files_to);
  f("Scanner", "RecodeNonprintable", c.scanner_recode_nonprintable);
  f("Scanner", "OutputMode", c.scanner_output_mode);
  f("Scanner", "InfectedFiles", c.scanner_infected_files);
  f("Scanner", "SuspiciousFiles", c.scanner_suspicious_files);
  f("Scanner", "IncurableFiles", c.scanner_incurable_files);
  f("Scanner", "ActionAdware", c.scanner_action_adware);
  f("Scanner", "ActionDialers", c.scanner_action_dialers);
  f("Scanner", "ActionJokes", c.scanner_action_jokes);
  f("Scanner", "ActionRiskware", c.scanner_action_riskware);
  f("Scanner", "ActionHacktools", c.scanner_action_hacktools);
  f("Scanner", "ActionInfectedArchive", c.scanner_action_infected_archive);
  f("Scanner", "ActionInfectedMail", c.scanner_action_infected_mail);
  f("Scanner", "ActionInfectedContainer", c.scanner_action_infected_container);
  f("Updater", "VxlDir", c.updater_vxl_dir);
  f("Updater", "VxlFile", c.updater_vxl_file);
  f("Updater", "LockFile", c.updater_lock_file);
  f("Updater", "HqLockfile", c.updater_hq_lockfile);
  f("Updater", "ProxyLogin", c.updater_proxy_login);
  f("Updater", "ProxyPassword", c.updater_proxy_password);
  f("Updater", "ProxyServer", c.updater_proxy_server);
}

}  // namespace

scanner_conf_t::scanner_conf_t() = default;

scanner_conf_t::~scanner_conf_t() = default;

void scanner_conf_t::set_mandatory_values() {
  // Each directory is fetched once and joined with a fixed name, so the daemon and scanner blocks
  // point at the same engine, bases, temp and quarantine places; with a temp directory T, both
  // update paths become T/updates.
  const std::string dir = values::ravlo_dir();
  const std::string bases = values::bases();
  const std::string tmp = values::tmp_dir();
  const std::string quarantine = values::quarantine();
  daemon_engine_path = dir + "/ravlo32.dll";
  daemon_virus_base = bases + "/*.vdb";
  daemon_update_path = tmp + "/updates";
  daemon_busy_file = tmp + "/ravlod.bsy";
  daemon_backup_files_to = quarantine;
  daemon_move_files_to = quarantine;
  daemon_recode_nonprintable = false;
  daemon_notify_file = dir + "/.notify";
  daemon_pid_file = dir + "/ravlod.pid";
  daemon_socket = dir + "/.daemon";
  daemon_temp_path = tmp;
  daemon_user = values::user();
  daemon_file_timeout = 60;
  scanner_engine_path = dir + "/ravlo32.dll";
  scanner_enable_delete_archive_action = false;
  scanner_max_file_size_to_extract = 0;
  scanner_scan_timeout = 0;
  scanner_virus_base = bases + "/*.vdb";
  scanner_update_path = tmp + "/updates";
  scanner_temp_path = tmp;
  scanner_move_files_to = quarantine;
  scanner_recode_nonprintable = false;
  scanner_output_mode = "Terminal";
  scanner_infected_files = "Report";
  scanner_suspicious_files = "Report";
  scanner_incurable_files = "Report";
  scanner_action_adware = "Report";
  scanner_action_dialers = "Report";
  scanner_action_jokes = "Report";
  scanner_action_riskware = "Report";
  scanner_action_hacktools = "Report";
  scanner_action_infected_archive = "Report";
  scanner_action_infected_mail = "Report";
  scanner_action_infected_container = "Report";
  updater_vxl_dir = tmp + "/vxl";
  updater_vxl_file = bases + "/update.vxl";
  updater_lock_file = dir + "/update.lock";
  // The three int members of the model are exactly the keys erased below, named in the same
  // section/key form as in each_key.
  updater_hq_lockfile = tmp + "/hq_update.lock";
  // Every number of the model is forced: none keeps a text that did not read.
  for (const char* key : {"Daemon/FileTimeout", "Scanner/MaxFileSizeToExtract", "Scanner/ScanTimeout"})
    fields_.unread.erase(key);
}

// fields_ goes along with each member so conf_fields can keep per-key state between a read and the
// next write, the same state that set_mandatory_values prunes for the numeric keys.
void scanner_conf_t::read_values(const conf_map_if& map) {
  each_key(*this, [&](const char* section, const char* key, auto& member) {
    conf_fields::read(map, section, key, member, fields_);
  });
}

// Walks the same table as read_values, so every key that is read is also written, in the same
// order and with the same fields_.
void scanner_conf_t::write_values(conf_map_if& map) {
  each_key(*this, [&](const char* section, const char* key, const auto& member) {
    conf_fields::write(map, section, key, member, fields_);
  });
}

}  // namespace zu
