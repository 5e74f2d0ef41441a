/*
 * Checks the text form of a sound item (sound flag, notify flag, kind and file, colon-separated)
 * through format and parse, and how sounds_map turns such strings into one row per kind.
 */
#include "settings/sound_items.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundItem, RoundTripsFilesWithColons) {
  zu::sound_item_t const item{true, false, 2, "/snd/a:b:c.wav"};
  std::string const text = zu::format_sound_item(item);
  // Only the first three colons split fields, so the file keeps its own colons.
  EXPECT_EQ("1:0:2:/snd/a:b:c.wav", text);
  zu::sound_item_t read;
  ASSERT_TRUE(zu::parse_sound_item(text, read));
  EXPECT_TRUE(read.sound);
  EXPECT_FALSE(read.notify);
  EXPECT_EQ(2, read.kind);
  EXPECT_EQ("/snd/a:b:c.wav", read.file);
}

TEST(SoundItem, RefusesTextWithoutAKind) {
  // Empty text, an empty kind, a first flag of 2, no separators and an overflowing kind must each
  // fail.
  for (char const* text : {"", "1:1::file", "2:1:3:x", "garbage", "1:1:99999999999999999999:x"}) {
    SCOPED_TRACE(text);
    zu::sound_item_t item;
    EXPECT_FALSE(zu::parse_sound_item(text, item));
  }
}

TEST(SoundsMap, FileOnlyWithTheSoundFlagAndLastItemPerKindWins) {
  zu::notify::notify_map_t const map = zu::sounds_map(
      {"1:1:2:/a.wav", "0:1:3:/b.wav", "bad", "", "1:0:0:/x.wav", "1:1:0:/y.wav", "1:1:8:/no-such-kind.wav"});
  // "bad", "" and kind 8 drop out; both kind 0 items share one row.
  ASSERT_EQ(3u, map.size());
  EXPECT_EQ("/a.wav", map.at(zu::notify::threats_detected).get<0>());
  EXPECT_TRUE(map.at(zu::notify::threats_detected).get<1>());
  // A file without the sound flag is kept in the row but plays nothing.
  EXPECT_EQ("", map.at(zu::notify::check_failed).get<0>());
  EXPECT_TRUE(map.at(zu::notify::check_failed).get<1>());
  // The later kind 0 item replaces the earlier one.
  EXPECT_EQ("/y.wav", map.at(zu::notify::important_message).get<0>());
  EXPECT_TRUE(map.at(zu::notify::important_message).get<1>());
}

}  // namespace
