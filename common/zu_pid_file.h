#pragma once

#include <string>

// The per-user pid file that keeps the panel a single instance. What tells a
// running instance is the write lock over the whole file, not the number in it;
// the lock is held until the process ends, so a crashed instance never blocks the
// next start.
namespace zu_utils {

// True when another process holds the write lock of the file; a file that cannot
// be opened is not locked, a lock query that fails counts as locked. Only for a
// process that does not hold the lock itself: closing a descriptor of the file
// would drop that process's lock.
bool file_already_locked(const std::string& path);

// Takes the lock first and only then writes the process id ("%d\n"), so that two
// starts racing for the file cannot both win. False when another process holds
// the lock (the file's text is then left as it was); throws zu::zu_error_t when the
// file cannot be opened or locked for any other reason.
bool try_create_pid_file(const std::string& path);

// As try_create_pid_file, but a lock held elsewhere is an error too:
// "cannot lock pid-file " and the path.
void create_pid_file(const std::string& path);

}  // namespace zu_utils
