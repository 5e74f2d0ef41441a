/*
 * Tests storable_map_t and the restored_t template it relies on, each in a fresh temporary
 * directory. The map tests cover a first run that yields the defaults, the file and folder
 * permissions store gives, reading an archive of the older library, and recovery from files that
 * are not archives. The restored_t tests bind a journal_t and check the rules between load, save
 * and append: nothing is written before load, a save replaces the file, an append adds a record
 * after the object, and a failed save leaves the previous file and no temporary behind.
 */
#include "common/storable_map.h"

#include "common/tests/file_size_limit.h"
#include "ravlo_config.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <fstream>
#include <string>
#include <vector>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "common/restored.h"

namespace {

typedef zu::storable_map_t::data_t data_t;

// Both the starting map for every test and the map expected back whenever a file cannot be read.
const data_t defaults = {{"HQMode", "0"}, {"ConfirmQuit", "1"}};

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path.c_str(), std::ios::binary) << text;
}

// Only the permission bits are kept, so 0600 compares directly; a path that stat cannot reach
// gives 0, which never equals an expected mode.
mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(StorableMap, FirstRunGivesTheDefaultsAndStoreWritesThem) {
  zu_test::temp_dir_t dir;
  const std::string path = dir / ".condition";
  {
    zu::storable_map_t map(path, defaults);
    EXPECT_EQ(map.data(), defaults);
    map.data()["ConfirmQuit"] = "0";
    map.store();
  }
  // The stored file is readable by its owner alone.
  EXPECT_EQ(mode_of(path), 0600u);
  zu::storable_map_t again(path, defaults);
  EXPECT_EQ(again.data(), (data_t{{"HQMode", "0"}, {"ConfirmQuit", "0"}}));
}

TEST(StorableMap, ReadsAnArchiveOfTheOldLibrary) {
  zu_test::temp_dir_t dir;
  const std::string path = dir / ".condition";
  std::ifstream fixture(RAVLO_SOURCE_DIR "/common/tests/data/condition_old_archive");
  // The assertion runs before the copy because read_file yields an empty string for a file it
  // cannot open, and that would quietly turn this test into the "Empty" case.
  ASSERT_TRUE(fixture.good());
  write_file(path, zu_test::read_file(RAVLO_SOURCE_DIR "/common/tests/data/condition_old_archive"));
  zu::storable_map_t map(path, defaults);
  // the file's map replaces the defaults whole: no default is merged in
  EXPECT_EQ(map.data(), (data_t{{"ConfirmQuit", "0"}, {"HQMode", "1"}, {"Other", "a b"}}));
}

TEST(StorableMap, SurvivesGarbageAndStoreReplacesIt) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"Text", "this is not an archive"},
      {"Empty", ""},
      {"BinaryNoise", std::string("\x00\xff\x13\x37\n\x80", 6)},
      {"CutShort", "22 serialization::archive 18 0 0 0 0 2 0 0 0 11 Confi"},
      // lengths far beyond the file must fail before anything is allocated
      {"HugeStringLength", "22 serialization::archive 18 0 0 0 0 1 0 0 0 99999999999 x 1 0"},
      {"HugeCount", "22 serialization::archive 18 0 0 0 0 99999999999 0 0 0 1 a 1 b"},
      {"NegativeLength", "22 serialization::archive 18 0 0 0 0 1 0 0 0 -1 x 1 0"},
      {"FutureVersion", "22 serialization::archive 999 0 0 0 0 0 0"},
  };
  // Each case gets its own directory, so no case reads a file that an earlier case stored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zu_test::temp_dir_t dir;
    const std::string path = dir / ".condition";
    write_file(path, c.text);
    zu::storable_map_t map(path, defaults);
    EXPECT_EQ(map.data(), defaults);
    map.data()["Extra"];  // reading a missing key adds it empty
    // store writes a valid archive over the garbage, which is why the map read again below holds
    // the edit.
    map.store();
    zu::storable_map_t again(path, defaults);
    EXPECT_EQ(again.data(), (data_t{{"HQMode", "0"}, {"ConfirmQuit", "1"}, {"Extra", ""}}));
  }
}

TEST(StorableMap, MakesAMissingFolderPrivate) {
  zu_test::temp_dir_t dir;
  const std::string folder = dir / ".ravlo";
  zu::storable_map_t map(folder + "/.condition", defaults);
  map.store();
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder + "/.condition"), 0600u);
}

// A bound object with a list, for the save/append rules of the template.
struct journal_t {
  std::vector<std::string> rows;
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& rows;
  }
};

std::string archive_of(const journal_t& object) {
  std::ostringstream out;
  {
    // The archive sits in its own block so that it is closed before the text is taken.
    boost::archive::text_oarchive archive(out, 0);
    archive& object;
  }
  return out.str();
}

TEST(Restored, SaveBeforeLoadWritesNothing) {
  zu_test::temp_dir_t dir;
  const std::string path = dir / "state";
  write_file(path, "keep me");
  journal_t object{{"a"}};
  // Nothing has been loaded yet, so neither save nor append may touch the file.
  restored_t<journal_t> bound(&object, path, false);
  bound.save();
  bound.append(std::string("b"));
  EXPECT_EQ(zu_test::read_file(path), "keep me");
}

// If the second save added to the file instead of replacing it, the reader would not get back
// exactly the rows of the object.
TEST(Restored, TwoSavesLeaveOneArchive) {
  zu_test::temp_dir_t dir;
  const std::string path = dir / "state";
  journal_t object{{"a", "b c"}};
  {
    restored_t<journal_t> bound(&object, path, false);
    bound.load();
    bound.save();
    bound.save();
  }
  journal_t read;
  restored_t<journal_t> reader(&read, path, false);
  reader.load();
  EXPECT_EQ(read.rows, object.rows);
}

TEST(Restored, AppendBeforeAnySaveKeepsWhatTheFileHeld) {
  zu_test::temp_dir_t dir;
  const std::string path = dir / "state";
  write_file(path, archive_of(journal_t{{"old"}}));
  journal_t object;
  restored_t<journal_t> bound(&object, path, false);
  bound.load();
  ASSERT_EQ(object.rows, std::vector<std::string>{"old"});
  // the record is already part of the bound object, as the one user keeps it
  object.rows.push_back("new");
  // No save has run, so the file still holds the loaded archive, and the appended record must come
  // after it rather than replace it.
  bound.append(std::string("new"));

  journal_t read;
  restored_t<journal_t> reader(&read, path, false);
  reader.load();
  EXPECT_EQ(read.rows, (std::vector<std::string>{"old", "new"}));
}

TEST(Restored, AppendAfterSaveFollowsTheObjectInOneArchive) {
  zu_test::temp_dir_t dir;
  const std::string path = dir / "state";
  journal_t object{{"a"}};
  restored_t<journal_t> bound(&object, path, false);
  bound.load();
  bound.save();
  bound.append(std::string("tail"));

  std::ifstream in(path.c_str());
  // One archive reads the object and then the record, so the record must have been written into
  // the same archive that save started.
  boost::archive::text_iarchive archive(in, 0);
  journal_t read;
  std::string record;
  archive >> read >> record;
  EXPECT_EQ(read.rows, object.rows);
  EXPECT_EQ(record, "tail");
}

TEST(Restored, SaveThatCannotStartSaysSo) {
  zu_test::temp_dir_t dir;
  // the folder the state file should go into is a file
  write_file(dir / "folder", "not a folder");
  const std::string path = dir / "folder/state";
  journal_t object{{"a"}};
  restored_t<journal_t> bound(&object, path, false);
  bound.load();
  testing::internal::CaptureStderr();
  bound.save();
  const std::string log = testing::internal::GetCapturedStderr();
  // The message gives the path and the system's text for ENOTDIR, the error from treating a plain
  // file as a folder.
  EXPECT_NE(log.find("cannot write " + path + " - " + std::strerror(ENOTDIR)), std::string::npos) << log;
  EXPECT_EQ(zu_test::read_file(dir / "folder"), "not a folder");
}

TEST(Restored, FailedSaveKeepsThePreviousFile) {
  zu_test::temp_dir_t dir;
  const std::string path = dir / "state";
  const std::string before = archive_of(journal_t{{"old"}});
  write_file(path, before);
  journal_t object;
  restored_t<journal_t> bound(&object, path, false);
  bound.load();
  // 1000 rows of 100 characters make about 100000 bytes, far above the 4096-byte limit, so the
  // write has to fail partway.
  object.rows.assign(1000, std::string(100, 'x'));
  {
    zu_test::file_size_limit_t full_disk(4096);
    EXPECT_ANY_THROW(bound.save());
  }
  EXPECT_EQ(zu_test::read_file(path), before);
  // no temporary file is left behind
  EXPECT_EQ(::system(("test $(ls -A '" + dir.path() + "' | wc -l) -eq 1").c_str()), 0);
}

}  // namespace
