#include "base/RvFile.h"

#include <unistd.h>

#include <climits>

namespace ravlo {
namespace file {

int file_size_from_current_pos(int fd) {
  if (fd == -1) return -1;
  off_t const current = lseek(fd, 0, SEEK_CUR);
  if (current == -1) return -1;
  off_t const end = lseek(fd, 0, SEEK_END);
  if (end == -1) return -1;
  if (lseek(fd, current, SEEK_SET) == -1) return -1;
  // A remainder that does not fit the result is reported as a failure, not truncated.
  if (end - current > INT_MAX) return -1;
  return static_cast<int>(end - current);
}

}  // namespace file
}  // namespace ravlo
