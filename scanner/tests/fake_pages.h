/*
 * Implements the scanner pages interface as a recorder: each call either appends to one of the
 * public vectors, bumps a counter or does nothing. The calls vector interleaves tagged strings
 * from journal writes, sensitivity changes, added results, actions and the finished and terminated
 * calls, so a test can check their order, while the typed vectors keep the payloads for checks on
 * content.
 */
#pragma once

#include "report_parser/entry_type.h"
#include "results/file_result.h"
#include "scanner/scanner_pages.h"

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace scanner_test {

// Records what the scanner front-end asks of the pages, in call order.
class fake_pages_t : public zu::scanner_pages_if {
public:
  struct journal_entry_t {
    std::string source;
    zu::notify::notify_id kind;
    std::string text;
  };

  // Records the entry twice: whole in journal, and in calls only as its text tagged "journal:", so
  // order and content can be checked separately.
  void journal_write(const std::string& source, zu::notify::notify_id kind, const std::string& text) override {
    journal.push_back({source, kind, text});
    calls.push_back("journal:" + text);
  }
  void play_sound(zu::notify::notify_id kind) override { sounds.push_back(kind); }
  void do_pending_events() override {}
  void set_status(const std::string& text) override { status = text; }
  void set_sensitive(bool sensitive) override { calls.push_back(sensitive ? "sensitive" : "insensitive"); }
  // The report entries are dropped; only the result, and its path in calls, are kept.
  void add_result(const zu::file_result_t& result, const std::vector<report::entry_t>&) override {
    results.push_back(result);
    calls.push_back("add:" + result.path);
  }
  void set_progress(double fraction) override { progress.push_back(fraction); }
  void scanner_finished() override {
    calls.push_back("finished");
    ++finished;
  }
  void scanner_terminated() override {
    calls.push_back("terminated");
    ++terminated;
  }
  void add_new_result(const zu::file_result_t& result) override {
    new_results.push_back(result);
    calls.push_back("add_new:" + result.path);
  }
  void save_scanner_scanned() override {}
  void show_modes_panel(bool) override {}
  void apply_action(const zu::file_result_t& result) override { calls.push_back("action:" + result.path); }
  bool hq_mode() override { return false; }

  // Matches a substring of any entry's text, ignoring source and kind; an empty journal gives
  // false.
  bool journal_has(const std::string& text) const {
    for (const journal_entry_t& e : journal)
      if (e.text.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<journal_entry_t> journal;
  std::vector<zu::notify::notify_id> sounds;
  std::vector<std::string> calls;
  std::vector<zu::file_result_t> results;
  std::vector<zu::file_result_t> new_results;
  std::vector<double> progress;
  std::string status;
  int finished = 0;
  int terminated = 0;
};

// A fresh fake for the life of a test, to hand to what it tests.
struct fresh_pages_t {
  // Each fixture gets its own shared instance, so nothing recorded leaks between tests.
  boost::shared_ptr<fake_pages_t> pages = boost::make_shared<fake_pages_t>();
};

}  // namespace scanner_test
