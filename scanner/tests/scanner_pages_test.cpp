/*
 * Checks that scanner_pages_t passes journal entries and the finish notice to the journal it was
 * given. A recording journal_if keeps each write as source/kind/text.
 */
#include "scanner/scanner_pages.h"

#include "zulan/zu_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class main_journal_t : public zu::journal_if {
public:
  void write(const std::string& source, zu::notify::notify_id kind, const std::string& text) override {
    entries.push_back(source + "/" + std::to_string(kind) + "/" + text);
  }
  std::vector<std::string> entries;
};

}  // namespace

// Before the pages are built, the scanner's journal entries still reach the journal.
TEST(ScannerPages, DefaultWritesToTheMainJournal) {
  main_journal_t journal;
  zu::scanner_pages_t pages(journal);
  pages.journal_write("Scanner", zu::notify::info, "Scanning started");
  pages.scanner_finished();
  // The kinds appear as the integers of their notify ids.
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"Scanner/7/Scanning started", "Scanner/1/Scanning finished"}));
}
