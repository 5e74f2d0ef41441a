#include "zulan/dl_loader.h"

namespace zu {

namespace {

std::string last_error(const char* fallback) {
  const char* text = dlerror();
  return text != nullptr ? text : fallback;
}

}  // namespace

dl_loader_t::dl_loader_t(const char* library) : handle_(dlopen(library, RTLD_LAZY)) {
  if (handle_ == nullptr) throw std::logic_error(last_error("dlopen failed"));
}

dl_loader_t::~dl_loader_t() { dlclose(handle_); }

void* dl_loader_t::symbol(const char* name) {
  dlerror();  // a symbol may legally be null; only the error state tells a failure
  void* address = dlsym(handle_, name);
  if (address == nullptr) throw std::logic_error(last_error((std::string("no symbol ") + name).c_str()));
  return address;
}

}  // namespace zu
