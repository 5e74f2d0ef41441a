#pragma once

#include "common/notify_id.h"

#include <string>

namespace zu {

class file_result_t;

// What the Quarantine page reaches outside itself: where the quarantine is and the
// panel settings' limits, the file monitor's exclusion, the journal, the Results page and
// the questions to the user. The composition hands the panel's own to the page as it
// builds it; tests hand a fake. GTK thread only.
class quarantine_peers_if {
public:
  virtual ~quarantine_peers_if() = default;

  virtual std::string quarantine_path() = 0;
  // QuarantineTimeout in days and QuarantineSize in percent; false without settings:
  // no clean-up is better than one by made-up limits.
  virtual bool limits(int& days, unsigned& size) = 0;
  // Tells the running monitor to leave a path alone before a file is restored there.
  virtual void exclude(const std::string& path) = 0;
  // An entry of the journal; the source is an English word, translated for display.
  virtual void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) = 0;
  // Shows a restored file as a new entry of the Results page.
  virtual void add_restored(const file_result_t& result) = 0;

  // The chooser of a missing original name; "" when cancelled.
  virtual std::string choose_original(const std::string& name) = 0;
  // The chooser of the Restore to directory; "" when cancelled.
  virtual std::string choose_directory() = 0;
  // The Remove question with its detail text.
  virtual bool ask_remove(const std::string& question, const std::string& details) = 0;
  // The question before a restore over an existing file.
  virtual bool ask_replace(const std::string& question) = 0;
};

}  // namespace zu
