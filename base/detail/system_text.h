#pragma once
#include <string>

namespace ravlo {
namespace base {
namespace detail {

// The system's text for an error number (thread-safe, unlike strerror).
std::string system_text(int error);

}  // namespace detail
}  // namespace base
}  // namespace ravlo
