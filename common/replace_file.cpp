#include "common/replace_file.h"

#include <ext/stdio_filebuf.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zu {

class replace_file_t::impl {
 public:
  std::string path;
  std::string temp;  // empty once committed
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

}  // namespace

replace_file_t::replace_file_t() : impl_(new impl) {}

replace_file_t::~replace_file_t() { impl_->discard(); }

bool replace_file_t::open(const std::string& path) {
  impl_->discard();
  impl_->path = path;
  const std::string folder = folder_of(path);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0) return false;
  }
  std::string pattern = folder + "/." + name_of(path) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // made with mode 0600
  if (fd < 0) return false;
  impl_->fd = fd;
  impl_->temp = name.data();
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
  if (!impl_->out || ::fsync(impl_->fd) != 0 ||
      ::rename(impl_->temp.c_str(), impl_->path.c_str()) != 0) {
    const int saved = errno != 0 ? errno : EIO;
    impl_->discard();
    errno = saved;
    return false;
  }
  impl_->temp.clear();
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
