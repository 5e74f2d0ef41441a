// Arbitrary files through both file formats of the checker: the line-based
// modes and the URL mode, each also with its signature marker in place so the
// decoding and the scans after the marker are reached.
#include "listcheck/checkvxl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class fuzz_file {
public:
  fuzz_file() {
    char name[] = "/tmp/listcheck-fuzz.XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    path_ = name;
    // The checker reports on standard output; keep the fuzzer's log readable.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  }
  fuzz_file(const fuzz_file&) = delete;
  fuzz_file& operator=(const fuzz_file&) = delete;
  ~fuzz_file() { unlink(path_.c_str()); }

  const char* fill(const std::string& content) {
    const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < content.size()) {
      const ssize_t n = write(fd, content.data() + done, content.size() - done);
      if (n <= 0) std::abort();
      done += size_t(n);
    }
    close(fd);
    return path_.c_str();
  }

private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_file file;
  const std::string input(reinterpret_cast<const char*>(data), size);

  const char* path = file.fill(input);
  LineListCheckSign(path, "url=", "Ravlo Updates URL's");
  LineListCheckSign(path, "msg=", "Ravlo ");
  UrlListCheckSign(path);

  const size_t half = size / 2;
  path = file.fill("url=" + input.substr(0, half) + "\nsign=" + input.substr(half));
  LineListCheckSign(path, "url=", "Ravlo Updates URL's");

  path = file.fill(input.substr(0, half) + "[signature]" + input.substr(half));
  UrlListCheckSign(path);
  return 0;
}
