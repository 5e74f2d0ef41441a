/*
 * Checks which notify_id kinds pop up as information and which as warnings, and checks the
 * description text of one kind and the empty text of number_of_the_sounds.
 */
#include "common/notify_id.h"

#include <gtest/gtest.h>

namespace {

TEST(NotifyId, KindsPopUpWithTheirLook) {
  using namespace zu::notify;
  notify_id const information[] = {scanning_finished, program_launched, info};
  notify_id const warning[] = {important_message, threats_detected, check_failed, update_required, errors};
  for (notify_id kind : information) EXPECT_TRUE(is_information(kind)) << kind;
  for (notify_id kind : warning) EXPECT_FALSE(is_information(kind)) << kind;
  EXPECT_STREQ(description(check_failed), "Failed to check file");
  EXPECT_STREQ(description(number_of_the_sounds), "");
}

}  // namespace
