/*
 * Checks that zu::to_light moves a 16-bit channel towards white for a positive factor and towards
 * black for a negative one, keeps a GdkColor's pixel value, and stops on an assertion for factors
 * outside −1..1.
 */
#include "common/zu_color.h"

#include <gtest/gtest.h>

namespace {

TEST(ToLight, MovesChannelTowardsWhiteOrBlack) {
  struct row {
    guint16 value;
    double factor;
    guint16 expected;
  } const rows[] = {
      {32768, 0.5, 49151}, {32768, -0.1, 29491}, {65535, 0.5, 65535}, {0, 0.5, 32767},
      {0, -0.5, 0},        {1000, 0, 1000},      {65535, -1, 0},      {0, 1, 65535},
  };
  // The rows fit a truncated value + (65535 − value) × factor when moving up: 32768 by 0.5 is
  // 49151.5, so 49151.
  for (auto const& r : rows) {
    SCOPED_TRACE(std::to_string(r.value) + " by " + std::to_string(r.factor));
    EXPECT_EQ(zu::to_light(r.value, r.factor), r.expected);
  }
}

TEST(ToLight, ColourKeepsPixelValue) {
  GdkColor const color = {0xabcdef, 32768, 0, 65535};
  GdkColor const light = zu::to_light(color, 0.5);
  EXPECT_EQ(light.pixel, 0xabcdefu);
  EXPECT_EQ(light.red, 49151);
  EXPECT_EQ(light.green, 32767);
  EXPECT_EQ(light.blue, 65535);
}

TEST(ToLightDeathTest, FactorOutsideRangeStops) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#endif
  EXPECT_DEATH(zu::to_light(guint16(1), 1.5), "factor <= 1");
  EXPECT_DEATH(zu::to_light(guint16(1), -1.5), "factor >= -1");
}

}  // namespace
