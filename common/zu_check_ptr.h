#pragma once

#include <stdexcept>
#include <string>

namespace zu_utils {

// Turns a null pointer into a std::logic_error naming the call site and the checked
// expression, in the compiler's "file:line: error:" shape so editors can jump to it.
template <class T>
T* check_ptr(T* pointer, int line, const char* file, const char* expression) {
  if (pointer != nullptr) return pointer;
  throw std::logic_error(std::string(file) + ":" + std::to_string(line) + ": error: '" + expression + "' is null");
}

}  // namespace zu_utils
