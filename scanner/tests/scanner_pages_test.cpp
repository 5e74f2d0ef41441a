#include "scanner/scanner_pages.h"

#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <memory>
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
  auto journal = boost::make_shared<main_journal_t>();
  zu::zu_main()->set_journal(journal);
  zu::scanner_pages().journal_write("Scanner", zu::notify::info, "Scanning started");
  zu::scanner_pages().scanner_finished();
  zu::zu_main()->set_journal(nullptr);
  EXPECT_EQ(journal->entries, (std::vector<std::string>{"Scanner/7/Scanning started", "Scanner/1/Scanning finished"}));
}
