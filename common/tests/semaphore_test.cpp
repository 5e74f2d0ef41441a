#include "common/semaphore.h"

#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

int value_of(int set_id) { return semctl(set_id, 0, GETVAL); }

bool set_exists(int set_id) {
  struct semid_ds info;
  return semctl(set_id, 0, IPC_STAT, &info) == 0;
}

// A key of our own for the tests that need a shared set, removed again at the end.
int test_key() { return 0x7a750000 | (getpid() & 0xffff); }

}  // namespace

TEST(Semaphore, StartsFreeAndNotHeld) {
  dazuko::semaphore_t semaphore(IPC_PRIVATE, 0600);
  EXPECT_EQ(value_of(semaphore.set_id()), 1);
  EXPECT_FALSE(semaphore.held());
}

TEST(Semaphore, SecondLockAndSecondUnlockChangeNothing) {
  dazuko::semaphore_t semaphore(IPC_PRIVATE, 0600);
  semaphore.lock();
  semaphore.lock();  // would wait for ever if it took the set again
  EXPECT_EQ(value_of(semaphore.set_id()), 0);
  semaphore.unlock();
  semaphore.unlock();
  EXPECT_EQ(value_of(semaphore.set_id()), 1);
}

TEST(Semaphore, ConstructionResetsAnExistingSetToFree) {
  dazuko::semaphore_t first(test_key(), IPC_CREAT | 0600);
  first.lock();
  ASSERT_EQ(value_of(first.set_id()), 0);
  dazuko::semaphore_t second(test_key(), IPC_CREAT | 0600);
  EXPECT_EQ(second.set_id(), first.set_id());
  EXPECT_EQ(value_of(first.set_id()), 1);
}

TEST(Semaphore, DestroyingAHeldSemaphoreRemovesTheSet) {
  int set_id;
  {
    dazuko::semaphore_t semaphore(IPC_PRIVATE, 0600);
    semaphore.lock();
    set_id = semaphore.set_id();
    ASSERT_TRUE(set_exists(set_id));
  }  // the release after the removal fails, and must not escape the destructor
  EXPECT_FALSE(set_exists(set_id));
}

TEST(Semaphore, PrivateKeyNeverSharesASet) {
  dazuko::semaphore_t first(IPC_PRIVATE, 0600);
  dazuko::semaphore_t second(IPC_PRIVATE, 0600);
  EXPECT_NE(first.set_id(), second.set_id());
}

TEST(Semaphore, FailedCreationThrowsWithTheSystemText) {
  // IPC_EXCL on a set that exists.
  dazuko::semaphore_t existing(test_key(), IPC_CREAT | 0600);
  try {
    dazuko::semaphore_t duplicate(test_key(), IPC_CREAT | IPC_EXCL | 0600);
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), std::string("semget:") + std::strerror(EEXIST));
  }
}

TEST(Semaphore, ForkedChildWaitsUntilTheParentRemovesTheSet) {
  auto semaphore = std::make_unique<dazuko::semaphore_t>(IPC_PRIVATE, 0600);
  semaphore->lock();
  int const set_id = semaphore->set_id();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);

  pid_t const child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's copy counts as held: lock() must not wait.
    semaphore->lock();
    char const byte = 'r';
    if (write(ready[1], &byte, 1) != 1) _exit(10);
    // Waiting at the set itself holds the child until the parent lets go.
    struct sembuf op = {0, -1, 0};
    int const result = semop(set_id, &op, 1);
    _exit(result != 0 && (errno == EIDRM || errno == EINVAL) ? 0 : 11);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);

  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the child went past a held semaphore";
  semaphore.reset();
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
