#pragma once
#include <atomic>
#include <mutex>

namespace ravlo {
namespace patterns {

namespace detail {
// One lock for the creation of every singleton of the process; recursive so that a singleton's
// constructor may use another singleton.
std::recursive_mutex& SingletonCreationLock();
}  // namespace detail

// One object of T per process, made on first use and never freed. m_instance has default
// visibility, so the dynamic linker binds the libraries and the program to one copy of it.
template <class T>
class RvSingleton {
public:
  static T* instance() {
    T* object = m_instance.load(std::memory_order_acquire);
    if (object) return object;
    std::lock_guard<std::recursive_mutex> lock(detail::SingletonCreationLock());
    object = m_instance.load(std::memory_order_relaxed);
    if (!object) {
      object = new T;
      m_instance.store(object, std::memory_order_release);
    }
    return object;
  }

  static std::atomic<T*> m_instance;
};

template <class T>
std::atomic<T*> RvSingleton<T>::m_instance(nullptr);

}  // namespace patterns
}  // namespace ravlo
