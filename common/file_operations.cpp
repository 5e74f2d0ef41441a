#include "common/file_operations.h"

#include "common/zu_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

namespace file_operations {
namespace {

[[noreturn]] void fail(const std::string& path, int error_number) { throw zu::zu_error_t("", path, error_number); }

// Closes the descriptor it holds when it goes out of scope.
class fd_holder_t {
public:
  explicit fd_holder_t(int fd) : fd_(fd) {}
  ~fd_holder_t() { reset(); }
  fd_holder_t(const fd_holder_t&) = delete;
  fd_holder_t& operator=(const fd_holder_t&) = delete;
  int get() const { return fd_; }
  // Closes now and gives close's own result: a late write error shows up here.
  int reset() {
    int result = 0;
    if (fd_ >= 0) result = ::close(fd_);
    fd_ = -1;
    return result;
  }

private:
  int fd_;
};

// stat with links followed; false for a path that is not there, error otherwise.
bool stat_existing(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) == 0) return true;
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
    if (error_number == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    fail(path, error_number);
  }
  try {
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
  std::string result = directory;
  if (!result.empty() && result.back() != '/') result += '/';
  return result + name;
}

void copy_file(const std::string& source, const std::string& target) {
  fd_holder_t from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) fail(source, errno);
  struct stat st;
  if (::fstat(from.get(), &st) != 0) fail(source, errno);
  // Reading a directory, a device or a pipe gives no file to copy.
  if (!S_ISREG(st.st_mode)) fail(source, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);

  fd_holder_t to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
  if (to.get() < 0) fail(source, errno);  // an existing target stays as it was
  if (!copy_contents(from.get(), to.get()) || to.reset() != 0) {
    int error_number = errno;
    to.reset();
    ::unlink(target.c_str());  // we made it with O_EXCL, so it is ours to remove
    fail(source, error_number);
  }
}

void rename_file(const std::string& source, const std::string& target, bool replace) {
  if (replace) {
    if (::rename(source.c_str(), target.c_str()) != 0) fail(source, errno);
    return;
  }
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
  int error_number = errno;
  if (error_number == EINVAL || error_number == ENOSYS || error_number == ENOTSUP) {
    // A file system without the no-replace rename: a hard link fails on an existing
    // name just the same, and the old name then goes.
    if (::link(source.c_str(), target.c_str()) == 0) {
      if (::unlink(source.c_str()) == 0) return;
      error_number = errno;
      ::unlink(target.c_str());
      fail(source, error_number);
    }
    error_number = errno;
  }
  fail(source, error_number);
}

void copy_into_place(int from, const std::string& target, bool replace, const std::function<void(int)>& prepare) {
  const std::string::size_type slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "/." + name + ".XXXXXX";
  fd_holder_t to(::mkostemp(&pattern[0], O_CLOEXEC));
  if (to.get() < 0) fail(target, errno);
  const std::string temp = pattern;
  try {
    if (::lseek(from, 0, SEEK_SET) != 0) fail(target, errno);
    if (prepare) prepare(to.get());
    if (!copy_contents(from, to.get()) || to.reset() != 0) fail(target, errno);
    rename_file(temp, target, replace);
  } catch (...) {
    to.reset();
    ::unlink(temp.c_str());
    throw;
  }
}

void move_file(const std::string& source, const std::string& target) {
  try {
    rename_file(source, target, false);
    return;
  } catch (const zu::zu_error_t& e) {
    if (e.error_number() != EXDEV) throw;
  }
  fd_holder_t from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) fail(source, errno);
  struct stat st;
  if (::fstat(from.get(), &st) != 0) fail(source, errno);
  if (!S_ISREG(st.st_mode)) fail(source, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  struct stat existing;
  if (::lstat(target.c_str(), &existing) == 0) fail(source, EEXIST);
  try {
    copy_into_place(from.get(), target, false, [&st, &target](int to) {
      if (::fchmod(to, st.st_mode & 0777) != 0) fail(target, errno);
    });
  } catch (const zu::zu_error_t& e) {
    fail(source, e.error_number());  // the move's errors name the file moved
  }
  from.reset();
  struct stat left;
  if (stat_existing(source, left)) remove(source);
}

}  // namespace file_operations
