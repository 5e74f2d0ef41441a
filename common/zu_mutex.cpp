#include "common/zu_mutex.h"

namespace zu {

int mutex_wrapper_t::lock() {
  if (held_.get()) throw mutex_trylock_except_t("trylock exception");
  int const result = pthread_mutex_lock(&mutex_);
  held_.set(result == 0);
  return result;
}

int mutex_wrapper_t::unlock() {
  int const result = pthread_mutex_unlock(&mutex_);
  // A failed unlock leaves the flag set: the mutex is still ours as far as we know.
  held_.set(result != 0);
  return result;
}

mutex_block_t::mutex_block_t(mutex_wrapper_t& wrapper, const char* name, const char* file, int line)
    : wrapper_(wrapper), name_(name), file_(file), line_(line) {
  wrapper_.lock();
}

mutex_block_t::~mutex_block_t() { wrapper_.unlock(); }

}  // namespace zu
