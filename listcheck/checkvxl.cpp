#include "listcheck/checkvxl.h"

#include "listcheck/hash.h"
#include "listcheck/vxconst.h"
#include "listcheck/vxsign.h"

#include <fcntl.h>
#include <poll.h>
#include <setjmp.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// Lines are read in pieces through a 1023-byte buffer: at most 1022
// characters, the line feed included when it falls inside.
constexpr size_t kPieceBuffer = 1023;
constexpr size_t kPrefixLength = 4;
constexpr char kSignPrefix[] = "sign=";
constexpr size_t kSignPrefixLength = sizeof kSignPrefix - 1;
constexpr char kUrlMarker[] = "[signature]";
constexpr size_t kUrlMarkerLength = sizeof kUrlMarker - 1;
constexpr size_t kTokenHexDigits = 2 * kSignatureBytes;

// A growing array of plain values. The program's operator new reports
// failure with a null pointer, so growth says whether it worked.
template <class T>
class grow_array {
  static_assert(std::is_trivially_copyable<T>::value, "copied with memcpy");

public:
  grow_array() = default;
  grow_array(const grow_array&) = delete;
  grow_array& operator=(const grow_array&) = delete;
  ~grow_array() { delete[] data_; }

  bool reserve(size_t capacity) {
    if (capacity <= capacity_) return true;
    if (capacity > size_t(-1) / sizeof(T)) return false;
    T* grown = new (std::nothrow) T[capacity];
    if (grown == nullptr) return false;
    if (size_ != 0) std::memcpy(grown, data_, size_ * sizeof(T));
    delete[] data_;
    data_ = grown;
    capacity_ = capacity;
    return true;
  }

  bool append(const T* items, size_t count) {
    if (count > capacity_ - size_) {
      size_t want = capacity_ ? capacity_ : 256;
      while (want - size_ < count) {
        if (want > size_t(-1) / 2 / sizeof(T)) return false;
        want *= 2;
      }
      if (!reserve(want)) return false;
    }
    if (count != 0) std::memcpy(data_ + size_, items, count * sizeof(T));
    size_ += count;
    return true;
  }
  const T* data() const { return data_; }
  size_t size() const { return size_; }

private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class unmapper {
public:
  unmapper(void* p, size_t n) : p_(p), n_(n) {}
  unmapper(const unmapper&) = delete;
  unmapper& operator=(const unmapper&) = delete;
  ~unmapper() { munmap(p_, n_); }

private:
  void* p_;
  size_t n_;
};

// The prefixes are plain ASCII; a letter compares without regard to case.
bool starts_with_nocase(const char* text, size_t length, const char* prefix, size_t prefix_length) {
  if (length < prefix_length) return false;
  for (size_t k = 0; k < prefix_length; ++k) {
    unsigned char c = static_cast<unsigned char>(text[k]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
    if (c != static_cast<unsigned char>(prefix[k])) return false;
  }
  return true;
}

// Hands out the pieces of lines the checker works on: at most 1022 characters, the
// line feed included when it falls inside. The file is read in large blocks, so a
// piece costs a search for the line feed and no call per character.
class piece_reader {
public:
  explicit piece_reader(int fd) : fd_(fd) {}
  piece_reader(const piece_reader&) = delete;
  piece_reader& operator=(const piece_reader&) = delete;

  // The next piece, or false at the end of the file or on a read error (error() says).
  // Pieces handed out before stay valid until `before_refill` is called.
  template <class BeforeRefill>
  bool next(const char** piece, size_t* length, BeforeRefill before_refill) {
    const char* newline = find_newline();
    while (newline == nullptr && end_ - begin_ < kPieceLength && !at_end_) {
      before_refill();
      fill();
      newline = find_newline();
    }
    if (begin_ == end_) return false;
    size_t n = end_ - begin_;
    if (n > kPieceLength) n = kPieceLength;
    if (newline != nullptr && size_t(newline - (buffer_ + begin_)) < n) n = size_t(newline - (buffer_ + begin_)) + 1;
    *piece = buffer_ + begin_;
    *length = n;
    begin_ += n;
    return true;
  }
  int error() const { return error_; }

private:
  static constexpr size_t kPieceLength = kPieceBuffer - 1;
  static constexpr size_t kBlock = size_t(64) << 10;

  const char* find_newline() const {
    size_t const n = end_ - begin_ < kPieceLength ? end_ - begin_ : kPieceLength;
    return static_cast<const char*>(std::memchr(buffer_ + begin_, '\n', n));
  }
  void fill() {
    if (begin_ != 0) {
      std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    for (;;) {
      const ssize_t n = read(fd_, buffer_ + end_, sizeof buffer_ - end_);
      if (n > 0) {
        end_ += size_t(n);
        return;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno ? errno : EIO;
      at_end_ = true;
      return;
    }
  }

  int fd_;
  char buffer_[kBlock + kPieceBuffer];
  size_t begin_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  int error_ = 0;
};

class fd_closer {
public:
  explicit fd_closer(int fd) : fd_(fd) {}
  fd_closer(const fd_closer&) = delete;
  fd_closer& operator=(const fd_closer&) = delete;
  ~fd_closer() { close(fd_); }

private:
  int fd_;
};

// One or two characters read as a hexadecimal byte the way strtoul reads them.
unsigned char hex_pair(const char* text, size_t length) {
  char pair[3] = {0, 0, 0};
  std::memcpy(pair, text, length < 2 ? length : 2);
  return static_cast<unsigned char>(std::strtoul(pair, nullptr, 16));
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The first failure of standard output with its error number: messages go on being
// attempted after it, and a run that would succeed ends with it.
int g_output_error = 0;

void keep_output_error(bool failed) {
  if (failed && g_output_error == 0) g_output_error = errno != 0 ? errno : EIO;
}

__attribute__((format(printf, 1, 2))) void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  errno = 0;
  keep_output_error(std::vprintf(format, args) < 0);
  va_end(args);
}

// Standard output is what failed, so the failure is told on standard error.
int print_failed(const char* filename, int error) {
  std::fprintf(stderr, "Error: can not print the list of file '%s' - %s\n", filename, std::strerror(error));
  return kExitIoErr;
}

int read_failed(const char* filename, int error) {
  say("Error: can not read file '%s' - %s\n", filename, std::strerror(error));
  return kExitIoErr;
}

// Waits until a non-blocking standard output takes more.
bool wait_for_output() {
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  while (poll(&out, 1, -1) < 0)
    if (errno != EINTR) return false;
  return true;
}

// False with errno set when standard output does not take all of the text.
bool write_out(const char* text, size_t length) {
  while (length != 0) {
    ssize_t const n = write(STDOUT_FILENO, text, length);
    if (n > 0) {
      text += n;
      length -= size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && wait_for_output()) continue;
    if (n == 0) errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

void HexStringToBuf(const char* hex, size_t length, unsigned char* out) {
  // A signature line ending in a lone line feed has an odd length and so
  // decodes to nothing; signers end it with CR LF or with the end of the file.
  if (length == 0 || length % 2 != 0) return;
  for (size_t k = 0; k < kSignatureBytes && 2 * k < length; ++k) out[k] = hex_pair(hex + 2 * k, 2);
}

namespace {

// What the first reading of a line file found.
struct line_scan {
  HASHSTRUCT hash;
  size_t payloads = 0;
  bool have_signature = false;
  unsigned char signature[kSignatureBytes] = {0};
};

// The payload texts as the hashing pass read them, kept for printing once the signature
// holds: what is printed is then exactly what the digest covered, whatever happens to
// the file meanwhile. They go to a private file with no name, so memory stays the same
// whatever the list's size; only where no such file can be made are they kept in memory.
class payload_copy {
public:
  payload_copy() : fd_(private_file()) {}
  payload_copy(const payload_copy&) = delete;
  payload_copy& operator=(const payload_copy&) = delete;
  ~payload_copy() {
    if (fd_ >= 0) close(fd_);
  }

  // False with errno set when the copy could not take the text.
  bool add(const char* text, size_t length) {
    // A flush may move the copy to memory.
    if (fd_ >= 0 && length > sizeof buffer_ - used_ && !flush()) return false;
    if (fd_ < 0) {
      if (memory_.append(text, length)) return true;
      errno = ENOMEM;
      return false;
    }
    if (length > sizeof buffer_) return write_all(text, length);
    std::memcpy(buffer_ + used_, text, length);
    used_ += length;
    return true;
  }
  bool flush() {
    size_t const n = used_;
    used_ = 0;
    return n == 0 || write_all(buffer_, n);
  }
  // Writes the copy to standard output; false with errno set when the copy cannot be read
  // back or the output does not take all of it.
  bool print() {
    if (fd_ < 0) return write_out(memory_.data(), memory_.size());
    if (!flush()) return false;
    if (std::fflush(stdout) != 0) return false;
    // The kernel moves the copy to the output without passing it through this process.
    off_t const size = lseek(fd_, 0, SEEK_END);
    if (size < 0) return false;
    off_t offset = 0;
    while (offset < size) {
      ssize_t const n = sendfile(STDOUT_FILENO, fd_, &offset, size_t(size - offset));
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN && wait_for_output()) continue;
      // An output sendfile cannot write to (a device, a file opened for appending): the
      // copy is read back instead. Only before anything went out: nothing is printed twice.
      if (n < 0 && offset == 0 && (errno == EINVAL || errno == ENOSYS)) return read_back();
      if (n == 0) errno = EIO;  // the copy ended early
      return false;
    }
    return true;
  }

private:
  bool read_back() {
    if (lseek(fd_, 0, SEEK_SET) != 0) return false;
    for (;;) {
      ssize_t const n = read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!write_out(buffer_, size_t(n))) return false;
    }
  }
  static int private_file() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // File systems without nameless files: a fresh name, removed at once.
    grow_array<char> name;
    static const char kTemplate[] = "/ravlo-listcheck.XXXXXX";
    if (!name.append(dir, std::strlen(dir)) || !name.append(kTemplate, sizeof kTemplate)) return -1;
    fd = mkostemp(const_cast<char*>(name.data()), O_CLOEXEC);
    if (fd >= 0) unlink(name.data());
    return fd;
  }
  // A file that takes no more (its file system full, say) gives way to memory: what it
  // holds is read back, and the copy goes on there.
  bool write_all(const char* text, size_t length) {
    while (length != 0) {
      ssize_t const n = write(fd_, text, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return to_memory() && add(text, length);
      text += n;
      length -= size_t(n);
    }
    return true;
  }
  bool to_memory() {
    if (lseek(fd_, 0, SEEK_SET) != 0) return false;
    char chunk[4096];
    for (;;) {
      ssize_t const n = read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      if (!memory_.append(chunk, size_t(n))) {
        errno = ENOMEM;
        return false;
      }
    }
    close(fd_);
    fd_ = -1;
    return true;
  }

  int fd_;
  grow_array<char> memory_;
  char buffer_[size_t(64) << 10];
  size_t used_ = 0;
};

// Reads pieces up to the first signature line: payload pieces go into the digest and
// their texts after the prefix into the copy, from the same bytes; the signature is
// decoded.
int scan_line_file(int fd, const char* filename, const char* prefix, line_scan* scan, payload_copy* copy) {
  piece_reader reader(fd);
  InitHash(&scan->hash);
  // Payload pieces that follow each other in the read buffer are hashed as one run.
  const char* run = nullptr;
  size_t run_length = 0;
  auto hash_run = [&] {
    if (run_length != 0) HashBuf(run, run_length, &scan->hash);
    run = nullptr;
    run_length = 0;
  };
  const char* piece = nullptr;
  size_t n = 0;
  while (reader.next(&piece, &n, hash_run)) {
    if (starts_with_nocase(piece, n, prefix, kPrefixLength)) {
      if (run + run_length != piece) {
        hash_run();
        run = piece;
      }
      run_length += n;
      ++scan->payloads;
      if (!copy->add(piece + kPrefixLength, n - kPrefixLength)) return read_failed(filename, errno);
    } else if (starts_with_nocase(piece, n, kSignPrefix, kSignPrefixLength)) {
      hash_run();
      HexStringToBuf(piece + kSignPrefixLength, n - kSignPrefixLength, scan->signature);
      scan->have_signature = true;
      break;
    }
  }
  hash_run();
  if (reader.error() != 0) return read_failed(filename, reader.error());
  if (!copy->flush()) return read_failed(filename, errno);
  EndHash(&scan->hash);
  return kExitOk;
}

int invalid_signature(const char* filename) {
  say("Error: file %s does not contain a valid Ravlo signature.\n", filename);
  return kExitSoftware;
}

}  // namespace

int LineListCheckSign(const char* filename, const char* prefix, const char* what) {
  const int fd = open(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return read_failed(filename, errno);
  fd_closer closer(fd);
  // The file is read once; nothing is printed before the signature over what was read
  // holds, and what is printed then comes from the copy made while reading.
  payload_copy copy;
  line_scan scan;
  if (const int failed = scan_line_file(fd, filename, prefix, &scan, &copy)) return failed;
  unsigned char digest[20];
  HashDigest(&scan.hash, digest);
  if (!scan.have_signature || CheckSignature(PublicKey, scan.signature, digest) != kSignValid)
    return invalid_signature(filename);
  if (scan.payloads == 0) {
    say("Error: file %s does not contain any %s\n", filename, what);
    return kExitDataErr;
  }
  if (!copy.print()) return print_failed(filename, errno);
  return kExitOk;
}

namespace {

// Set while the mapped list is read: a SIGBUS then ends that reading instead of the
// process. Pages of a mapped file past its end are gone once another process cuts the
// file short (an update rewriting it), and touching them raises SIGBUS.
sigjmp_buf* volatile g_mapping_read = nullptr;

extern "C" void on_mapping_fault(int) {
  if (g_mapping_read != nullptr) siglongjmp(*g_mapping_read, 1);
  // Not a read of the list: the default action, when the access is retried.
  struct sigaction fatal = {};
  fatal.sa_handler = SIG_DFL;
  sigaction(SIGBUS, &fatal, nullptr);
}

// Runs `reading` over the mapped list; false when the list could not be read. `reading`
// only reads memory and computes (no allocation, no stdio, nothing to destroy), since a
// fault leaves it in the middle.
template <class F>
bool read_mapping(F reading) {
  struct sigaction on_fault = {}, before = {};
  on_fault.sa_handler = on_mapping_fault;
  sigemptyset(&on_fault.sa_mask);
  sigaction(SIGBUS, &on_fault, &before);
  sigjmp_buf jump;
  volatile bool done = false;
  if (sigsetjmp(jump, 1) == 0) {
    g_mapping_read = &jump;
    reading();
    done = true;
  }
  g_mapping_read = nullptr;
  sigaction(SIGBUS, &before, nullptr);
  return done;
}

int mapping_read_failed(const char* filename) {
  say("read error for file %s: %s\n", filename, std::strerror(EIO));
  return kExitIoErr;
}

// Prints a token of the mapped list the way "%s" would print a NUL-terminated copy of it,
// through a copy, so that a fault never lands inside stdio; false when the list could not
// be read.
bool print_token(const char* token, size_t length) {
  char chunk[4096];
  for (size_t done = 0; done < length;) {
    size_t const n = length - done < sizeof chunk ? length - done : sizeof chunk;
    if (!read_mapping([&] { std::memcpy(chunk, token + done, n); })) return false;
    size_t const text = strnlen(chunk, n);
    errno = 0;
    keep_output_error(std::fwrite(chunk, 1, text, stdout) != text);
    if (text < n) break;
    done += n;
  }
  return true;
}

// Where the signature token and the signed text lie in a URL file.
struct url_layout {
  bool marker = false;
  const char* token = nullptr;
  size_t token_length = 0;
  const char* text = nullptr;
};

// Every scan stops at `end`: the file need not end in white space or a NUL.
void find_layout(const char* begin, const char* end, url_layout* layout) {
  const char* marker = static_cast<const char*>(memmem(begin, size_t(end - begin), kUrlMarker, kUrlMarkerLength));
  if (marker == nullptr) return;
  layout->marker = true;
  const char* pos = marker + kUrlMarkerLength;
  if (pos < end) ++pos;  // the line end after the marker
  while (pos < end && is_space(*pos)) ++pos;
  layout->token = pos;
  while (pos < end && !is_space(*pos)) ++pos;
  layout->token_length = size_t(pos - layout->token);
  while (pos < end && is_space(*pos)) ++pos;
  layout->text = pos;
}

}  // namespace

int UrlListCheckSign(const char* filename) {
  const int fd = open(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    say("error in open file %s for reading: %s\n", filename, std::strerror(errno));
    return kExitIoErr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    say("stat error for file %s: %s\n", filename, std::strerror(error));
    return kExitIoErr;
  }
  const size_t size = size_t(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int map_error = errno;
  close(fd);
  if (map == MAP_FAILED) {
    say("mmap error for file %s: %s\n", filename, std::strerror(map_error));
    return kExitIoErr;
  }
  unmapper unmap(map, size);
  return UrlBufferCheckSign(filename, static_cast<const char*>(map), size);
}

int UrlBufferCheckSign(const char* filename, const char* bytes, size_t size) {
  say("Parse url file %s...\n", filename);
  const char* const end = bytes + size;
  url_layout layout;
  if (!read_mapping([&] { find_layout(bytes, end, &layout); })) return mapping_read_failed(filename);
  if (!layout.marker) {
    say("Can`t find signature in url file %s\n", filename);
    return kExitSoftware;
  }
  // A token cut short by a fault ends its line before the failure is told.
  auto const token_failed = [&] {
    say("\n");
    return mapping_read_failed(filename);
  };
  say("Signature: ");
  if (!print_token(layout.token, layout.token_length)) return token_failed();
  say("\n");

  // Pairs past the end of a short token stay 0.
  unsigned char signature[kSignatureBytes] = {0};
  unsigned char digest[20];
  const size_t digits = layout.token_length < kTokenHexDigits ? layout.token_length : kTokenHexDigits;
  bool const read = read_mapping([&] {
    for (size_t k = 0; 2 * k < digits; ++k) signature[k] = hex_pair(layout.token + 2 * k, digits - 2 * k);
    HASHSTRUCT h;
    InitHash(&h);
    HashBuf(layout.text, size_t(end - layout.text), &h);
    EndHash(&h);
    HashDigest(&h, digest);
  });
  if (!read) return mapping_read_failed(filename);
  if (CheckSignature(PublicKey, signature, digest) != kSignValid) {
    say("Wrong signature ");
    if (!print_token(layout.token, layout.token_length)) return token_failed();
    say(" in url file %s\n", filename);
    return kExitSoftware;
  }
  return kExitOk;
}

namespace {

// A standard descriptor the caller left closed is taken by /dev/null, read-only, before
// any file is opened (open takes the lowest free number): the list or the private copy
// must never become standard output, and writes to a closed output still fail.
void hold_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDONLY);
}

// Standard output is closed before a run counts as a success: what the C library still
// holds, and errors a file system reports only at close, fail it like any other write.
int close_output(int code, const char* filename) {
  errno = 0;
  keep_output_error(std::fflush(stdout) != 0 || std::ferror(stdout) != 0);
  errno = 0;
  keep_output_error(std::fclose(stdout) != 0);
  if (code != kExitOk || g_output_error == 0) return code;
  return print_failed(filename, g_output_error);
}

int check_file(const char* mode, const char* filename) {
  if (strncasecmp(mode, "vxl", 3) == 0) return LineListCheckSign(filename, "url=", "Ravlo Updates URL's");
  if (strncasecmp(mode, "msg", 3) == 0) return LineListCheckSign(filename, "msg=", "Ravlo ");
  if (strncasecmp(mode, "url", 3) == 0) return UrlListCheckSign(filename);
  say("Error: unknown mode %s specified\n", mode);
  return kExitUsage;
}

}  // namespace

int CheckVxlMain(int argc, char** argv) {
  if (argc != 3) {
    std::printf("Usage '%s mode filename'\n\n", argc > 0 && argv[0] != nullptr ? argv[0] : "ravlo-listcheck");
    std::printf("\tmode - (vxl|msg|url) defines which type of file will be readed\n");
    std::printf("\tfilename - a vxl file with list of the Ravlo Updates URL's\n\n");
    return kExitUsage;
  }
  hold_standard_descriptors();
  // A reader that stops early ends the run with the I/O error status and its message, not
  // with a checker killed without a word.
  std::signal(SIGPIPE, SIG_IGN);
  const char* filename = argv[2];
  return close_output(check_file(argv[1], filename), filename);
}
