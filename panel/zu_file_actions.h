#pragma once

#include "common/notify_id.h"
#include "report_parser/entry_type.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace zu {
class consecutive_buffer_parser_t;
class console_scanner_t;
class file_result_t;
class qu_file_t;
class quarantine_model_t;
class scanner_pages_if;
class zu_conf_t;
}  // namespace zu

// What the panel does to a found file: cure, delete, move to the quarantine, rename,
// ignore or only report it. Each action records its outcome in the result's action
// word, tells the journal and shows the result on the pages. A failed action never
// throws to its caller: it is journalled and the result marked. GTK thread only.
namespace zu_actions {

// What the actions reach outside themselves: the settings, the journal, both result
// pages and the cure scanner. The composition gives its own; tests give a fake.
class actions_env_if {
public:
  virtual ~actions_env_if() = default;

  virtual const zu::zu_conf_t& conf() = 0;
  virtual void journal_write(const std::string& source, zu::notify::notify_id kind, const std::string& text) = 0;
  // The Results page, as a new entry with the select flag.
  virtual void results_add_new(const zu::file_result_t& result) = 0;
  // The scan results page: updates the result's row and counts its action.
  virtual void sc_results_add(const zu::file_result_t& result) = 0;
  // Hands one path to the cure scanner (file_actions_t::cure_scanner) and ends its
  // batch; the outcome comes back through cure_result_handler.
  virtual void cure_scan(const std::string& path) = 0;
};

// The paths successful actions collected since the last call.
struct action_stats_t {
  std::vector<std::string> cured;
  std::vector<std::string> moved;
  std::vector<std::string> removed;
};

// The actions, with the user's quarantine store and the cure scanner they make at first
// use. One per panel, made by the composition. GTK thread only.
class file_actions_t {
public:
  // The cure scanner journals its failures, keeps the scan results page's status line
  // and learns the agent's mode through `pages`.
  file_actions_t(boost::shared_ptr<actions_env_if> env, boost::shared_ptr<zu::scanner_pages_if> pages);
  ~file_actions_t();
  file_actions_t(const file_actions_t&) = delete;
  file_actions_t& operator=(const file_actions_t&) = delete;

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
  zu::quarantine_model_t& quarantine();
  // The console scanner that runs cures, made on the first call with the settings of
  // that moment; its results go to cure_result_handler.
  zu::console_scanner_t& cure_scanner();

  action_stats_t get_and_clear_stats();

private:
  actions_env_if& env() { return *env_; }
  void journal_done(const zu::file_result_t& result, const std::string& what);
  // Shows a changed result on both pages.
  void show(const zu::file_result_t& result);
  // Every failure of an action ends here: logged, journalled, and the result marked
  // (or shown again when it already carries a word).
  template <class Action>
  void guarded(zu::file_result_t& result, Action action);

  boost::shared_ptr<actions_env_if> env_;
  boost::shared_ptr<zu::scanner_pages_if> pages_;
  action_stats_t stats_;
  std::unique_ptr<zu::quarantine_model_t> store_;
  // The parser outlives the scanner, whose output function refers to it.
  std::unique_ptr<zu::consecutive_buffer_parser_t> cure_parser_;
  std::unique_ptr<zu::console_scanner_t> cure_scanner_;
};

}  // namespace zu_actions
