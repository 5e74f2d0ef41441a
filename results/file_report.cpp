/*
 * Reads one file result from a whole text archive through the bounded reader; its exceptions reach
 * the caller.
 */
#include "results/file_report.h"

#include "common/zu_bounded_iarchive.h"
#include "results/file_result.h"

#include <sstream>

namespace zu {

file_result_t read_file_report(const std::string& archive) {
  std::istringstream in(archive);
  bounded_text_iarchive_t reader(in, 0);
  file_result_t result;
  reader >> result;
  return result;
}

}  // namespace zu
