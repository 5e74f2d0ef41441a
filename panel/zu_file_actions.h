#pragma once

#include "common/notify_id.h"
#include "report_parser/entry_type.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace zu {
class console_scanner_t;
class file_result_t;
class qu_file_t;
class quarantine_model_t;
class zu_conf_t;
}  // namespace zu

// What the panel does to a found file: cure, delete, move to the quarantine, rename,
// ignore or only report it. Each action records its outcome in the result's action
// word, tells the journal and shows the result on the pages. A failed action never
// throws to its caller: it is journalled and the result marked. GTK thread only.
namespace zu_actions {

// What the actions reach outside themselves. The composition (install_panel_parts)
// installs the one that forwards to the journal, the pages and the cure scanner; until
// then results only go to the log.
class actions_env_if {
public:
  virtual ~actions_env_if() = default;

  virtual const zu::zu_conf_t& conf() = 0;
  virtual void journal_write(const std::string& source, zu::notify::notify_id kind, const std::string& text) = 0;
  // The Results page, as a new entry with the select flag.
  virtual void results_add_new(const zu::file_result_t& result) = 0;
  // The scan results page: updates the result's row and counts its action.
  virtual void sc_results_add(const zu::file_result_t& result) = 0;
  // Hands one path to the cure scanner and ends its batch; the outcome comes back
  // through cure_result_handler.
  virtual void cure_scan(const std::string& path) = 0;
};

// The panel's own: its settings, its journal and the cure scanner below. The pages
// are reached by the composition's subclass; here they are left out.
class panel_env_t : public actions_env_if {
public:
  const zu::zu_conf_t& conf() override;
  void journal_write(const std::string& source, zu::notify::notify_id kind, const std::string& text) override;
  void results_add_new(const zu::file_result_t&) override {}
  void sc_results_add(const zu::file_result_t&) override {}
  void cure_scan(const std::string& path) override;
};

// Replaces the environment; the default, until the composition installs its own, is a
// panel_env_t.
void set_environment(boost::shared_ptr<actions_env_if> env);

// The name is matched in any case: "cure", "delete", "move", "rename", "ignore", "report".
void apply_action_by_name(zu::file_result_t& result, const std::string& name);
void cure(zu::file_result_t& result);
void remove(zu::file_result_t& result);
void move(zu::file_result_t& result);
// Appends "#<kind>#" (or "#threat#") to the file's name; never replaces another file.
void rename(zu::file_result_t& result);
void cure_result_handler(const zu::file_result_t& result, const std::vector<report::entry_t>& entries);

// The configured action for a threat kind word ("infected", "incurable", ...); empty
// for an unknown word.
std::string get_action_name_from_virus_type(const std::string& word);

zu::qu_file_t get_qu_file(const zu::file_result_t& result);

// The store of the user's quarantine directory, made on the first call.
zu::quarantine_model_t* quarantine();
// The console scanner that runs cures, made on the first call with the settings of
// that moment; its results go to cure_result_handler.
zu::console_scanner_t* cure_scanner();

// The paths successful actions collected since the last call.
struct action_stats_t {
  std::vector<std::string> cured;
  std::vector<std::string> moved;
  std::vector<std::string> removed;
};
action_stats_t get_and_clear_stats();

}  // namespace zu_actions
