#include "listcheck/checkvxl.h"

#include "listcheck/hash.h"
#include "listcheck/vxconst.h"
#include "listcheck/vxsign.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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

struct text_span {
  size_t offset;
  size_t length;
};

class file_closer {
 public:
  explicit file_closer(FILE* f) : f_(f) {}
  file_closer(const file_closer&) = delete;
  file_closer& operator=(const file_closer&) = delete;
  ~file_closer() { std::fclose(f_); }

 private:
  FILE* f_;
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

bool starts_with_nocase(const char* text, size_t length, const char* prefix, size_t prefix_length) {
  return length >= prefix_length && strncasecmp(text, prefix, prefix_length) == 0;
}

// Reads the next piece of a line into buf (NUL-terminated); returns its
// length, 0 at the end of the file or on a read error.
size_t read_piece(FILE* f, char* buf) {
  size_t n = 0;
  while (n < kPieceBuffer - 1) {
    int c = getc_unlocked(f);
    if (c == EOF) break;
    buf[n++] = char(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n;
}

// One or two characters read as a hexadecimal byte the way strtoul reads them.
unsigned char hex_pair(const char* text, size_t length) {
  char pair[3] = {0, 0, 0};
  std::memcpy(pair, text, length < 2 ? length : 2);
  return static_cast<unsigned char>(std::strtoul(pair, nullptr, 16));
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Prints a token the way "%s" would print a NUL-terminated copy of it.
void print_token(const char* token, size_t length) { std::fwrite(token, 1, strnlen(token, length), stdout); }

int read_failed(const char* filename, int error) {
  std::printf("Error: can not read file '%s' - %s\n", filename, std::strerror(error));
  return kExitIoErr;
}

}  // namespace

void HexStringToBuf(const char* hex, size_t length, unsigned char* out) {
  // A signature line ending in a lone line feed has an odd length and so
  // decodes to nothing; signers end it with CR LF or with the end of the file.
  if (length == 0 || length % 2 != 0) return;
  for (size_t k = 0; k < kSignatureBytes && 2 * k < length; ++k) out[k] = hex_pair(hex + 2 * k, 2);
}

int LineListCheckSign(const char* filename, const char* prefix, const char* what) {
  FILE* f = std::fopen(filename, "rb");
  if (f == nullptr) return read_failed(filename, errno);
  errno = 0;
  grow_array<char> signed_text;
  grow_array<text_span> payloads;
  unsigned char signature[kSignatureBytes] = {0};
  bool have_signature = false;
  {
    file_closer closer(f);
    // The signed text is at most the file: one allocation instead of a
    // series of copies. Only a hint; a failure here is retried while reading.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) signed_text.reserve(size_t(st.st_size));
    char piece[kPieceBuffer];
    for (;;) {
      const size_t n = read_piece(f, piece);
      if (n == 0) break;
      if (starts_with_nocase(piece, n, prefix, kPrefixLength)) {
        const text_span span{signed_text.size() + kPrefixLength, n - kPrefixLength};
        if (!signed_text.append(piece, n) || !payloads.append(&span, 1)) return read_failed(filename, ENOMEM);
      } else if (starts_with_nocase(piece, n, kSignPrefix, kSignPrefixLength)) {
        HexStringToBuf(piece + kSignPrefixLength, n - kSignPrefixLength, signature);
        have_signature = true;
        break;
      }
    }
    if (std::ferror(f)) return read_failed(filename, errno ? errno : EIO);
  }
  if (!have_signature ||
      CheckBufferSign(signed_text.data(), signed_text.size(), PublicKey, signature) != kSignValid) {
    std::printf("Error: file %s does not contain a valid Ravlo signature.\n", filename);
    return kExitSoftware;
  }
  if (payloads.size() == 0) {
    std::printf("Error: file %s does not contain any %s\n", filename, what);
    return kExitDataErr;
  }
  for (size_t k = 0; k < payloads.size(); ++k) {
    const text_span& span = payloads.data()[k];
    std::fwrite(signed_text.data() + span.offset, 1, span.length, stdout);
  }
  return kExitOk;
}

int UrlListCheckSign(const char* filename) {
  const int fd = open(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::printf("error in open file %s for reading: %s\n", filename, std::strerror(errno));
    return kExitIoErr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    std::printf("stat error for file %s: %s\n", filename, std::strerror(error));
    return kExitIoErr;
  }
  const size_t size = size_t(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int map_error = errno;
  close(fd);
  if (map == MAP_FAILED) {
    std::printf("mmap error for file %s: %s\n", filename, std::strerror(map_error));
    return kExitIoErr;
  }
  unmapper unmap(map, size);
  std::printf("Parse url file %s...\n", filename);

  // Every scan below stops at the end of the mapping: the file need not end
  // in white space or a NUL.
  const char* const begin = static_cast<const char*>(map);
  const char* const end = begin + size;
  const char* marker = static_cast<const char*>(memmem(begin, size, kUrlMarker, kUrlMarkerLength));
  if (marker == nullptr) {
    std::printf("Can`t find signature in url file %s\n", filename);
    return kExitSoftware;
  }
  const char* pos = marker + kUrlMarkerLength;
  if (pos < end) ++pos;  // the line end after the marker
  while (pos < end && is_space(*pos)) ++pos;
  const char* const token = pos;
  while (pos < end && !is_space(*pos)) ++pos;
  const size_t token_length = size_t(pos - token);
  while (pos < end && is_space(*pos)) ++pos;

  std::printf("Signature: ");
  print_token(token, token_length);
  std::printf("\n");

  // Pairs past the end of a short token stay 0.
  unsigned char signature[kSignatureBytes] = {0};
  const size_t digits = token_length < kTokenHexDigits ? token_length : kTokenHexDigits;
  for (size_t k = 0; 2 * k < digits; ++k) signature[k] = hex_pair(token + 2 * k, digits - 2 * k);

  HASHSTRUCT h;
  InitHash(&h);
  HashBuf(pos, size_t(end - pos), &h);
  EndHash(&h);
  unsigned char digest[20];
  HashDigest(&h, digest);
  if (CheckSignature(PublicKey, signature, digest) != kSignValid) {
    std::printf("Wrong signature ");
    print_token(token, token_length);
    std::printf(" in url file %s\n", filename);
    return kExitSoftware;
  }
  return kExitOk;
}

int CheckVxlMain(int argc, char** argv) {
  if (argc != 3) {
    std::printf("Usage '%s mode filename'\n\n", argc > 0 && argv[0] != nullptr ? argv[0] : "ravlo-listcheck");
    std::printf("\tmode - (vxl|msg|url) defines which type of file will be readed\n");
    std::printf("\tfilename - a vxl file with list of the Ravlo Updates URL's\n\n");
    return kExitUsage;
  }
  const char* mode = argv[1];
  const char* filename = argv[2];
  if (strncasecmp(mode, "vxl", 3) == 0) return LineListCheckSign(filename, "url=", "Ravlo Updates URL's");
  if (strncasecmp(mode, "msg", 3) == 0) return LineListCheckSign(filename, "msg=", "Ravlo ");
  if (strncasecmp(mode, "url", 3) == 0) return UrlListCheckSign(filename);
  std::printf("Error: unknown mode %s specified\n", mode);
  return kExitUsage;
}
