#pragma once

#include <string>

namespace zu {
namespace detail {

// The chooser the settings peers name, or the panel's modal one.
std::string choose_path(const std::string& initial, int kind);

}  // namespace detail
}  // namespace zu
