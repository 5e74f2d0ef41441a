/*
 * Two results are equal only when all thirteen serialized fields match, so a record written and
 * read back can be checked against the original.
 */
#include "results/file_result.h"

namespace zu {

bool operator==(const file_result_t& a, const file_result_t& b) {
  return a.path == b.path && a.size == b.size && a.event_src == b.event_src && a.report == b.report &&
         a.virus_type == b.virus_type && a.infected == b.infected && a.time == b.time &&
         a.opaque_flag == b.opaque_flag && a.action == b.action && a.error == b.error &&
         a.opaque_text == b.opaque_text && a.program == b.program && a.time2 == b.time2;
}

}  // namespace zu
