/*
 * Checks that zu_agent_status_t, built from a status and a code, turns the pair into the message
 * shown to the user, into its yes/no predicates and into inequality. Each table row is labelled
 * with SCOPED_TRACE, so a failing row names itself.
 */
#include "zulan/zu_agent_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// This suffix ends the messages for states the user must fix by reconfiguring. Rows compare whole
// strings, so its leading comma and final period must match exactly.
const std::string kReconfigure = ", please reconfigure Agent.";

TEST(ZuAgentStatus, DescribesEachStatusForTheUser) {
  // The status picks the message family, and for statuses 3 and 4 the code picks the detail. The
  // expected strings keep the leading space of two status-3 texts exactly as produced.
  const struct {
    const char* name;
    int status;
    int code;
    std::string nice;
  } rows[] = {
      {"NoAnswer", -1, 1, "Agent is not working" + kReconfigure},
      {"NotResponding", 0, 0, "Agent is not responding"},
      {"Standalone", 1, 0, "Agent is operating in standalone mode" + kReconfigure},
      {"Ready", 2, 0, "Agent is ready"},
      // error_desc is empty for a ready agent whatever the code
      {"ReadyWithCode", 2, 5, "Agent is ready"},
      {"UnavailableBadServer", 3, 1, " Agent is temporarily unavailable: Invalid server name/port" + kReconfigure},
      {"UnavailableWaitingApproval", 3, 0,
       " Agent is temporarily unavailable: Waiting approval from administrator of anti-virus "
       "network"},
      {"DataTransferAlone", 3, 6,
       "Agent is receiving data from the central protection server. Please wait until data "
       "transfer is complete."},
      {"ErrorLogin", 4, 4, "Agent error: Login and password are required" + kReconfigure},
      {"ErrorForeignKey", 4, 7,
       "Agent error: Provided public key does not belong to the specified server." + kReconfigure},
      {"ErrorUnknownCode", 4, 9, "Agent error: Agent has encountered an unknown error - 9"},
      {"UnknownStatus", 5, 0, "Agent has encountered an unknown status - 5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Unknown codes under status 4 and unknown statuses both end the text with the number. For
    // example, (4, 9) ends in "- 9" and (5, 0) in "- 5".
    EXPECT_EQ(zu::zu_agent_status_t(row.status, row.code).nice_desc(), row.nice);
  }
}

TEST(ZuAgentStatus, PredicatesFollowStatusAndCode) {
  // Across the rows, hq_ok depends on status 2 alone, while hq_online also needs code 0, so (2, 3)
  // is ok but reports bad credentials. Code 4 requires a login only under statuses 3 and 4, never
  // under 0.
  const struct {
    int status, code;
    bool ok, online, wait, creds, login, reconfigure, standalone;
  } rows[] = {
      {2, 0, true, true, false, false, false, false, false},   {2, 3, true, false, false, true, false, false, false},
      {3, 4, false, false, true, false, true, true, false},    {3, 6, false, false, true, false, false, false, false},
      {4, 4, false, false, false, false, true, true, false},   {4, 0, false, false, false, false, false, false, false},
      {1, 0, false, false, false, false, false, true, true},   {-1, 1, false, false, false, false, false, true, false},
      {0, 4, false, false, false, false, false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "(" << r.status << ", " << r.code << ")");
    const zu::zu_agent_status_t s(r.status, r.code);
    EXPECT_EQ(s.hq_ok(), r.ok);
    EXPECT_EQ(s.hq_online(), r.online);
    EXPECT_EQ(s.hq_wait(), r.wait);
    EXPECT_EQ(s.bad_creds(), r.creds);
    EXPECT_EQ(s.require_login(), r.login);
    EXPECT_EQ(s.require_reconfigure(), r.reconfigure);
    EXPECT_EQ(s.agent_standalone(), r.standalone);
  }
}

TEST(ZuAgentStatus, DiffersWhenStatusOrCodeDiffers) {
  // Only operator!= is exercised: two statuses differ when either the status or the code differs.
  const zu::zu_agent_status_t base(2, 0);
  EXPECT_FALSE(base != zu::zu_agent_status_t(2, 0));
  EXPECT_TRUE(base != zu::zu_agent_status_t(2, 1));
  EXPECT_TRUE(base != zu::zu_agent_status_t(3, 0));
}

}  // namespace
