#include "common/semaphore.h"

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace dazuko {

namespace {

// The caller defines semun (see semctl(2)).
union semun_t {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

[[noreturn]] void throw_errno(const char* prefix) {
  throw std::logic_error(std::string(prefix) + std::strerror(errno));
}

bool change(int set_id, short delta) {
  struct sembuf op = {};
  op.sem_num = 0;
  op.sem_op = delta;
  op.sem_flg = SEM_UNDO;  // the kernel gives a hold back when its process dies
  return semop(set_id, &op, 1) == 0;
}

}  // namespace

semaphore_t::semaphore_t(int key, int flags) : key_(key), flags_(flags) {
  int const id = semget(key_, 1, flags_);
  if (id < 0) throw_errno("semget:");
  set_id_ = id;
  unsigned short values[1] = {1};
  semun_t arg;
  arg.array = values;
  semctl(set_id_, 0, SETALL, arg);
}

semaphore_t::~semaphore_t() {
  semctl(set_id_, 0, IPC_RMID);
  try {
    unlock();
  } catch (const std::exception&) {
    // The set is gone, so the release fails; that is expected.
  }
}

void semaphore_t::lock() {
  if (held_) return;
  if (!change(set_id_, -1)) throw_errno("lock:semop:");
  held_ = true;
}

void semaphore_t::unlock() {
  if (!held_) return;
  if (!change(set_id_, 1)) throw_errno("unlock:semop:");
  held_ = false;
}

}  // namespace dazuko
