#pragma once

namespace ravlo {
namespace file {

// Bytes from the descriptor's current position to the end of the file, or -1 on failure
// (also for a descriptor that cannot seek). The position is restored.
int file_size_from_current_pos(int fd);

}  // namespace file
}  // namespace ravlo
