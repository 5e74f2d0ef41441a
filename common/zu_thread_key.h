#pragma once

#include <pthread.h>

#include <stdexcept>

namespace zu {

// One value of T per thread on a pthread key of its own. A thread that never stored a
// value reads `default_value`; its cell is allocated at the first store and freed by
// the key's destructor when the thread ends.
template <class T, T default_value>
class thread_key_t {
public:
  thread_key_t() {
    if (pthread_key_create(&key_, &thread_key_t::free_val) != 0) throw std::logic_error("pthread_key_create failed");
  }
  // Frees the calling thread's cell; deleting a key runs no destructor for any thread.
  ~thread_key_t() {
    free_val(pthread_getspecific(key_));
    pthread_key_delete(key_);
  }
  thread_key_t(const thread_key_t&) = delete;
  thread_key_t& operator=(const thread_key_t&) = delete;

  T get() const {
    const T* cell = static_cast<const T*>(pthread_getspecific(key_));
    return cell != nullptr ? *cell : default_value;
  }

  void set(const T& value) {
    T* cell = static_cast<T*>(pthread_getspecific(key_));
    if (cell != nullptr) {
      *cell = value;
      return;
    }
    cell = new T(value);
    if (pthread_setspecific(key_, cell) != 0) {
      delete cell;
      throw std::logic_error("pthread_setspecific failed");
    }
  }

  static void free_val(void* cell) { delete static_cast<T*>(cell); }

private:
  pthread_key_t key_;
};

}  // namespace zu
