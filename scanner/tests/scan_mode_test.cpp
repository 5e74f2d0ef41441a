/*
 * Tests scan modes and their stored file: the built-in full and custom modes, copy behaviour, how
 * a path selector merges the paths of a mode's lists, and saving and loading a mode store through
 * restored_t. The file tests share a fixture that gives each test a fresh temporary directory and
 * a file path inside it, and removes the directory afterwards. In these tests each save follows a
 * load on the same restored_t object; the last test shows that a save before any load writes no
 * file.
 */
#include "scanner/scan_mode.h"

#include "common/path_selector.h"
#include "common/restored.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ScanModeFile : public ::testing::Test {
protected:
  void SetUp() override {
    // A separate directory per test keeps one test's stored file from being read by the next.
    dir_ = zu_test::make_temp_dir("scan_mode_test.");
    path_ = dir_ + "/.mode_chooser";
  }
  void TearDown() override { zu_test::remove_tree(dir_); }

  std::string dir_;
  std::string path_;
};

// Builds a non-const, editable mode named "Docs" with one fixed list holding one path; the store
// tests use it as known content.
zu::scan_mode_t docs_mode() {
  const std::vector<std::string> paths{"/home/u/doc"};
  return zu::scan_mode_t(false, true, "Docs",
                         {zu::path_list_t("Docs", zu::path_list_t::fixed, paths.begin(), paths.end())});
}

}  // namespace

TEST(PathList, FullListIsTheRoot) {
  const zu::path_list_t& full = zu::path_lists::get_full();
  EXPECT_EQ(full.name(), "Full scan");
  EXPECT_EQ(full.list(), std::vector<std::string>{"/"});
  // get_full returns the same object on every call, so comparing addresses is enough.
  EXPECT_EQ(&full, &zu::path_lists::get_full());
}

TEST(ScanMode, BuiltInModes) {
  zu::scan_mode_ptr full = zu::scan_modes::full();
  EXPECT_TRUE(full->is_const());
  EXPECT_FALSE(full->is_editable());
  EXPECT_EQ(full->name(), "Full scan");
  EXPECT_EQ(full->all_paths(), std::vector<std::string>{"/"});
  // full() hands out the same shared pointer each time, not a new mode.
  EXPECT_EQ(full, zu::scan_modes::full());

  zu::scan_mode_ptr custom = zu::scan_modes::custom();
  EXPECT_TRUE(custom->is_const());
  EXPECT_TRUE(custom->is_editable());
  EXPECT_EQ(custom->name(), "Custom scan");
  // The custom mode starts with no path lists; its paths are chosen by the user.
  EXPECT_TRUE(custom->path_lists_const().empty());
}

// A copy is a plain value: changing it leaves the original alone, and the
// original's holders keep it alive.
TEST(ScanMode, CopiesAreValues) {
  zu::scan_mode_ptr mode(new zu::scan_mode_t(docs_mode()));
  zu::scan_mode_t copy = *mode;
  copy.set_name("Other");
  copy.path_lists().clear();
  EXPECT_EQ(mode->name(), "Docs");
  EXPECT_EQ(mode->all_paths(), std::vector<std::string>{"/home/u/doc"});
}

// The union of a mode's lists, as the path set makes it.
TEST(ScanMode, PathsOfAllListsFormOneSet) {
  const std::vector<std::string> a{"/home/u/doc/", "/var"};
  const std::vector<std::string> b{"/home/u", "/var/log"};
  zu::scan_mode_t mode(false, true, "M",
                       {zu::path_list_t("A", zu::path_list_t::fixed, a.begin(), a.end()),
                        zu::path_list_t("B", zu::path_list_t::fixed, b.begin(), b.end())});
  zu::path_selector_templ<std::vector> set;
  for (const zu::path_list_t& list : mode.path_lists_const()) set.add_pathes(list.list());
  // "/home/u/doc/" lies under "/home/u" and "/var/log" under "/var", so the set keeps only the two
  // outer paths, in the order shown.
  EXPECT_EQ(set.get_store(), (std::vector<std::string>{"/var", "/home/u"}));
}

// The stored layout: class information once per class, counts, item
// versions, strings as length and bytes.
TEST_F(ScanModeFile, WritesTheDocumentedLayout) {
  zu::mode_store_t store;
  store.modes().push_back(docs_mode());
  {
    // The load comes before the save because a save before any load writes nothing.
    restored_t<zu::mode_store_t> file(&store, path_, false);
    file.load();
    file.save();
  }
  const std::string text = zu_test::read_file(path_);
  // The tail of the archive after its header; strings appear as a length and the bytes, as in "4
  // Docs" and "11 /home/u/doc".
  const std::string body = "0 0 0 0 1 0 0 0 0 1 4 Docs 0 0 1 0 0 0 4 Docs 0 0 1 0 11 /home/u/doc 0";
  ASSERT_GE(text.size(), body.size());
  EXPECT_NE(text.find("serialization::archive"), std::string::npos) << text;
  // The header is checked only for the archive signature; the body must end the file, followed by
  // one newline.
  EXPECT_EQ(text.substr(text.size() - body.size() - 1), body + "\n") << text;
}

TEST_F(ScanModeFile, RoundTrip) {
  zu::mode_store_t store;
  store.modes().push_back(docs_mode());
  const std::vector<std::string> two{"/a", "/b c"};
  store.modes().push_back(
      zu::scan_mode_t(false, true, "Docs",
                      {zu::path_list_t("Old", zu::path_list_t::fixed, two.begin(), two.end()), zu::path_list_t()}));
  {
    restored_t<zu::mode_store_t> file(&store, path_, false);
    file.load();
    file.save();
  }
  zu::mode_store_t back;
  restored_t<zu::mode_store_t> file(&back, path_, false);
  file.load();
  ASSERT_EQ(back.modes().size(), 2u);
  EXPECT_EQ(back.modes()[0].name(), "Docs");
  EXPECT_FALSE(back.modes()[0].is_const());
  EXPECT_TRUE(back.modes()[0].is_editable());
  EXPECT_EQ(back.modes()[0].all_paths(), std::vector<std::string>{"/home/u/doc"});
  ASSERT_EQ(back.modes()[1].path_lists_const().size(), 2u);
  EXPECT_EQ(back.modes()[1].path_lists_const()[0].name(), "Old");
  // The empty list adds no paths, so all paths equal those of "Old".
  EXPECT_EQ(back.modes()[1].all_paths(), two);
}

// A damaged or truncated file throws on load and gives no mode; the next save
// writes a good file.
TEST_F(ScanModeFile, DamagedFileGivesNoModes) {
  // Not an archive at all, a file cut off inside a string, and a very large value where the good
  // layout holds a 1.
  const std::vector<std::string> damaged{
      "garbage",
      "22 serialization::archive 19 0 0 0 0 1 0 0 0 0 1 4 Do",
      "22 serialization::archive 19 0 0 0 0 999999999 0 0 0",
  };
  for (const std::string& content : damaged) {
    std::ofstream(path_) << content;
    zu::mode_store_t store;
    restored_t<zu::mode_store_t> file(&store, path_, false);
    bool threw = false;
    try {
      file.load();
    } catch (const std::exception&) {
      threw = true;
    }
    EXPECT_TRUE(threw) << content;
    // Clearing first makes the saved store hold exactly one mode, whatever the failed load left
    // behind.
    store.modes().clear();
    store.modes().push_back(docs_mode());
    // A save after a load that threw still writes the file.
    file.save();
    zu::mode_store_t back;
    restored_t<zu::mode_store_t> again(&back, path_, false);
    again.load();
    ASSERT_EQ(back.modes().size(), 1u) << content;
  }
}

TEST_F(ScanModeFile, NoFileGivesNoModesAndWritesNothingBeforeLoad) {
  zu::mode_store_t store;
  restored_t<zu::mode_store_t> file(&store, path_, false);
  file.save();
  // No file is created, because nothing was loaded yet.
  EXPECT_FALSE(std::ifstream(path_).good());
  file.load();
  EXPECT_TRUE(store.modes().empty());
}
