#include "common/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// The number of a closed descriptor goes to the next one opened, so a holder that
// closed a number a second time would close whatever took it meanwhile. Each row ends
// the life of the holder it started with after a stranger took the freed number.
TEST(UniqueFd, ClosesEachDescriptorOnceWhateverHandsItOn) {
  struct row {
    const char* name;
    // Acts on the first holder and gives the descriptor it was handed on to, if any.
    int (*act)(zu::unique_fd& first);
  } const rows[] = {
      {"MoveConstruction",
       [](zu::unique_fd& first) {
         zu::unique_fd second(std::move(first));
         EXPECT_EQ(-1, first.get());
         return second.get();  // closed here, with the second holder
       }},
      {"MoveAssignmentOverAnother",
       [](zu::unique_fd& first) {
         int const other = open_null();
         zu::unique_fd second(other);
         second = std::move(first);
         EXPECT_FALSE(is_open(other)) << "the descriptor replaced by the assignment stays open";
         EXPECT_EQ(-1, first.get());
         return second.get();
       }},
      {"SelfMoveAssignment",
       [](zu::unique_fd& first) {
         zu::unique_fd& same = first;
         first = std::move(same);
         EXPECT_TRUE(is_open(first.get()));
         int const fd = first.get();
         first.reset();
         return fd;
       }},
      {"ResetToTheHeldDescriptor",
       [](zu::unique_fd& first) {
         int const fd = first.get();
         EXPECT_EQ(0, first.reset(fd));
         EXPECT_TRUE(is_open(fd));
         first.reset();
         return fd;
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    int const fd = open_null();
    ASSERT_GE(fd, 0);
    int stranger = -1;
    {
      zu::unique_fd first(fd);
      EXPECT_EQ(fd, r.act(first));
      EXPECT_FALSE(is_open(fd)) << "the descriptor outlived its last holder";
      stranger = open_null();
    }
    EXPECT_TRUE(is_open(stranger)) << "a holder closed a number it no longer owned";
    ::close(stranger);
  }
}

TEST(UniqueFd, ReleaseGivesTheDescriptorUpOpen) {
  int const fd = open_null();
  ASSERT_GE(fd, 0);
  {
    zu::unique_fd holder(fd);
    EXPECT_EQ(fd, holder.release());
    EXPECT_FALSE(holder);
  }
  EXPECT_TRUE(is_open(fd));
  ::close(fd);
}

// Callers read a late write error of a file from reset's result.
TEST(UniqueFd, ResetClosesTheOldDescriptorAndGivesClosesResult) {
  int const old_fd = open_null();
  int const new_fd = open_null();
  ASSERT_GE(old_fd, 0);
  ASSERT_GE(new_fd, 0);
  zu::unique_fd holder(old_fd);
  EXPECT_EQ(0, holder.reset(new_fd));
  EXPECT_FALSE(is_open(old_fd));
  EXPECT_EQ(new_fd, holder.get());
  // Closed behind the holder's back, the descriptor fails to close again: that failure
  // is what reset passes on.
  ::close(new_fd);
  errno = 0;
  EXPECT_EQ(-1, holder.reset());
  EXPECT_EQ(EBADF, errno);
  EXPECT_EQ(0, holder.reset()) << "an empty holder has nothing to close";
}

}  // namespace
