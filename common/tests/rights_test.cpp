/*
 * Checks rights_t, which turns agent ids into six boolean rights: a default set grants all of
 * them, a set built from an id-to-flag map takes each right from that map, and none() refuses all.
 * all_of reads a whole set into one vector, so each case compares against a single expectation.
 */
#include "common/rights.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using zu_rights::rights_t;

// Reads each index from 0 up to rights_enum_size minus one, so the vector's length also checks the
// count.
std::vector<bool> all_of(const rights_t& rights) {
  std::vector<bool> flags;
  for (int i = 0; i < zu_rights::rights_enum_size; ++i)
    flags.push_back(rights.get(static_cast<zu_rights::rights_enum>(i)));
  return flags;
}

TEST(Rights, DefaultSetGrantsEverything) {
  EXPECT_EQ(all_of(rights_t()), std::vector<bool>(6, true));
  // An index one past the last right reads as refused, even in a set that grants everything.
  EXPECT_FALSE(rights_t().get(zu_rights::rights_enum_size));
}

// Each right follows the agent's flag for its own id, in the id table's order;
// an id the answer lacks is withheld.
TEST(Rights, FollowTheAgentsAnswerAndFailClosed) {
  // Worked example, IncompleteAnswer: ids 47 and 51 sit at indexes 0 and 3 of the order 47, 48,
  // 50, 51, 52, 54, so only those two rights are true. In ForeignIdsOnly, 49 and 53 match no
  // index.
  const struct {
    const char* name;
    std::map<unsigned, bool> answer;
    std::vector<bool> expected;
  } rows[] = {
      {"AllGranted",
       {{47, true}, {48, true}, {50, true}, {51, true}, {52, true}, {54, true}},
       {true, true, true, true, true, true}},
      {"Id50Refused",
       {{47, true}, {48, true}, {50, false}, {51, true}, {52, true}, {54, true}},
       {true, true, false, true, true, true}},
      {"RunScanRefused",
       {{47, false}, {48, true}, {50, true}, {51, true}, {52, true}, {54, true}},
       {false, true, true, true, true, true}},
      {"EmptyAnswer", {}, {false, false, false, false, false, false}},
      {"IncompleteAnswer", {{47, true}, {51, true}}, {true, false, false, true, false, false}},
      {"ForeignIdsOnly", {{49, true}, {53, true}}, {false, false, false, false, false, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(all_of(rights_t(row.answer)), row.expected);
  }
  EXPECT_EQ(all_of(rights_t::none()), std::vector<bool>(6, false));
}

TEST(Rights, AsksForTheSixIdsInIndexOrder) {
  EXPECT_EQ(rights_t::get_request(), (std::vector<unsigned>{47, 48, 50, 51, 52, 54}));
}

}  // namespace
