#pragma once

#include "common/zu_thread_key.h"

#include <pthread.h>

#include <stdexcept>
#include <string>

namespace zu {

// Thrown when a thread takes a named mutex it already holds: refusing beats deadlocking.
class mutex_trylock_except_t : public std::logic_error {
public:
  explicit mutex_trylock_except_t(const std::string& text) : std::logic_error(text) {}
};

// A process-wide, non-recursive pthread mutex with a per-thread "held" flag. The mutex
// itself lives beside the wrapper (a static with PTHREAD_MUTEX_INITIALIZER) in the unit
// that owns it.
class mutex_wrapper_t {
public:
  explicit mutex_wrapper_t(pthread_mutex_t& mutex) : mutex_(mutex) {}
  mutex_wrapper_t(const mutex_wrapper_t&) = delete;
  mutex_wrapper_t& operator=(const mutex_wrapper_t&) = delete;

  // Throws mutex_trylock_except_t when the calling thread already holds the mutex.
  int lock();
  int unlock();
  bool is_locked() const { return held_.get(); }

private:
  pthread_mutex_t& mutex_;
  thread_key_t<bool, false> held_;
};

// Scoped lock of a named mutex; name, file and line are kept for a debugger's eyes.
class mutex_block_t {
public:
  mutex_block_t(mutex_wrapper_t& wrapper, const char* name, const char* file, int line);
  ~mutex_block_t();
  mutex_block_t(const mutex_block_t&) = delete;
  mutex_block_t& operator=(const mutex_block_t&) = delete;

  const char* name() const { return name_; }
  const char* file() const { return file_; }
  int line() const { return line_; }

private:
  mutex_wrapper_t& wrapper_;
  const char* name_;
  const char* file_;
  int line_;
};

}  // namespace zu
