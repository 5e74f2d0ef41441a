/*
 * Checks how zu::zu_error_t builds its message for each constructor and that it is caught as
 * std::logic_error. It also checks that zu_utils::check_ptr passes a non-null pointer through and
 * reports a null one as a plain std::logic_error naming the file, line and expression.
 */
#include "common/zu_check_ptr.h"
#include "common/zu_error.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct error_case {
  const char* name;
  const char* where;
  const char* what;
  int error_number;  // -1: the two-argument form
  std::string message;
};

TEST(ZuError, MessageAndStrFollowTheConstructorUsed) {
  error_case const cases[] = {
      // where and what are glued without a separator in the two-argument form
      {"TwoArgs", "ctx:", "text", -1, "ctx:text"},
      {"TwoArgsEmptyWhere", "", "text", -1, "text"},
      // errno 0 adds no " - "
      {"ErrnoZero", "ctx", "text", 0, "text"},
      // with an errno the context is stored but not shown
      {"ErrnoTwo", "ctx", "text", 2, std::string("text - ") + std::strerror(2)},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    zu::zu_error_t const e =
        c.error_number < 0 ? zu::zu_error_t(c.where, c.what) : zu::zu_error_t(c.where, c.what, c.error_number);
    EXPECT_EQ(e.what(), c.message);
    EXPECT_EQ(e.str(), c.what);
  }
}

TEST(ZuError, IsCaughtAsLogicError) {
  try {
    throw zu::zu_error_t("", "boom", 13);
  } catch (std::logic_error const& e) {
    EXPECT_EQ(std::string(e.what()), std::string("boom - ") + std::strerror(13));
  }
}

TEST(CheckPtr, ReturnsANonNullPointerUnchanged) {
  int value = 5;
  EXPECT_EQ(zu_utils::check_ptr(&value, 1, "f.cpp", "p"), &value);
}

TEST(CheckPtr, NullNamesFileLineAndExpression) {
  const char* p = nullptr;
  try {
    zu_utils::check_ptr(p, 12, "src/a.cpp", "p");
    FAIL() << "no exception";
  } catch (zu::zu_error_t const&) {
    FAIL() << "must be a plain logic_error";
  } catch (std::logic_error const& e) {
    EXPECT_STREQ(e.what(), "src/a.cpp:12: error: 'p' is null");
  }
}

}  // namespace
