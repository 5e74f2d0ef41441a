#include "quarantine/qu_result.h"

#include "common/quarantine_model.h"
#include "results/file_result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zu::file_result_t;
using zu::qu_file_t;

// A result moved in and then restored must come back as the same threat at the same
// place: a swapped field would list a restored file under another path, kind or source.
TEST(QuResult, EntryGivesBackTheResultItKept) {
  struct row_t {
    const char* name;
    const char* program;
    const char* kind;
    file_result_t::event_src_t source;
    const char* kept_kind;
  } const rows[] = {
      {"PanelScan", "ravlo-zu", "adware", file_result_t::event_src_scanner, "adware"},
      {"FileMonitor", "guard", "riskware", file_result_t::event_src_guard, "riskware"},
      // A result that names no producer was not the panel's scan.
      {"NoProducer", "", "suspicious", file_result_t::event_src_guard, "suspicious"},
      // A result without a kind is kept as a plain infection, not as a kindless entry.
      {"NoKind", "ravlo-zu", "", file_result_t::event_src_scanner, "infected"},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    file_result_t in;
    in.path = "/home/u/a b";
    in.program = row.program;
    in.virus_type = row.kind;
    in.report = "/home/u/a b infected with T\n";
    in.time = 5;
    qu_file_t record;
    record.file_size = 42;
    zu::describe_entry(record, in, 1000);
    EXPECT_EQ(record.current_path, in.path);
    EXPECT_EQ(record.status.original_name, in.path);
    EXPECT_EQ(record.status.process, row.program);
    EXPECT_EQ(record.status.type, row.kept_kind);
    EXPECT_EQ(record.status.time, 1000);

    file_result_t const back = zu::entry_result(record);
    EXPECT_EQ(back.path, in.path);
    EXPECT_EQ(back.event_src, row.source);
    EXPECT_EQ(back.virus_type, row.kept_kind);
    EXPECT_EQ(back.report, in.report);
    EXPECT_EQ(back.time, 1000);  // when it went in, not when it was found
    EXPECT_EQ(back.size, 42u);
    EXPECT_TRUE(back.infected);
    EXPECT_EQ(back.action, "");
  }
}

TEST(QuResult, RestoredResultCarriesTheRestoreAndItsTime) {
  qu_file_t record;
  record.status.original_name = "/home/u/f";
  record.status.process = "ravlo-zu";
  record.status.type = "jokes";
  record.status.time = 1000;
  file_result_t const restored = zu::restored_result(record, 2000);
  EXPECT_EQ(restored.action, "restored");
  EXPECT_EQ(restored.time2, 2000);
  EXPECT_EQ(restored.time, 1000);
  EXPECT_EQ(restored.path, "/home/u/f");
  EXPECT_EQ(restored.virus_type, "jokes");
  EXPECT_EQ(restored.event_src, file_result_t::event_src_scanner);
}

}  // namespace
