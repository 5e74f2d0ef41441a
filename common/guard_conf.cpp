/*
 * Reads and writes the file monitor's settings through one key table, and decides whether a store
 * must restart the monitor. read_values keeps the storage it read as a snapshot, and write_values
 * compares what it wrote against that snapshot. store puts the written storage in its place. Both
 * store entry points log an error and do nothing while map_ is empty.
 */
#include "common/guard_conf.h"

#include "common/conf_fields.h"
#include "common/core_links.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "ravlo_config.h"

#include <libintl.h>

#include <exception>

namespace zu {

namespace {

// Every key in reading and writing order; `read` is false for the one key
// the panel writes but never reads.
template <class Conf, class F>
void each_key(Conf& c, F&& f) {
  // read_values and write_values both walk this list, so a key added here is read and written
  // unless its flag is false.
  f("Address", c.address, true);
  f("Cache", c.cache, true);
  f("Timeout", c.timeout, true);
  f("Daemon", c.daemon, true);
  f("DaemonIni", c.daemon_ini, true);
  f("Log", c.log, true);
  f("Level", c.level, true);
  f("SendEmail", c.send_email, true);
  f("MailCommand", c.mail_command, true);
  f("MailTemplate", c.mail_template, true);
  f("HostMaster", c.host_master, true);
  f("MailCache", c.mail_cache, true);
  f("SkipCheck", c.skip_check, true);
  f("PidFile", c.pid_file, true);
  f("MaxFileSizeToScan", c.max_file_size_to_scan, true);
  f("LocalScan", c.local_scan, true);
  f("AccessMask", c.access_mask, true);
  f("HeuristicAnalysis", c.heuristic_analysis, true);
  f("MoveFilesTo", c.move_files_to, true);
  f("QuarantineKeep", c.quarantine_keep, true);
  f("Socket", c.socket, true);
  f("MainSocket", c.main_socket, true);
  // ZUSocket is never read: read_values sets it from values::zu_socket(), so the panel's own
  // address replaces any value in the file at the next write.
  f("ZUSocket", c.zu_socket, false);
  f("CheckArchives", c.check_archives, true);
  f("CheckEMailFiles", c.check_email_files, true);
  f("ZUWaitTimeout", c.zu_wait_timeout, true);
  f("ScanFileTimeout", c.scan_file_timeout, true);
  f("InfectedFiles", c.infected_files, true);
  f("SuspiciousFiles", c.suspicious_files, true);
  f("IncurableFiles", c.incurable_files, true);
  f("ActionAdware", c.action_adware, true);
  f("ActionDialers", c.action_dialers, true);
  f("ActionJokes", c.action_jokes, true);
  f("ActionRiskware", c.action_riskware, true);
  f("ActionHacktools", c.action_hacktools, true);
  f("ActionInfectedArchive", c.action_infected_archive, true);
  f("ActionInfectedMail", c.action_infected_mail, true);
  f("ActionInfectedContainer", c.action_infected_container, true);
  f("ScanningErrors", c.scanning_errors, true);
  f("ProcessingErrors", c.processing_errors, true);
  f("SkipObject", c.skip_object, true);
  f("ArchiveRestriction", c.archive_restriction, true);
  f("NumberThreads", c.number_threads, true);
  f("IncludedPaths", c.included_paths, true);
  f("ExcludedPaths", c.excluded_paths, true);
  f("IncludedExtensions", c.included_extensions, true);
  f("ExcludedExtensions", c.excluded_extensions, true);
  f("ExcludedPrograms", c.excluded_programs, true);
  f("ExternalProgram", c.external_program, true);
}

}  // namespace

guard_conf_t::guard_conf_t(const std::string& template_path) : template_path_(template_path) {}

guard_conf_t::~guard_conf_t() = default;

std::string guard_conf_t::installed_template_path() { return RAVLO_DATADIR "/ravlo-marlix.conf"; }

void guard_conf_t::init_config(const std::string& path) {
  loaded_path = path;
  load_default_values();
  // The template holds the monitor's defaults: without it the user's file is not read
  // either, and nothing is stored. The suite installs it, so its absence is said plainly.
  try {
    common_conf_t::init_config(template_path_);
  } catch (const std::exception& e) {
    log_at(level_alert, zu_utils::format(gettext("The file monitor's settings template %s cannot be read; the "
                                                 "file monitor's settings are not used: %s"),
                                         template_path_.c_str(), e.what()));
    // Returning here leaves the user's file unread.
    return;
  }
  try {
    common_conf_t::init_config(path);
  } catch (const std::exception& e) {
    log_at(level_info, std::string(gettext("initializing configuration ")) + e.what());
  }
}

void guard_conf_t::read_values(const conf_map_if& map) {
  // MaxFileSizeToScan must be skipped by the generic read in the loop, because read_real reads it
  // as a real number into the int member.
  const std::string real_number_key = "MaxFileSizeToScan";
  each_key(*this, [&](const char* key, auto& member, bool read) {
    if (read && key != real_number_key) conf_fields::read(map, "", key, member, fields_);
  });
  conf_fields::read_real(map, "", real_number_key, max_file_size_to_scan, fields_);
  zu_socket = "local:" + values::zu_socket();
  // The snapshot is the storage as it was read, and write_values compares the written storage
  // against it.
  if (!snapshot_) snapshot_.reset(new conf_storage_t);
  *snapshot_ = map.get_storage();
}

void guard_conf_t::write_values(conf_map_if& map) {
  each_key(*this,
           [&](const char* key, const auto& member, bool) { conf_fields::write(map, "", key, member, fields_); });
  // With no snapshot (no read yet), changed_ stays false and a store does not restart the monitor.
  changed_ = snapshot_ && *snapshot_ != map.get_storage();
  // store dereferences snapshot_, so a write without a prior read creates an empty snapshot here.
  if (!snapshot_) snapshot_.reset(new conf_storage_t);
  written_ = map.get_storage();
}

void guard_conf_t::store(bool local_only) {
  // A throw here leaves by way of store_config before the snapshot update and before any restart.
  common_conf_t::store_config(loaded_path, local_only);
  *snapshot_ = written_;
}

void guard_conf_t::store_config(bool local_only) {
  if (!map_) {
    log_at(level_error, std::string(gettext("Cannot save the file monitor settings: no settings file was read")));
    return;
  }
  store(local_only);
  // changed_ is cleared first, so a second store with no new write does not restart again;
  // restart_monitor logs its own failures.
  if (changed_) {
    changed_ = false;
    restart_monitor();
  }
}

void guard_conf_t::store_config_dont_restart() {
  if (!map_) {
    log_at(level_error, std::string(gettext("Cannot save the file monitor settings: no settings file was read")));
    return;
  }
  // Moves the snapshot like store_config but leaves changed_ set, so a later store_config with no
  // write in between still restarts for this change.
  store(false);
}

void guard_conf_t::restart_monitor() {
  try {
    core_links().restart_file_monitor();
  } catch (const std::exception& e) {
    // Logged at alert, not rethrown, so a store that saved the file still returns normally.
    log_at(level_alert, e.what());
  }
}

}  // namespace zu
