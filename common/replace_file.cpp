#include "common/replace_file.h"

#include <ext/stdio_filebuf.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zu {

class replace_file_t::impl {
public:
  std::string path;  // the file replaced: links resolved with follow_links
  std::string temp;  // empty once committed
  int flags = 0;
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer;
  std::ostream out{nullptr};
  int fd = -1;

  void discard() {
    out.rdbuf(nullptr);
    buffer.reset();  // closes fd
    fd = -1;
    if (!temp.empty()) ::unlink(temp.c_str());
    temp.clear();
  }
};

namespace {

std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once its symbolic links are followed; the last target
// need not exist yet. False, with errno set, for a loop of links.
bool resolve_links(const std::string& path, std::string& resolved) {
  resolved = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t size = ::readlink(resolved.c_str(), target.data(), target.size());
    if (size < 0) return false;
    if (static_cast<std::size_t>(size) >= target.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string next(target.data(), static_cast<std::size_t>(size));
    resolved = !next.empty() && next[0] == '/' ? next : folder_of(resolved) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

// Temporary files are named ".NAME" + this + six letters or digits. A user's own
// copies beside the file (".NAME.backup", ".NAME.2024ab") never carry it, so clearing
// what interrupted saves left never takes a file of theirs.
const char temp_marker[] = ".zu-saving-";
const std::size_t random_letters = 6;

std::string temporary_prefix(const std::string& name) { return "." + name + temp_marker; }

bool is_temporary_of(const std::string& entry, const std::string& name) {
  const std::string prefix = temporary_prefix(name);
  if (entry.size() != prefix.size() + random_letters || entry.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::string::size_type i = prefix.size(); i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

// Makes a new private file of that shape in the folder and locks it, so that nobody
// clears it away while it is written; the lock goes with the descriptor.
int make_temporary(int folder, const std::string& name, std::string& made) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = temporary_prefix(name);
    for (std::size_t i = 0; i < random_letters; ++i) made += letters[pick(random)];
    const int fd = ::openat(folder, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Makes the names made, renamed or removed in the folder durable. False, with errno.
bool sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

// Only regular files of this user that nobody is writing: a link or a folder of that
// name is left alone, and so is the temporary file of a save still under way.
void remove_temporaries(const std::string& path) {
  const std::string folder = folder_of(path);
  const std::string name = name_of(path);
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return;
  DIR* dir = ::fdopendir(folder_fd);
  if (dir == nullptr) {
    ::close(folder_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string entry_name = entry->d_name;
    if (!is_temporary_of(entry_name, name)) continue;
    const int fd = ::openat(folder_fd, entry_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(folder_fd, entry_name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(dir);  // closes folder_fd
}

}  // namespace

replace_file_t::replace_file_t() : impl_(new impl) {}

replace_file_t::~replace_file_t() { impl_->discard(); }

bool replace_file_t::open(const std::string& given, int flags) {
  impl_->discard();
  std::string path = given;
  if ((flags & follow_links) && !resolve_links(given, path)) return false;
  impl_->path = path;
  impl_->flags = flags;
  const std::string folder = folder_of(path);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0) return false;
  }
  const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return false;
  std::string made;
  const int fd = make_temporary(folder_fd, name_of(path), made);
  const int error = errno;
  ::close(folder_fd);
  if (fd < 0) {
    errno = error;
    return false;
  }
  impl_->fd = fd;
  impl_->temp = folder + "/" + made;
  impl_->buffer.reset(new __gnu_cxx::stdio_filebuf<char>(fd, std::ios::out));
  impl_->out.rdbuf(impl_->buffer.get());
  impl_->out.clear();
  return true;
}

bool replace_file_t::is_open() const { return impl_->fd >= 0; }

std::ostream& replace_file_t::stream() { return impl_->out; }

bool replace_file_t::commit() {
  if (impl_->fd < 0 || impl_->temp.empty()) {
    errno = EBADF;
    return false;
  }
  if (!impl_->out) {  // an earlier write failed; errno still tells why
    const int saved = errno != 0 ? errno : EIO;
    impl_->discard();
    errno = saved;
    return false;
  }
  errno = 0;
  impl_->out.flush();
  if (!impl_->out || ::fsync(impl_->fd) != 0 || ::rename(impl_->temp.c_str(), impl_->path.c_str()) != 0) {
    const int saved = errno != 0 ? errno : EIO;
    impl_->discard();
    errno = saved;
    return false;
  }
  impl_->temp.clear();
  // The rename must reach the disk before anything counts on it.
  if (!sync_folder(folder_of(impl_->path))) {
    const int saved = errno;
    impl_->discard();
    errno = saved;
    return false;
  }
  if (impl_->flags & remove_leftovers) remove_temporaries(impl_->path);
  return true;
}

bool replace_file_t::flush() {
  if (impl_->fd < 0) {
    errno = EBADF;
    return false;
  }
  errno = 0;
  impl_->out.flush();
  if (!impl_->out) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

void replace_file_t::close() { impl_->discard(); }

}  // namespace zu
