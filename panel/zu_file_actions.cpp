#include "panel/zu_file_actions.h"

#include "common/file_operations.h"
#include "common/quarantine_model.h"
#include "common/zu_conf.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_translate.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "quarantine/qu_result.h"
#include "results/file_result.h"
#include "scanner/consecutive_buffer_parser.h"
#include "scanner/console_scanner.h"
#include "scanner/scanner_pages.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

namespace zu_actions {

namespace {

using zu::file_result_t;

char const* const source = "Scanner";

std::string report_word(const std::string& word) { return zu::tr()->tr(word); }

// The check both a cure and a quarantine record make: readable and writable, or gone.
// Gives 0 or the failed check's error number.
int readable_writable_or_missing(const std::string& path) {
  if (::access(path.c_str(), R_OK | W_OK) == 0) return 0;
  return errno == ENOENT ? 0 : errno;
}

// A configured action that would hand the result back to a cure: a cure of anything
// but a plainly infected file would call itself again, and an incurable file would
// be sent to the cure scanner after every run. Such a setting (only a hand-edited
// file can hold it) is taken as "report".
std::string no_cure_again(const std::string& name) {
  if (boost::algorithm::to_lower_copy(name) != "cure") return name;
  log_at(zu::level_alert, "the action 'cure' cannot apply here, reporting instead");
  return "report";
}

// Whether a cure run left a threat. A threat the run acted on itself ("P infected with T",
// then "P - cured!") is one entry of the action's type: when the run acted on every
// threat it named, none is left.
bool still_threatened(const std::vector<report::entry_t>& entries) {
  auto const has = [&entries](bool (*pred)(const report::entry_t&)) {
    return std::any_of(entries.begin(), entries.end(), pred);
  };
  return has([](const report::entry_t& e) { return e.info.type == report::entry_virus; }) ||
         !has([](const report::entry_t& e) { return report::threat_acted_on(e.info); });
}

}  // namespace

file_actions_t::file_actions_t(boost::shared_ptr<actions_env_if> env, boost::shared_ptr<zu::scanner_pages_if> pages)
    : env_(std::move(env)), pages_(std::move(pages)) {}

file_actions_t::~file_actions_t() {
  // The cure scanner's output must find nothing of a parser that is gone.
  cure_scanner_.reset();
  cure_parser_.reset();
}

void file_actions_t::journal_done(const file_result_t& result, const std::string& what) {
  env().journal_write(source, zu::notify::info, result.path + " - " + what);
}

void file_actions_t::show(const file_result_t& result) {
  env().results_add_new(result);
  env().sc_results_add(result);
}

template <class Action>
void file_actions_t::guarded(file_result_t& result, Action action) {
  try {
    action();
  } catch (const std::exception& e) {
    log_at(zu::level_alert, e.what());
    env().journal_write(source, zu::notify::errors, e.what());
    if (result.action.empty())
      result.action = "error";
    else
      env().sc_results_add(result);
  }
}

void file_actions_t::apply_action_by_name(file_result_t& result, const std::string& name) {
  std::string const lower = boost::algorithm::to_lower_copy(name);
  if (lower == "cure")
    cure(result);
  else if (lower == "delete")
    remove(result);
  else if (lower == "move")
    move(result);
  else if (lower == "rename")
    rename(result);
  else if (lower == "ignore")
    result.action = "ignored";
  else if (lower == "report")
    result.action = "report";
  else
    log_at(zu::level_alert, zu_utils::format("unknown action name:'%s'", lower.c_str()));
}

std::string file_actions_t::get_action_name_from_virus_type(const std::string& word) {
  const zu::zu_conf_t& conf = env().conf();
  // "incurable" is no kind of its own: it names what a failed cure leaves, which the
  // incurable files' setting handles like a modification.
  switch (word == "incurable" ? report::entry_virus_modification : report::virus_type_of_word(word)) {
    case report::entry_virus_infected: return conf.scanner_infected_files;
    case report::entry_virus_modification: return conf.scanner_incurable_files;
    case report::entry_virus_suspicious: return conf.scanner_suspicious_files;
    case report::entry_virus_adware: return conf.scanner_action_adware;
    case report::entry_virus_dialer: return conf.scanner_action_dialers;
    case report::entry_virus_joke: return conf.scanner_action_jokes;
    case report::entry_virus_hacktool: return conf.scanner_action_hacktools;
    case report::entry_virus_riskware: return conf.scanner_action_riskware;
    case report::entry_virus_unknown: break;
  }
  log_at(zu::level_alert, zu_utils::format("unknown virus type:'%s'", word.c_str()));
  return "";
}

void file_actions_t::rename(file_result_t& result) {
  guarded(result, [this, &result] {
    std::string const marker = "#" + (result.virus_type.empty() ? std::string("threat") : result.virus_type) + "#";
    bool const marked = result.path.size() >= marker.size() &&
                        result.path.compare(result.path.size() - marker.size(), marker.size(), marker) == 0;
    std::string const cannot = gettext("cannot rename ");
    if (marked) {
      // Renaming onto itself: only the file's presence is checked.
      if (!file_operations::file_or_link_exists(result.path)) throw zu::zu_error_t("", cannot + result.path, ENOENT);
    } else {
      std::string const target = result.path + marker;
      // A file that already has the new name is never replaced.
      if (file_operations::file_or_link_exists(target)) throw zu::zu_error_t("", cannot + result.path, EEXIST);
      try {
        file_operations::move_file(result.path, target);
      } catch (const zu::zu_error_t& e) {
        throw zu::zu_error_t("", cannot + result.path, e.error_number() != 0 ? e.error_number() : EIO);
      }
    }
    journal_done(result, gettext("renamed"));
    result.action = "renamed";
    show(result);
  });
}

void file_actions_t::remove(file_result_t& result) {
  guarded(result, [this, &result] {
    zu::qu_file_t record = get_qu_file(result);
    if (env().conf().quarantine_keep) quarantine().make_backup(record);
    if (::unlink(record.current_path.c_str()) != 0) throw zu::zu_error_t("", result.path, errno);
    journal_done(result, gettext("removed"));
    result.action = "deleted";
    show(result);
    stats_.removed.push_back(result.path);
  });
}

void file_actions_t::move(file_result_t& result) {
  guarded(result, [this, &result] {
    zu::qu_file_t record = get_qu_file(result);
    quarantine().to_quarantine(record, false);
    journal_done(result, gettext("moved to Quarantine"));
    result.action = "moved";
    show(result);
    stats_.moved.push_back(result.path);
  });
}

void file_actions_t::cure(file_result_t& result) {
  if (result.virus_type != "infected") {
    // Only plainly infected files go to the cure scanner.
    apply_action_by_name(result, no_cure_again(get_action_name_from_virus_type(result.virus_type)));
    return;
  }
  guarded(result, [this, &result] {
    zu::qu_file_t record = get_qu_file(result);
    std::string const denied = result.path + " - " + std::strerror(EACCES);
    if (int const error = readable_writable_or_missing(result.path)) throw zu::zu_error_t("", denied, error);
    std::string const dir = zu_utils::dir_name(result.path);
    if (::access(dir.c_str(), W_OK | X_OK) != 0) throw zu::zu_error_t("", denied, errno);
    if (env().conf().quarantine_keep) quarantine().make_backup(record);
    result.action = "curing";
    env().sc_results_add(result);
    env().cure_scan(result.path);
  });
}

void file_actions_t::cure_result_handler(const file_result_t& result, const std::vector<report::entry_t>& entries) {
  if (entries.empty() || entries.front().info.type == report::entry_skipped) return;
  file_result_t r = result;
  std::string const message = boost::algorithm::trim_copy(entries.front().message);
  struct stat info;
  if (::stat(r.path.c_str(), &info) != 0) {
    r.action = "deleted";
    journal_done(r, report_word("deleted"));
    stats_.removed.push_back(r.path);
  } else if (r.infected && still_threatened(entries)) {
    if (r.virus_type != "infected" || entries.front().info.type == report::entry_archive)
      apply_action_by_name(r, no_cure_again(get_action_name_from_virus_type("incurable")));
  } else {
    r.action = "cured";
    journal_done(r, report_word("cured"));
    stats_.cured.push_back(r.path);
  }
  bool const acted =
      !r.action.empty() || std::any_of(entries.begin(), entries.end(), report::find_entry_type(report::entry_action));
  if (acted && !message.empty()) env().results_add_new(r);
  env().sc_results_add(r);
}

zu::qu_file_t file_actions_t::get_qu_file(const file_result_t& result) {
  zu::qu_file_t record;
  if (readable_writable_or_missing(result.path) == 0) record = zu::qu_file_t(result.path, false);
  zu::describe_entry(record, result, std::time(nullptr));
  return record;
}

zu::quarantine_model_t& file_actions_t::quarantine() {
  if (!store_)
    store_.reset(new zu::quarantine_model_t(zu::values::quarantine(), 0600, static_cast<std::uint32_t>(-1),
                                            static_cast<std::uint32_t>(-1)));
  return *store_;
}

zu::console_scanner_t& file_actions_t::cure_scanner() {
  if (!cure_scanner_) {
    // A cure run is not the scan the scanner page shows: its batches never end a scan.
    if (!cure_parser_)
      cure_parser_.reset(new zu::consecutive_buffer_parser_t(
          [this](const file_result_t& r, const std::vector<report::entry_t>& e) { cure_result_handler(r, e); },
          [] { return false; }, *pages_));
    const zu::zu_conf_t& conf = env().conf();
    zu::console_scanner_t::settings_t settings = zu::console_scanner_t::default_settings();
    settings.program = conf.scanner;
    settings.cure = true;
    settings.agent_address = pages_->hq_mode() ? conf.agent_address : std::string();
    zu::consecutive_buffer_parser_t* parser = cure_parser_.get();
    cure_scanner_.reset(
        new zu::console_scanner_t([parser](const std::string& chunk) { (*parser)(chunk); }, settings, *pages_));
  }
  return *cure_scanner_;
}

action_stats_t file_actions_t::get_and_clear_stats() {
  action_stats_t taken;
  std::swap(taken, stats_);
  return taken;
}

}  // namespace zu_actions
