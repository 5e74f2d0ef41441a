#include "zulan/agent_stat.h"

#include "common/zu_values.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Shaped like the scanner front-end's parsed report entry: the fields the
// pairing reads, with the classification's numbering.
struct entry_t {
  std::string path;
  std::string rest;
  struct {
    int type;
    int action;
    int virus;
  } info;
};

entry_t clean(const std::string& path) { return {path, "", {1, 0, 0}}; }
entry_t threat(const std::string& path, const std::string& name, int virus) { return {path, name, {6, 0, virus}}; }
entry_t acted(const std::string& path, int action) { return {path, "", {5, action, 0}}; }

std::vector<std::string> describe(const std::vector<ravlo::kelpd::ObjectInfoEx>& records) {
  std::vector<std::string> lines;
  for (const auto& r : records)
    lines.push_back(r.objectname + "|" + std::to_string(r.object_type) + "|" + r.username + "|" + r.infection_name +
                    "|" + std::to_string(r.infection_type) + "|" + std::to_string(r.treatment));
  return lines;
}

TEST(ToStatInfoList, SendsSevenCountersInTheAgentsOrder) {
  const std::array<std::size_t, 8> counters = {10, 11, 12, 13, 14, 15, 16, 17};
  const auto records = zu::to_stat_info_list(counters);
  std::vector<std::pair<unsigned, unsigned>> got;
  for (const auto& r : records) got.emplace_back(r.id, r.count);
  EXPECT_EQ(got, (std::vector<std::pair<unsigned, unsigned>>{
                     {4, 10}, {9, 11}, {0, 12}, {1, 13}, {5, 16}, {21, 17}, {3, 15}}));
}

TEST(GetVirInfoList, PairsAThreatWithTheActionOnItsPath) {
  const std::string user = zu::values::user();
  std::vector<entry_t> pending;
  EXPECT_TRUE(zu::get_vir_info_list(std::vector<entry_t>{threat("/a", "Eicar", 1)}, &pending).empty());
  // The action comes in a later call; the record keeps the threat's name and type.
  EXPECT_EQ(describe(zu::get_vir_info_list(std::vector<entry_t>{acted("/a", 1)}, &pending)),
            std::vector<std::string>{"/a|0|" + user + "|Eicar|1|8"});
  // A second action on that path gives nothing: the threat was reported.
  EXPECT_TRUE(zu::get_vir_info_list(std::vector<entry_t>{acted("/a", 2)}, &pending).empty());
  EXPECT_TRUE(pending.empty());
}

TEST(GetVirInfoList, MapsVirusAndActionTypes) {
  const struct {
    int virus;
    int action;
    unsigned infection_type;
    unsigned treatment;
  } rows[] = {
      {1, 1, 1, 0x8},       {2, 2, 2, 0x200}, {3, 3, 4, 0x400}, {4, 6, 5, 0x800},
      {5, 4, 6, 0x4000000}, {6, 7, 7, 0},     {7, 1, 8, 0x8},   {8, 1, 9, 0x8},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.virus << "/" << row.action);
    std::vector<entry_t> pending;
    const auto records =
        zu::get_vir_info_list(std::vector<entry_t>{threat("/x", "T", row.virus), acted("/x", row.action)}, &pending);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].infection_type, row.infection_type);
    EXPECT_EQ(records[0].treatment, row.treatment);
  }
}

TEST(GetVirInfoList, UnpairedEntriesGiveNoRecord) {
  const struct {
    const char* name;
    std::vector<entry_t> entries;
    std::size_t records;
    std::size_t pending;
  } rows[] = {
      {"ActionWithoutThreat", {acted("/a", 1)}, 0, 0},
      {"ActionOnAnotherPath", {threat("/a", "T", 1), acted("/b", 1)}, 0, 1},
      {"UnknownAction", {threat("/a", "T", 1), acted("/a", 0)}, 0, 1},
      // The threat cannot be described to the agent; it stays waiting.
      {"UnknownVirusType", {threat("/a", "T", 0), acted("/a", 1)}, 0, 1},
      // A clean entry first must not hide the threat found later on that path.
      {"CleanBeforeThreat", {clean("/a"), threat("/a", "T", 1), acted("/a", 1)}, 1, 0},
      {"TwoThreatsOnePath", {threat("/a", "First", 1), threat("/a", "Second", 3), acted("/a", 1)}, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<entry_t> pending;
    EXPECT_EQ(zu::get_vir_info_list(row.entries, &pending).size(), row.records);
    EXPECT_EQ(pending.size(), row.pending);
  }
}

// Clean entries are never kept, and threats that never see an action are
// bounded: a long-running panel does not grow the list without end.
TEST(GetVirInfoList, PendingListStaysBounded) {
  std::vector<entry_t> pending;
  for (int scan = 0; scan < 3; ++scan) {
    std::vector<entry_t> entries;
    for (std::size_t i = 0; i < zu::max_pending; ++i) {
      entries.push_back(clean("/clean/" + std::to_string(i)));
      entries.push_back(threat("/s" + std::to_string(scan) + "/" + std::to_string(i), "T", 1));
    }
    zu::get_vir_info_list(entries, &pending);
    EXPECT_LE(pending.size(), zu::max_pending);
  }
  // The newest threats are the ones kept.
  EXPECT_EQ(zu::get_vir_info_list(std::vector<entry_t>{acted("/s2/0", 1)}, &pending).size(), 1u);
  EXPECT_EQ(zu::get_vir_info_list(std::vector<entry_t>{acted("/s0/0", 1)}, &pending).size(), 0u);
}

}  // namespace
