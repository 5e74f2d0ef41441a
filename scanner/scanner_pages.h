#pragma once

#include "common/notify_id.h"

#include <string>
#include <vector>

namespace report {
struct entry_t;
}

namespace zu {

class file_result_t;
class journal_if;

// What the scanner front-end asks of the rest of the panel: the journal with its sound,
// the scan results page, the Results page, the scanner page, the file actions and the
// agent's mode. The front-end, its output parser and its console scanner are each handed
// one at construction; the composition's reaches the pages it has built, and the base
// below only the journal, so a scan never depends on a window being built.
// Everything is called on the GTK thread.
class scanner_pages_if {
public:
  virtual ~scanner_pages_if() = default;

  // The journal and its sound.
  virtual void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) = 0;
  virtual void play_sound(notify::notify_id kind) = 0;
  // Lets pending GTK events run once (only in the panel's iteration mode).
  virtual void do_pending_events() = 0;

  // The scan results page.
  virtual void set_status(const std::string& text) = 0;
  virtual void set_sensitive(bool sensitive) = 0;
  virtual void add_result(const file_result_t& result, const std::vector<report::entry_t>& entries) = 0;
  virtual void set_progress(double fraction) = 0;
  virtual void scanner_finished() = 0;
  virtual void scanner_terminated() = 0;

  // The Results page: a threat nobody acted on yet, and the scanned-files counter.
  virtual void add_new_result(const file_result_t& result) = 0;
  virtual void save_scanner_scanned() = 0;

  // The scanner page.
  virtual void show_modes_panel(bool show) = 0;

  // The file actions: apply the configured action for the result's threat kind.
  virtual void apply_action(const file_result_t& result) = 0;

  // Whether the panel is in central-protection mode: the console scanner then reports
  // to the agent.
  virtual bool hq_mode() = 0;
};

// Writes journal entries, the end of a scan among them, to the journal it is given and
// does nothing else; not in central-protection mode.
class scanner_pages_t : public scanner_pages_if {
public:
  // `journal` must outlive this object.
  explicit scanner_pages_t(journal_if& journal) : journal_(journal) {}

  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override;
  void play_sound(notify::notify_id) override {}
  void do_pending_events() override {}
  void set_status(const std::string&) override {}
  void set_sensitive(bool) override {}
  void add_result(const file_result_t&, const std::vector<report::entry_t>&) override {}
  void set_progress(double) override {}
  // The end of a scan reaches the journal even without the scan results page.
  void scanner_finished() override;
  void scanner_terminated() override {}
  void add_new_result(const file_result_t&) override {}
  void save_scanner_scanned() override {}
  void show_modes_panel(bool) override {}
  void apply_action(const file_result_t&) override {}
  bool hq_mode() override { return false; }

private:
  journal_if& journal_;
};

}  // namespace zu
