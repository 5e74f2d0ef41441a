/*
 * Loads, merges and saves the panel's settings on top of the shared configuration base. One table
 * of keys drives both directions: the reading hook passes every key through conf_fields::read
 * under the range rules set in the constructor, and the writing hook passes only the keys marked
 * as written. init_config must come first, since it records the path that store_config later saves
 * to. Rights come from the agent in HQ mode and otherwise from one default-constructed set.
 */
#include "common/zu_conf.h"

#include "common/conf_fields.h"
#include "common/core_links.h"
#include "common/rights.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"
#include "ravlo_config.h"

#include <libintl.h>

#include <climits>
#include <exception>
#include <string>
#include <vector>

namespace zu {

namespace {

// Returned by get_rights outside HQ mode; being static, the reference handed out stays valid for
// the program's whole run.
const zu_rights::rights_t default_rights;

// Every key in reading order; `written` is false for the keys the panel only reads.
template <class Conf, class F>
void each_key(Conf& c, F&& f) {
  // Listing each key once keeps reading and writing in step, so adding a setting means one line
  // here plus its member. AgentTimeout, SysLogFacility and SysLogPriority are the only keys passed
  // as not written.
  f("Log", c.log, true);
  f("Level", c.level, true);
  f("AgentAddress", c.agent_address, true);
  f("AgentTimeout", c.agent_timeout, false);
  f("SysLogFacility", c.sys_log_facility, false);
  f("SysLogPriority", c.sys_log_priority, false);
  f("ToTrayOnClose", c.to_tray_on_close, true);
  f("ShowCloseInfo", c.show_close_info, true);
  f("Language", c.language, true);
  f("ZUSocket", c.zu_socket, true);
  f("QuarantineKeep", c.quarantine_keep, true);
  f("QuarantineTimeout", c.quarantine_timeout, true);
  f("QuarantineSize", c.quarantine_size, true);
  f("ExcludeRemote", c.exclude_remote, true);
  f("ScanPathes", c.scan_pathes, true);
  f("AutoScan", c.auto_scan, true);
  f("Schedule", c.schedule, true);
  f("Scanner", c.scanner, true);
  f("RootCommand", c.root_command, true);
  f("ShowHidden", c.show_hidden, true);
  f("Notify", c.notify, true);
  f("NotifyTimeout", c.notify_timeout, true);
  f("PlaySound", c.play_sound, true);
  f("PlaySoundInterval", c.play_sound_interval, true);
  f("PlaySoundSince", c.play_sound_since, true);
  f("PlaySoundTo", c.play_sound_to, true);
  f("Sounds", c.sounds, true);
  f("SoundUseCommand", c.sound_use_command, true);
  f("SoundCommand", c.sound_command, true);
  f("ScannerInfectedFiles", c.scanner_infected_files, true);
  f("ScannerIncurableFiles", c.scanner_incurable_files, true);
  f("ScannerSuspiciousFiles", c.scanner_suspicious_files, true);
  f("ScannerActionAdware", c.scanner_action_adware, true);
  f("ScannerActionDialers", c.scanner_action_dialers, true);
  f("ScannerActionJokes", c.scanner_action_jokes, true);
  f("ScannerActionHacktools", c.scanner_action_hacktools, true);
  f("ScannerActionRiskware", c.scanner_action_riskware, true);
  f("ScannerMaxFileSizeToScan", c.scanner_max_file_size_to_scan, true);
  f("ScannerScanFileTimeout", c.scanner_scan_file_timeout, true);
  f("ScannerCheckArchives", c.scanner_check_archives, true);
  f("ScannerExcludedPaths", c.scanner_excluded_paths, true);
  f("UpdateType", c.update_type, true);
  f("UpdateTimeout", c.update_timeout, true);
  f("UseProxy", c.use_proxy, true);
  f("ProxyAddress", c.proxy_address, true);
  f("ProxyPort", c.proxy_port, true);
  f("UseProxyAuth", c.use_proxy_auth, true);
  f("ProxyUser", c.proxy_user, true);
  f("ProxyPass", c.proxy_pass, true);
  f("MarlixInit", c.marlix_init, true);
  f("MarlixPid", c.marlix_pid, true);
}

}  // namespace

// The user's file path comes from expanding $HOME in the pattern; the range rules go into fields_
// so every later read is checked against them.
zu_conf_t::zu_conf_t(const std::string& defaults_path)
    : conf_path(zu_utils::replace_patterns("$HOME/.ravlo/ravlo-zu.conf")), defaults_path_(defaults_path) {
  // A clean-up limit takes a whole number of zero or more: read as 0, or as a negative,
  // an unreadable limit would let the clean-up remove every entry.
  fields_.rules["/QuarantineTimeout"] = conf_fields::int_rule_t{0, INT_MAX, false};
  fields_.rules["/QuarantineSize"] = conf_fields::int_rule_t{0, INT_MAX, false};
  // Hours of the day.
  fields_.rules["/PlaySoundSince"] = conf_fields::int_rule_t{0, 23, true};
  fields_.rules["/PlaySoundTo"] = conf_fields::int_rule_t{0, 23, true};
}

zu_conf_t::~zu_conf_t() = default;

std::string zu_conf_t::installed_defaults_path() { return RAVLO_DATADIR "/ravlo-zu.conf"; }

void zu_conf_t::init_config(const std::string& path) {
  // Recorded before any read, so a later store_config targets this path even when reading it
  // failed, as on a first run with no user file yet.
  loaded_path = path;
  bool defaults_read = false;
  try {
    // The defaults are read first, so the user's file is read over them.
    common_conf_t::init_config(defaults_path_);
    defaults_read = true;
  } catch (const std::exception& e) {
    log_at(level_error,
           std::string(gettext("Cannot read default configuration file at")) + " " + defaults_path_ + " - " + e.what());
  }
  try {
    common_conf_t::init_config(path);
  } catch (const std::exception& e) {
    // An unreadable user file is only an info line when the defaults loaded; with neither file
    // readable the error goes to the caller.
    if (!defaults_read)
      throw zu_error_t("", std::string(gettext("Cannot read configuration file")) + " " + path + " - " + e.what());
    log_at(level_info, std::string(gettext("initializing configuration")) + " - " + e.what());
  }
}

void zu_conf_t::store_config(bool local_only) {
  // If the base write throws, the exception skips the signal, so listeners hear only of saves that
  // finished.
  common_conf_t::store_config(loaded_path, local_only);
  stored_signal();
}

const zu_rights::rights_t& zu_conf_t::get_rights() const {
  if (core_links().agent_hq_mode()) return core_links().agent_rights();
  return default_rights;
}

void zu_conf_t::read_values(const conf_map_if& map) {
  each_key(*this, [&](const char* key, auto& member, bool) {
    // Reads as true whenever no file sets it.
    if (std::string(key) == "ShowCloseInfo") show_close_info = true;
    conf_fields::read(map, "", key, member, fields_);
  });
}

// The three read-only keys are skipped, so values they took from the defaults file are not copied
// into the user's file.
void zu_conf_t::write_values(conf_map_if& map) {
  each_key(*this, [&](const char* key, const auto& member, bool written) {
    if (written) conf_fields::write(map, "", key, member, fields_);
  });
}

void zu_conf_t::do_add_agent(const zu_agent::agent_app_id_t& id, const std::string& prefix, agent_defaults_t defaults) {
  common_conf_t::do_add_agent(id, prefix, defaults);
}

}  // namespace zu
