/*
 * Builds the panel's exception messages, appending the system's text for an error number; error
 * number 0 gives the bare text and drops the context as well.
 */
#include "common/zu_error.h"

#include <cstring>

namespace zu {
namespace {

std::string with_errno_text(const std::string& what, int error_number) {
  if (error_number == 0) return what;
  return what + " - " + std::strerror(error_number);
}

}  // namespace

zu_error_t::zu_error_t(const std::string& where, const std::string& what)
    : std::logic_error(where + what), where_(where), what_(what) {}

zu_error_t::zu_error_t(const std::string& where, const std::string& what, int error_number)
    : std::logic_error(with_errno_text(what, error_number)), where_(where), what_(what), error_number_(error_number) {}

zu_error_t::~zu_error_t() noexcept = default;

}  // namespace zu
