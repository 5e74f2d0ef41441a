#include "common/zu_pid_file.h"

#include "common/unique_fd.h"
#include "common/zu_error.h"
#include "common/zu_log.h"

#include <fcntl.h>
#include <libintl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zu_utils {
namespace {

flock whole_file(short type) {
  flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file and beyond
  lock.l_pid = ::getpid();
  return lock;
}

// 0 when this process now holds the lock and the file carries its pid; the error
// number of the failed step otherwise. Sets `opened` when the open succeeded.
int lock_and_write(const std::string& path, bool& opened) {
  zu::unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  opened = static_cast<bool>(fd);
  if (!fd) return errno;
  flock lock = whole_file(F_WRLCK);
  if (::fcntl(fd.get(), F_SETLK, &lock) != 0) return errno;
  char text[32];
  int length = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(::getpid()));
  if (::ftruncate(fd.get(), 0) != 0 || ::write(fd.get(), text, static_cast<std::size_t>(length)) != length) {
    return errno;
  }
  if (zu::log_admits(zu::level_verbose)) {
    zu::log_at(zu::level_verbose, path + " locked");
  }
  // The descriptor stays open on purpose for the process's life: closing it would
  // release the lock.
  fd.release();
  return 0;
}

[[noreturn]] void fail_lock(const std::string& path, int error_number) {
  throw zu::zu_error_t("", gettext("cannot lock pid-file ") + path, error_number);
}

}  // namespace

bool file_already_locked(const std::string& path) {
  zu::unique_fd const fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  flock lock = whole_file(F_RDLCK);
  ::fcntl(fd.get(), F_GETLK, &lock);
  return lock.l_type != F_UNLCK;
}

bool try_create_pid_file(const std::string& path) {
  bool opened = false;
  int error_number = lock_and_write(path, opened);
  if (error_number == 0) return true;
  if (!opened) {
    throw zu::zu_error_t("", gettext("cannot open pid-file for writing ") + path, error_number);
  }
  if (error_number == EAGAIN || error_number == EACCES) return false;
  fail_lock(path, error_number);
}

void create_pid_file(const std::string& path) {
  bool opened = false;
  int error_number = lock_and_write(path, opened);
  if (error_number == 0) return;
  if (!opened) {
    throw zu::zu_error_t("", gettext("cannot open pid-file for writing ") + path, error_number);
  }
  fail_lock(path, error_number);
}

}  // namespace zu_utils
