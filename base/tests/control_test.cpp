#include "base/RvControl.h"

#include "base/RvException.h"
#include "base/detail/ipc_log.h"
#include "log/LogClass.h"

#include <boost/thread/thread.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using ravlo::base::RvControl;
using ravlo::base::RvThreadCanceled;

namespace {

int pipe_bytes(RvControl const& control) {
  int bytes = -1;
  ioctl(control.ReadHandle(), FIONREAD, &bytes);
  return bytes;
}

bool readable(RvControl const& control, int millis = 0) {
  pollfd p{control.ReadHandle(), POLLIN, 0};
  return poll(&p, 1, millis) == 1 && (p.revents & POLLIN) != 0;
}

void expect_empty(RvControl& control) {
  EXPECT_FALSE(readable(control));
  EXPECT_EQ(pipe_bytes(control), 0);
  try {
    control.GetCtl();
    ADD_FAILURE() << "GetCtl on an empty queue returned";
  } catch (RvThreadCanceled const& e) {
    EXPECT_STREQ(e.what(), "RvPersistentPoolManager::Maintain terminate by emty queue: thread has been canceled");
  }
}

TEST(RvControl, RepeatedNewestCommandIsQueuedOnce) {
  struct row {
    char const* name;
    std::vector<unsigned int> sent;
    std::vector<unsigned int> queued;
  };
  row const rows[] = {
      {"the same command twice in a row", {0x101, 0x101}, {0x101}},
      {"an equal command further back still queues", {0x101, 0x102, 0x101}, {0x101, 0x102, 0x101}},
      {"distinct commands keep their order", {0x10A, 0x10B, 0x102}, {0x10A, 0x10B, 0x102}},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.name);
    RvControl control("pool");
    for (unsigned int command : r.sent) EXPECT_TRUE(control.SetCtl(command));
    EXPECT_EQ(pipe_bytes(control), static_cast<int>(r.queued.size()));
    for (unsigned int expected : r.queued) {
      EXPECT_TRUE(readable(control));
      EXPECT_EQ(control.GetCtl(), expected);
    }
    expect_empty(control);
  }
}

TEST(RvControl, ClearEmptiesQueueAndPipe) {
  RvControl control("pool");
  control.SetCtl(0x101);
  control.SetCtl(0x102);
  control.SetCtl(0x10A);
  ASSERT_EQ(pipe_bytes(control), 3);
  control.Clear();
  expect_empty(control);
  control.Clear();  // an empty queue is not an error for Clear
  control.SetCtl(0x102);
  EXPECT_EQ(control.GetCtl(), 0x102u);
}

// Keeps the library logger quiet while a test floods it with debug records.
class quiet_log_t {
public:
  quiet_log_t() { GetIpcLog()->SetSyslogLevel(log4cxx::Level::OFF); }
  ~quiet_log_t() { GetIpcLog()->SetSyslogLevel(log4cxx::Level::DEBUG); }
};

// Queues `count` commands alternating between two codes, so none is skipped as a repeat.
void flood(RvControl& control, int count) {
  for (int i = 0; i < count; ++i) control.SetCtl(i % 2 == 0 ? 0x10A : 0x10B);
}

// More pending commands than the pipe holds bytes: a sender blocking on the full pipe while it
// holds the queue's lock would keep the worker from draining it.
TEST(RvControl, FullPipeDoesNotBlockTheSender) {
  quiet_log_t quiet;
  RvControl control("pool");
  int const capacity = fcntl(control.ReadHandle(), F_SETPIPE_SZ, 4096);
  ASSERT_GE(capacity, 4096);
  int const count = capacity + 1000;

  boost::thread sender([&] { flood(control, count); });
  if (!sender.try_join_for(boost::chrono::seconds(10))) {
    ADD_FAILURE() << "the sender blocked on the full pipe";
    std::abort();
  }
  EXPECT_EQ(pipe_bytes(control), capacity);
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(readable(control)) << "pending commands but nothing to read, at " << i;
    ASSERT_EQ(control.GetCtl(), i % 2 == 0 ? 0x10Au : 0x10Bu) << "at " << i;
  }
  expect_empty(control);

  // Clear also settles a queue that outgrew the pipe.
  flood(control, count);
  control.Clear();
  expect_empty(control);
}

TEST(RvControl, WorkerWaitingOnTheReadEndTakesAFloodInOrder) {
  quiet_log_t quiet;
  RvControl control("pool");
  int const capacity = fcntl(control.ReadHandle(), F_SETPIPE_SZ, 4096);
  ASSERT_GE(capacity, 4096);
  int const count = 4 * capacity;

  std::vector<unsigned int> got;
  boost::thread worker([&] {
    while (static_cast<int>(got.size()) < count && readable(control, 10000)) got.push_back(control.GetCtl());
  });
  boost::thread sender([&] { flood(control, count); });
  bool const done = sender.try_join_for(boost::chrono::seconds(20)) && worker.try_join_for(boost::chrono::seconds(20));
  if (!done) {
    ADD_FAILURE() << "sender or worker stuck";
    std::abort();
  }
  // Alternating codes are never folded into the newest queued one: all arrive, in order.
  ASSERT_EQ(static_cast<int>(got.size()), count);
  for (std::size_t i = 1; i < got.size(); ++i) ASSERT_NE(got[i], got[i - 1]) << "at " << i;
  expect_empty(control);
}

}  // namespace
