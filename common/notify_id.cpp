/*
 * Maps each notify kind to its English description and tells which kinds take the information
 * look. number_of_the_sounds, and any value outside the enum, get an empty description.
 */
#include "common/notify_id.h"

namespace zu {
namespace notify {

const char* description(notify_id kind) {
  switch (kind) {
    case important_message: return "Important message";
    case scanning_finished: return "Scanning finished";
    case threats_detected: return "Threats detected";
    case check_failed: return "Failed to check file";
    case update_required: return "Update required";
    case program_launched: return "Program launched";
    case errors: return "Errors";
    case info: return "Info";
    case number_of_the_sounds: break;
  }
  return "";
}

// Only these three kinds are information; important_message, threats_detected, errors and the rest
// take the warning look.
bool is_information(notify_id kind) { return kind == scanning_finished || kind == program_launched || kind == info; }

}  // namespace notify
}  // namespace zu
