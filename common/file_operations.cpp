/*
 * Implements the panel's file operations on plain POSIX calls and raises every failure through
 * fail as zu_error_t. Copying rests on copy_contents, which syncs what it wrote. copy_into_place
 * writes a hidden temporary in the target folder, moves it into place with rename_at and then
 * syncs the folder. move_file falls back to it, followed by removing the source, only when a
 * rename crosses file systems. open_folder walks a path itself, one O_PATH descriptor per name, so
 * that it alone decides which symbolic links are followed.
 */
#include "common/file_operations.h"

#include "common/unique_fd.h"
#include "common/zu_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <system_error>

namespace file_operations {
namespace {

[[noreturn]] void fail(const std::string& path, int error_number) { throw zu::zu_error_t("", path, error_number); }

// stat with links followed; false for a path that is not there, error otherwise.
bool stat_existing(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) == 0) return true;
  // ENOTDIR means a part of the path is no directory, so the path cannot exist either.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  fail(path, errno);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the open source into the open target; false with errno set on failure.
bool copy_contents(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    if (!write_all(to, buffer, static_cast<std::size_t>(n))) return false;
  }
  // The source may be removed right after a move: the copy must be on disk first.
  return ::fsync(to) == 0;
}

}  // namespace

std::int64_t filesize(const std::string& path) {
  struct stat st;
  // lstat, so a symbolic link gives 0 rather than its target's size.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

bool file_or_link_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat_existing(path, st) && !S_ISDIR(st.st_mode);
}

bool directory_exists(const std::string& path) {
  struct stat st;
  return stat_existing(path, st) && S_ISDIR(st.st_mode);
}

void create_dir(const std::string& path, bool recursive) {
  if (!recursive) {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    int error_number = errno;
    struct stat st;
    // EEXIST is accepted only when the path, followed through links, is a directory; a file of
    // that name still fails.
    if (error_number == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    fail(path, error_number);
  }
  try {
    // The parent of "/" is "/" and that of a bare name is empty, which ends the recursion; parents
    // that exist are not visited.
    std::string parent = std::filesystem::path(path).parent_path().string();
    struct stat st;
    if (!parent.empty() && parent != path && !stat_existing(parent, st)) {
      create_dir(parent, true);
    }
    create_dir(path, false);
  } catch (const std::exception& e) {
    std::cerr << gettext("create directory ") << path << " - " << e.what() << std::endl;
  }
}

void create_dir_recursive(const std::string& path) { create_dir(path, true); }

std::vector<std::string> get_file_list(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) fail(directory, errno);
  std::unique_ptr<DIR, int (*)(DIR*)> holder(dir, &::closedir);
  std::string prefix = directory;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';

  std::vector<std::string> directories, others;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared first, tells them
    // apart.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) fail(directory, errno);
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string full = prefix + name;
    struct stat st;
    // stat follows links, so a link to a directory is listed with the directories.
    if (::stat(full.c_str(), &st) == 0) {
      (S_ISDIR(st.st_mode) ? directories : others).push_back(full);
    } else if (errno == ENOENT) {
      others.push_back(full);  // a link whose target is missing
    }
    // Any other failure (a loop of links, no search permission): the entry is skipped.
  }
  std::sort(directories.begin(), directories.end());
  std::sort(others.begin(), others.end());
  directories.insert(directories.end(), others.begin(), others.end());
  return directories;
}

void remove(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) fail(path, error.value());
}

std::string get_new_filename(const std::string& file, const std::string& directory) {
  std::string name;
  if (file == "/")
    name = "/";
  else if (!file.empty() && file.back() == '/')
    name = ".";
  else
    name = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
  // For example "/a/b.txt" and "/dst" give "/dst/b.txt", "x/" gives "/dst/.", and an empty
  // directory leaves the bare name.
  std::string result = directory;
  if (!result.empty() && result.back() != '/') result += '/';
  return result + name;
}

void copy_file(const std::string& source, const std::string& target) {
  zu::unique_fd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) fail(source, errno);
  struct stat st;
  if (::fstat(from.get(), &st) != 0) fail(source, errno);
  // Reading a directory, a device or a pipe gives no file to copy.
  if (!S_ISREG(st.st_mode)) fail(source, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);

  // O_EXCL refuses any existing name, a symbolic link included; the new file gets the source's
  // permission bits less the umask.
  zu::unique_fd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
  if (to.get() < 0) fail(source, errno);  // an existing target stays as it was
  // A failure of close counts, since a delayed write error may only show there.
  if (!copy_contents(from.get(), to.get()) || to.reset() != 0) {
    // errno is saved before the close and unlink below can change it.
    int error_number = errno;
    to.reset();
    ::unlink(target.c_str());  // we made it with O_EXCL, so it is ours to remove
    fail(source, error_number);
  }
}

int open_folder(const std::string& path) {
  if (path.empty() || path[0] != '/') fail(path, EINVAL);
  zu::unique_fd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) fail(path, errno);
  // Names still to walk, the next one first; a followed link puts its own in front.
  std::deque<std::string> names;
  // Splits on "/" and drops empty parts, so "a//b/" gives "a" and "b", put in front so that a
  // link's target is walked before what followed the link.
  const auto push_front_names = [&names](const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= text.size()) {
      std::string::size_type end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) parts.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    names.insert(names.begin(), parts.begin(), parts.end());
  };
  push_front_names(path);
  // For messages: the folders the walk is in, so that a name is reported where it
  // really is, also after a link that led elsewhere.
  std::vector<std::string> here;
  int links = 0;
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    if (name == ".") continue;
    std::string walked;
    for (auto const& part : here) walked += "/" + part;
    walked += "/" + name;
    // With O_NOFOLLOW and O_DIRECTORY a symbolic link fails with ELOOP or ENOTDIR instead of being
    // followed, so each link is handled below.
    const int next = ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0) {
      folder.reset(next);
      // ".." is taken on the folder actually reached, not by cutting the text, and above the root
      // the walk stays at the root.
      if (name != "..")
        here.push_back(name);
      else if (!here.empty())
        here.pop_back();
      continue;
    }
    const int error_number = errno;
    struct stat st;
    // A name that is missing, or that is a file rather than a link, fails with the error of its
    // open.
    if ((error_number != ELOOP && error_number != ENOTDIR) ||
        ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
      fail(walked, error_number);
    // The rule the kernel's protected links apply in shared folders, here everywhere.
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
      throw zu::zu_error_t("", gettext("a link that belongs to another user is in the way: ") + walked);
    // A cycle of links ends after 40 of them with ELOOP.
    if (++links > 40) fail(walked, ELOOP);
    // One byte more than the size fstatat saw: a size of 5 gives 6 bytes, and a read of 6 means
    // the link grew since then.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1, '\0');
    const ssize_t length = ::readlinkat(folder.get(), name.c_str(), &target[0], target.size());
    if (length < 0) fail(walked, errno);
    if (static_cast<std::size_t>(length) >= target.size()) fail(walked, ENAMETOOLONG);  // changed under us
    target.resize(static_cast<std::size_t>(length));
    // An absolute target restarts from the root; a relative one is taken from the folder holding
    // the link, which is where the walk already is.
    if (!target.empty() && target[0] == '/') {
      folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (folder.get() < 0) fail(walked, errno);
      here.clear();
    }
    push_front_names(target);
  }
  return folder.release();
}

void rename_at(int source_folder, const std::string& source, int target_folder, const std::string& target,
               bool replace) {
  if (replace) {
    if (::renameat(source_folder, source.c_str(), target_folder, target.c_str()) != 0) fail(source, errno);
    return;
  }
  // RENAME_NOREPLACE fails with EEXIST on an existing target, in one step.
  if (::renameat2(source_folder, source.c_str(), target_folder, target.c_str(), RENAME_NOREPLACE) == 0) return;
  int error_number = errno;
  if (error_number == EINVAL || error_number == ENOSYS || error_number == ENOTSUP) {
    // A file system without the no-replace rename: a hard link fails on an existing
    // name just the same, and the old name then goes.
    if (::linkat(source_folder, source.c_str(), target_folder, target.c_str(), 0) == 0) {
      // Should removing the old name fail, the new link goes again, so the file is left under its
      // old name only.
      if (::unlinkat(source_folder, source.c_str(), 0) == 0) return;
      error_number = errno;
      ::unlinkat(target_folder, target.c_str(), 0);
      fail(source, error_number);
    }
    error_number = errno;
  }
  fail(source, error_number);
}

void rename_file(const std::string& source, const std::string& target, bool replace) {
  rename_at(AT_FDCWD, source, AT_FDCWD, target, replace);
}

void copy_into_place(int from, int folder, const std::string& name, bool replace,
                     const std::function<void(int)>& finish, const std::function<void(const std::string&)>& note) {
  // The name is made here rather than by mkstemp, so that the caller can note it
  // before the file exists: a crash then never leaves a file nobody knows of.
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  // sizeof letters counts the terminating NUL, so indexes run 0 to 61 over the 62 characters; for
  // "a.txt" a name looks like ".a.txt.Q7xK2m".
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  zu::unique_fd to;
  std::string temp;
  for (int attempt = 0; to.get() < 0; ++attempt) {
    temp = "." + name + ".";
    for (int i = 0; i < 6; ++i) temp += letters[pick(random)];
    // Every name tried is noted, each one before its open.
    if (note) note(temp);
    to.reset(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Only a taken name is retried, 101 tries in all; any other error fails at once.
    if (to.get() < 0 && (errno != EEXIST || attempt >= 100)) fail(name, errno);
  }
  try {
    // The source may already have been read; a pipe fails here with ESPIPE.
    if (::lseek(from, 0, SEEK_SET) != 0) fail(name, errno);
    if (!copy_contents(from, to.get())) fail(name, errno);
    if (finish) finish(to.get());
    if (to.reset() != 0) fail(name, errno);
    try {
      rename_at(folder, temp, folder, name, replace);
    } catch (const zu::zu_error_t& e) {
      // rename_at names the temporary in its error; the error is raised again naming `name`.
      fail(name, e.error_number());
    }
  } catch (...) {
    to.reset();
    ::unlinkat(folder, temp.c_str(), 0);
    throw;
  }
  // Callers remove the source next: the new name must be on disk first.
  sync_folder(folder, name);
}

void sync_folder(int folder, const std::string& entry) {
  // A readable descriptor is opened because the folder's may be an O_PATH one, which fsync
  // refuses.
  zu::unique_fd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.get() < 0 || ::fsync(readable.get()) != 0)
    throw zu::zu_error_t("", gettext("cannot sync the folder of ") + entry, errno);
}

void sync_folder_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  zu::unique_fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) throw zu::zu_error_t("", gettext("cannot sync the folder of ") + path, errno);
  sync_folder(dir.get(), path);
}

void copy_into_place(int from, const std::string& target, bool replace, const std::function<void(int)>& finish) {
  const std::string::size_type slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  zu::unique_fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) fail(target, errno);
  copy_into_place(from, dir.get(), name, replace, finish);
}

void move_file(const std::string& source, const std::string& target) {
  try {
    // On one file system the rename is a single step and needs no copy.
    rename_file(source, target, false);
    return;
  } catch (const zu::zu_error_t& e) {
    // EXDEV is the only error that means another file system; any other failure is passed on.
    if (e.error_number() != EXDEV) throw;
  }
  zu::unique_fd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) fail(source, errno);
  struct stat st;
  if (::fstat(from.get(), &st) != 0) fail(source, errno);
  if (!S_ISREG(st.st_mode)) fail(source, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  struct stat existing;
  // Refused early; the no-replace rename in copy_into_place still refuses a target that appears
  // during the copy.
  if (::lstat(target.c_str(), &existing) == 0) fail(source, EEXIST);
  try {
    copy_into_place(from.get(), target, false, [&st, &target](int to) {
      // fchmod ignores the umask, so the target gets exactly the source's permission bits, set
      // before the name appears.
      if (::fchmod(to, st.st_mode & 0777) != 0) fail(target, errno);
    });
  } catch (const zu::zu_error_t& e) {
    fail(source, e.error_number());  // the move's errors name the file moved
  }
  from.reset();
  struct stat left;
  // copy_into_place synced the target's folder before this; a source already gone is not an error.
  if (stat_existing(source, left)) remove(source);
}

}  // namespace file_operations
