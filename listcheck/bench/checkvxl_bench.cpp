// Time to check a signed 8 MiB vxl file with the checker, beside sha1sum of
// the same file in the same run. The checker here is the test build (same
// sources, test key), since only the test key can sign.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr size_t kFileBytes = size_t(8) << 20;
constexpr int kRuns = 7;

// Runs a program with its standard output thrown away; returns the exit
// status and the wall time in milliseconds.
int run_quiet(const std::vector<std::string>& argv, double* millis) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  waitpid(pid, &status, 0);
  *millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double median_millis(const std::vector<std::string>& argv, int expected_status) {
  std::vector<double> times;
  double t = 0;
  if (run_quiet(argv, &t) != expected_status) {  // warm-up, also checks the outcome
    std::fprintf(stderr, "listcheck_bench: %s did not exit with %d\n", argv[0].c_str(), expected_status);
    std::exit(1);
  }
  for (int k = 0; k < kRuns; ++k) {
    run_quiet(argv, &t);
    times.push_back(t);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/listcheck-bench.XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) return 1;
  const std::string body_path = dir + "/body.vxl", signed_path = dir + "/signed.vxl";

  std::string body;
  body.reserve(kFileBytes);
  for (unsigned n = 0; body.size() < kFileBytes - 200; ++n) {
    char line[160];
    std::snprintf(line, sizeof line, "url=http://mirror%03u.updates.example/bases/daily/part-%07u.vxd\r\n", n % 997, n);
    body += line;
  }
  body += "# end\r\n";
  if (FILE* f = std::fopen(body_path.c_str(), "wb")) {
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
  }
  double t = 0;
  if (run_quiet({LISTCHECK_PYTHON, "-B", LISTCHECK_SIGNER, "--key", LISTCHECK_TEST_KEY, "vxl", body_path, signed_path}, &t) != 0) {
    std::fprintf(stderr, "listcheck_bench: the test signer failed\n");
    return 1;
  }

  const double check = median_millis({LISTCHECK_TEST_PROGRAM, "vxl", signed_path}, 0);
  const double sha1sum = median_millis({"sha1sum", signed_path}, 0);
  std::printf("signed vxl file: %.1f MiB, median of %d runs\n", double(body.size()) / (1 << 20), kRuns);
  std::printf("  ravlo-listcheck vxl: %8.2f ms\n", check);
  std::printf("  sha1sum:             %8.2f ms\n", sha1sum);
  std::printf("  ratio:               %8.2f\n", check / sha1sum);

  unlink(body_path.c_str());
  unlink(signed_path.c_str());
  rmdir(dir.c_str());
  return 0;
}
