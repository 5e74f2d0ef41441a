#pragma once

#include <string>

namespace zu {

class file_result_t;

// One file result from a complete text archive (header, class preamble, record) as the
// file monitor sends it. Lengths beyond the text are refused before anything is
// allocated; a missing header or a damaged record throws.
file_result_t read_file_report(const std::string& archive);

}  // namespace zu
