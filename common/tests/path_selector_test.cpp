#include "common/path_selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef zu::path_selector_templ<std::vector> selector_t;
typedef std::vector<std::string> paths_t;

struct add_case {
  const char* name;
  paths_t added;
  paths_t stored;
};

TEST(PathSelector, KeepsAMinimalSetInOrderOfAddition) {
  const add_case cases[] = {
      {"ParentAfterChild", {"/home/user/", "/home"}, {"/home"}},
      {"ChildAfterParent", {"/home", "/home/user"}, {"/home"}},
      // a common prefix without a slash is no parent
      {"SiblingWithPrefix", {"/home", "/home/user", "/homework"}, {"/home", "/homework"}},
      {"RootCoversAll", {"/a", "/b", "/", "/c", "xy"}, {"/"}},
      {"BlanksTrimmed", {"  /tmp  "}, {"/tmp"}},
      {"EmptyAndBlankIgnored", {"", " \t "}, {}},
      {"Twice", {"/tmp", "/tmp"}, {"/tmp"}},
      // text only: a doubled slash is another path, a dot component lies below
      {"DoubleSlashIsOther", {"/tmp", "//tmp", "/tmp/."}, {"/tmp", "//tmp"}},
      {"TrailingSlashes", {"/usr/lib//"}, {"/usr/lib"}},
      {"OnlySlashes", {"///"}, {"/"}},
      // a path that replaces its children goes to the end
      {"ReplacerGoesLast", {"/a/x", "/b", "/a/y", "/a"}, {"/b", "/a"}},
  };
  for (const add_case& c : cases) {
    SCOPED_TRACE(c.name);
    selector_t set;
    for (const std::string& path : c.added) set.add_path(path);
    EXPECT_EQ(set.get_store(), c.stored);
  }
}

TEST(PathSelector, AnswersParentAndCoverQuestions) {
  selector_t below;
  below.add_path("/home/user");
  selector_t at;
  at.add_path("/home");
  EXPECT_TRUE(below.is_parent_path("/home"));
  EXPECT_FALSE(at.is_parent_path("/home"));
  EXPECT_TRUE(below.already_contain("/home/user"));
  EXPECT_TRUE(at.already_contain("/home/user"));
  EXPECT_FALSE(at.already_contain("/homework"));
  // "/" covers every longer text, relative ones too, but nothing of length one
  EXPECT_TRUE(selector_t::parent_child("/", "xy"));
  EXPECT_FALSE(selector_t::parent_child("/", "x"));
  EXPECT_FALSE(selector_t::parent_child("/", "/"));
  EXPECT_FALSE(selector_t::parent_child("", "/a"));
}

TEST(PathSelector, AddsContainersSkippingEmptyItems) {
  selector_t set;
  set.add_pathes(paths_t{"/a/b", "", "/a", "/c"}).add_path("/c/d");
  EXPECT_EQ(set.get_store(), (paths_t{"/a", "/c"}));
  set.clear();
  EXPECT_TRUE(set.get_store().empty());
}

}  // namespace
