// Standard output that fails the checker: whichever way the verified list goes out, a
// write, flush or close that fails ends the run with the I/O error status and a message
// on standard error, never 0.
#include "listcheck/tests/test_util.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using listcheck_test::run;
using listcheck_test::run_options;
using listcheck_test::run_result;
using listcheck_test::sign_text;
using listcheck_test::write_file;
using zu_test::temp_dir_t;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool starts_with(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// Where the checker keeps the verified payload until it prints it. The copy in a file goes
// out through sendfile; an output sendfile refuses (a file opened for appending, a device)
// has the copy read back and written; without a temporary folder the copy is in memory.
struct road_case {
  const char* name;
  bool copy_in_memory;
  bool append;
};
const road_case kRoads[] = {
    {"copy in a file", false, false},
    {"copy in memory", true, false},
    {"copy read back", false, true},
};

// Files the checker writes may grow to this size; the output file starts just below it,
// so the output fills up part way through the list, like a full file system.
constexpr off_t kFileLimit = off_t(4) << 20;
constexpr off_t kOutputRoom = 1000;

enum class output_kind { dev_full, closed, pipe_closed_early, file_that_fills, file_with_room };

struct output_case {
  const char* name;
  output_kind kind;
  std::string error;  // the system's error text; empty when the list is printed whole
};

class CheckVxlOutput : public ::testing::Test {
protected:
  // A signed list several times larger than a pipe holds, so a reader that stops after the
  // first piece leaves the checker writing.
  void SetUp() override {
    std::string payload;
    for (int n = 0; payload.size() < (size_t(600) << 10); ++n) {
      const std::string text = "http://mirror.example/bases/part-" + std::to_string(1000000 + n) + ".vxd\r\n";
      payload += "url=" + text;
      printed_ += text;
    }
    list_ = dir_.file("list.vxl");
    write_file(list_, payload + "sign=" + sign_text(payload) + "\r\n");
    tmp_ = dir_.file("tmp");
    ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
  }

  run_result check(const road_case& road, const output_case& output, const std::string& out_file) {
    const std::string tmpdir = road.copy_in_memory ? dir_.file("no such folder") : tmp_;
    const int append = road.append ? O_APPEND : 0;
    run_options o;
    switch (output.kind) {
      case output_kind::dev_full: o.in_child = [append] { dup2(open("/dev/full", O_WRONLY | append), 1); }; break;
      case output_kind::closed: o.in_child = [] { close(1); }; break;
      case output_kind::pipe_closed_early:
        o.stop_reading_early = true;
        o.in_child = [append] { fcntl(1, F_SETFL, fcntl(1, F_GETFL) | append); };
        break;
      case output_kind::file_that_fills:
      case output_kind::file_with_room: {
        const bool fills = output.kind == output_kind::file_that_fills;
        o.in_child = [&out_file, append, fills] {
          const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | append, 0600);
          if (fills) {
            // The full file system's error, not the signal a process over its limit gets.
            signal(SIGXFSZ, SIG_IGN);
            if (ftruncate(fd, kFileLimit - kOutputRoom) != 0) _exit(126);
            lseek(fd, 0, SEEK_END);
            const rlimit limit = {rlim_t(kFileLimit), rlim_t(kFileLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
          }
          dup2(fd, 1);
        };
        break;
      }
    }
    return run({"/usr/bin/env", "TMPDIR=" + tmpdir, LISTCHECK_TEST_PROGRAM, "vxl", list_}, o);
  }

  temp_dir_t dir_;
  std::string list_, tmp_, printed_;
};

}  // namespace

TEST_F(CheckVxlOutput, FailedPrintGivesTheIoErrorStatusOnEveryRoad) {
  const output_case outputs[] = {
      {"/dev/full", output_kind::dev_full, "No space left on device"},
      {"closed standard output", output_kind::closed, "Bad file descriptor"},
      // A pipe always takes sendfile, opened for appending or not.
      {"pipe closed early", output_kind::pipe_closed_early, "Broken pipe"},
      {"file that fills up part way", output_kind::file_that_fills, "File too large"},
      {"file with room", output_kind::file_with_room, ""},
  };
  const std::string out_file = dir_.file("out");
  for (const road_case& road : kRoads) {
    for (const output_case& output : outputs) {
      SCOPED_TRACE(std::string(road.name) + ", " + output.name);
      unlink(out_file.c_str());
      const run_result r = check(road, output, out_file);
      if (output.error.empty()) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(read_file(out_file) == printed_) << "the list is not printed whole, once";
        EXPECT_EQ(r.err, "");
        continue;
      }
      EXPECT_EQ(r.exit_code, 74);
      EXPECT_EQ(r.err, "Error: can not print the list of file '" + list_ + "' - " + output.error + "\n");
      // What did go out is the start of the verified list, nothing twice.
      EXPECT_TRUE(starts_with(printed_, r.out)) << r.out.size() << " bytes read";
      if (output.kind == output_kind::pipe_closed_early) {
        EXPECT_FALSE(r.out.empty());
      }
      if (output.kind == output_kind::file_that_fills) {
        const std::string written = read_file(out_file).substr(size_t(kFileLimit - kOutputRoom));
        EXPECT_EQ(written.size(), size_t(kOutputRoom));
        EXPECT_TRUE(starts_with(printed_, written)) << "the output file holds more than the start of the list";
      }
    }
  }
}

// The outcome of a check is the exit status: output that fails turns a success into the
// I/O error status in every mode, and leaves a failure's own status as it is.
TEST_F(CheckVxlOutput, FailedOutputFailsOnlyARunThatWouldSucceed) {
  const std::string text = "http://a.example/\n";
  const std::string url = dir_.file("list.url");
  write_file(url, "[signature]\n" + sign_text(text) + "\n" + text);
  const std::string bad_url = dir_.file("bad.url");
  write_file(bad_url, "[signature]\n" + std::string(80, '1') + "\n" + text);
  const std::string msg = dir_.file("list.msg");
  write_file(msg, "msg=Hello\r\nsign=" + sign_text("msg=Hello\r\n") + "\r\n");
  const std::string bad_vxl = dir_.file("bad.vxl");
  write_file(bad_vxl, "url=http://a.example/\r\nsign=" + std::string(80, '1') + "\r\n");
  const std::string empty_vxl = dir_.file("empty.vxl");
  write_file(empty_vxl, "# none\r\nsign=" + sign_text("") + "\r\n");
  struct mode_case {
    const char* name;
    const char* mode;
    std::string file;
    bool closed;  // standard output closed, else /dev/full
    int code;
  };
  const mode_case cases[] = {
      // What the URL mode prints waits in the C library's buffer: it fails at the close.
      {"url file with a valid signature into /dev/full", "url", url, false, 74},
      {"url file with a valid signature, output closed", "url", url, true, 74},
      {"message file into /dev/full", "msg", msg, false, 74},
      {"url file with a wrong signature keeps its status", "url", bad_url, false, 70},
      {"vxl file with a wrong signature keeps its status", "vxl", bad_vxl, true, 70},
      {"vxl file without urls keeps its status", "vxl", empty_vxl, false, 65},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_options o;
    if (c.closed)
      o.in_child = [] { close(1); };
    else
      o.in_child = [] { dup2(open("/dev/full", O_WRONLY), 1); };
    const run_result r = run({LISTCHECK_TEST_PROGRAM, c.mode, c.file}, o);
    EXPECT_EQ(r.exit_code, c.code);
    const std::string error = c.closed ? "Bad file descriptor" : "No space left on device";
    EXPECT_EQ(r.err, c.code == 74 ? "Error: can not print the list of file '" + c.file + "' - " + error + "\n" : "");
  }
}
