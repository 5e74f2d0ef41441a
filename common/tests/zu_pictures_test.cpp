/*
 * Tests the picture store. A store_t built on a directory loads each named picture on its first
 * request and keeps that result, a null included, for every later call. The tests write PNGs of
 * distinct widths into a temporary directory, so the width of a returned pixbuf shows which file
 * was loaded. Notify-area pictures are picked by a text length, and animation frame sets are
 * gathered by name. entry_type_icon maps an entry's type and virus value to one of the icons. The
 * installed store and the free accessors are checked against the installed files.
 */
#include "common/zu_pictures.h"
#include "common/glib_ptr.h"
#include "common/tests/log_capture.h"
#include "test_support/temp_dir.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using zu_pictures::store_t;

// Pictures are told apart by their width.
void write_png(const std::string& path, int width) {
  // Every file has a height of 4 and one fill, so the width passed in is the only thing that tells
  // the test files apart.
  const zu::gobject_ptr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, 4));
  gdk_pixbuf_fill(pixbuf.get(), 0x336699ff);
  // A failed save aborts only this helper. The calling test goes on, and its later checks then
  // fail.
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr)) << path;
}

// A null picture gives -1, so a missing picture shows up as a width mismatch instead of a crash.
int width(GdkPixbuf* pixbuf) { return pixbuf != nullptr ? gdk_pixbuf_get_width(pixbuf) : -1; }

class ZuPictures : public ::testing::Test {
protected:
  // A fresh temporary directory per test, so files written by one test never feed another test's
  // store.
  zu_test::temp_dir_t dir_;
};

TEST_F(ZuPictures, LaterCallsReturnTheFirstPictureWithoutReading) {
  write_png(dir_ / "tray.png", 24);
  store_t store(dir_.path());
  // The first get reads tray.png at width 24. Overwriting the file at width 30 and then removing
  // it must not change what later calls return.
  GdkPixbuf* const first = store.get(store_t::tray);
  ASSERT_NE(first, nullptr);
  write_png(dir_ / "tray.png", 30);
  EXPECT_EQ(store.get(store_t::tray), first);
  std::remove((dir_ / "tray.png").c_str());
  EXPECT_EQ(store.get(store_t::tray), first);
  EXPECT_EQ(width(first), 24);
}

TEST_F(ZuPictures, MissingPictureIsNullAndLoggedOnEveryCall) {
  zu_test::log_capture_t log(zu::level_error);
  store_t store(dir_.path());
  // Asking for lupa before its file exists fixes that slot at null.
  EXPECT_EQ(store.get(store_t::lupa), nullptr);
  write_png(dir_ / "lupa.png", 48);  // too late: the slot is already filled
  EXPECT_EQ(store.get(store_t::lupa), nullptr);
  // Two calls give two error lines: the null slot is remembered, but the not-found message is
  // logged again on each call.
  EXPECT_EQ(log.count("error lupa.png not found"), 2u);

  zu_test::log_capture_t quiet(zu::level_message);
  EXPECT_EQ(store.get(store_t::lupa), nullptr);
  EXPECT_EQ(quiet.count("not found"), 0u);
}

TEST_F(ZuPictures, AccessorsOfOneFileHoldSeparatePictures) {
  write_png(dir_ / "file.png", 16);
  store_t store(dir_.path());
  // Only file.png exists, so both slots load from it. They must still be two separate pixbuf
  // objects.
  GdkPixbuf* const file = store.get(store_t::file);
  GdkPixbuf* const clean = store.get(store_t::clean);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(clean, nullptr);
  EXPECT_NE(file, clean);
}

TEST_F(ZuPictures, NotifyAreaByTextLength) {
  write_png(dir_ / "2-round.png", 20);
  write_png(dir_ / "2-medium.png", 28);
  write_png(dir_ / "2-long.png", 36);
  write_png(dir_ / "2-longx2.png", 56);
  store_t store(dir_.path());
  struct row {
    unsigned n;
    int width;
  } const rows[] = {{0, 20}, {1, 20}, {2, 20}, {3, 28}, {4, 36}, {5, 56}, {1000, 56}};
  for (auto const& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(width(store.notify_area(r.n)), r.width);
  }
}

TEST_F(ZuPictures, MissingNotifyAreaIsNullWithoutLogLine) {
  write_png(dir_ / "2-round.png", 20);
  zu_test::log_capture_t log;
  store_t store(dir_.path());
  EXPECT_EQ(width(store.notify_area(1)), 20);
  // Length 4 maps to 2-long.png, which is absent here. Unlike get, this null comes without any log
  // line.
  EXPECT_EQ(store.notify_area(4), nullptr);
  EXPECT_TRUE(log.taken().empty());
}

TEST_F(ZuPictures, FramesComeInNameOrderWithoutDamagedOnes) {
  // Frame i has width i, so the list of widths shows the order in which the frames were loaded.
  for (int i = 1; i <= 12; ++i) write_png(dir_ / ("scan_128_" + std::to_string(i) + ".png"), i);
  // Frame 5 is overwritten with text, so it fails to load. It is dropped from the set and logged
  // once.
  std::ofstream(dir_ / "scan_128_5.png") << "not a picture";
  write_png(dir_ / "update_48_1.png", 1);  // another set's frame
  zu_test::log_capture_t log(zu::level_alert);
  store_t store(dir_.path());
  std::vector<int> order;
  std::vector<GdkPixbuf*> const frames = store.frames(store_t::scanning_frames);
  for (GdkPixbuf* frame : frames) order.push_back(width(frame));
  // Names sort as strings, so frames 10 to 12 come right after 1 and before 2. Width 5 is missing.
  EXPECT_EQ(order, (std::vector<int>{1, 10, 11, 12, 2, 3, 4, 6, 7, 8, 9}));
  EXPECT_EQ(log.count("cannot load pixbuf from " + (dir_ / "scan_128_5.png")), 1u);
  // A second call returns the same pixbuf pointers, so the set is loaded only once.
  EXPECT_EQ(store.frames(store_t::scanning_frames), frames);
  // update_48_1.png is not a tray frame, so the tray set stays empty even though another set's
  // frame is in the directory.
  EXPECT_TRUE(store.frames(store_t::updater_tray_frames).empty());
}

// The pictures we install: each one loads, at the size its place in the panel needs.
TEST_F(ZuPictures, InstalledPicturesLoad) {
  // Walks every picture_t value from 0 to picture_count - 1 through the installed store.
  for (int p = 0; p < store_t::picture_count; ++p) {
    auto const picture = store_t::picture_t(p);
    SCOPED_TRACE(store_t::file_name(picture));
    EXPECT_NE(store_t::installed().get(picture), nullptr);
  }
  // Lengths 1, 3, 4 and 5 reach each of the four notify-area pictures.
  for (unsigned n : {1u, 3u, 4u, 5u}) EXPECT_NE(zu_pictures::notify_area(n), nullptr) << n;
  struct frames_row {
    std::vector<GdkPixbuf*> frames;
    int size;
  } const sets[] = {
      {zu_pictures::updater_tray_pixbufs(), 24},
      {zu_pictures::updater_pixbufs(), 48},
      {zu_pictures::scanning_pixbufs(), 128},
  };
  for (auto const& set : sets) {
    SCOPED_TRACE(set.size);
    // Each animation set must have at least four frames, and every frame must have the set's
    // width.
    EXPECT_GE(set.frames.size(), 4u);
    for (GdkPixbuf* frame : set.frames) EXPECT_EQ(width(frame), set.size);
  }
  EXPECT_EQ(width(zu_pictures::password_icon()), 32);
  EXPECT_EQ(width(zu_pictures::tray_icon()), 24);
  EXPECT_EQ(width(zu_pictures::file_icon()), 16);
  EXPECT_NE(zu_pictures::clean_icon(), zu_pictures::file_icon());
}

// Only type and virus are given, and entry_type_icon is called with this local type.
struct entry_info {
  int type;
  int virus;
};

TEST_F(ZuPictures, EntryTypeIcon) {
  // Local codes 0 to 6. The row with type 42 checks that a type outside them falls back to the
  // clean icon.
  enum { unknown, ok, skipped, error, archive, action, virus };
  struct row {
    entry_info info;
    GdkPixbuf* expected;
  } const rows[] = {
      {{skipped, 0}, zu_pictures::notchecked_icon()}, {{error, 0}, zu_pictures::notchecked_icon()},
      {{archive, 0}, zu_pictures::archive_icon()},    {{virus, 1}, zu_pictures::infections_icon()},
      {{virus, 2}, zu_pictures::suspicious_icon()},   {{virus, 3}, zu_pictures::suspicious_icon()},
      {{virus, 4}, zu_pictures::threats_icon()},      {{virus, 5}, zu_pictures::threats_icon()},
      {{virus, 6}, zu_pictures::threats_icon()},      {{virus, 7}, zu_pictures::threats_icon()},
      {{virus, 8}, zu_pictures::threats_icon()},      {{unknown, 0}, zu_pictures::clean_icon()},
      {{ok, 0}, zu_pictures::clean_icon()},           {{action, 1}, zu_pictures::clean_icon()},
      {{42, 0}, zu_pictures::clean_icon()},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(std::to_string(r.info.type) + "/" + std::to_string(r.info.virus));
    // A null expected icon would let a null result pass the match below, so it is rejected first.
    ASSERT_NE(r.expected, nullptr);
    EXPECT_EQ(zu_pictures::entry_type_icon(r.info), r.expected);
  }
}

TEST(ZuPicturesDeathTest, ThreatWithoutVirusTypeStops) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#endif
  // Type 6 (virus) with virus value 0 must end the process through an assertion, which exists only
  // in builds without NDEBUG.
  EXPECT_DEATH(zu_pictures::entry_type_icon(entry_info{6, 0}), "unknown entry type!");
}

}  // namespace
