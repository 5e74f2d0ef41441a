#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace zu {

// One library opened at run time and closed when the loader goes. The panel links
// neither GStreamer nor the newer GTK entry points it may use, so it binds them by name.
class dl_loader_t {
public:
  // A null path opens the program's own global scope (the libraries already loaded).
  // Throws std::logic_error with the loader's text when the library cannot be opened.
  explicit dl_loader_t(const char* library);
  ~dl_loader_t();
  dl_loader_t(const dl_loader_t&) = delete;
  dl_loader_t& operator=(const dl_loader_t&) = delete;

  // Stores the address of `name` through `function`; a missing symbol throws
  // std::logic_error with the loader's text.
  template <class F>
  void bind(F* function, const char* name) {
    *function = reinterpret_cast<F>(symbol(name));
  }

private:
  void* symbol(const char* name);

  void* handle_;
};

}  // namespace zu
