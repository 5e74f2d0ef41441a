// The checker on signed vxl files beside sha1sum of the same files, in the same run:
// time and peak memory for an 8 MiB file, and how both grow at 1x, 10x and 100x. The
// checker here is the test build (same sources, test key), since only the test key can
// sign.
#include "report_parser/bench/measure.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 7;

// Writes a signed vxl file of about `bytes` bytes; false when the signer fails.
bool write_signed(const std::string& dir, const std::string& name, std::size_t bytes) {
  std::string const body_path = dir + "/" + name + ".body", signed_path = dir + "/" + name;
  FILE* out = std::fopen(body_path.c_str(), "wb");
  if (out == nullptr) return false;
  std::size_t written = 0;
  for (unsigned n = 0; written < bytes - 200; ++n) {
    char line[160];
    int const length = std::snprintf(line, sizeof line,
                                     "url=http://mirror%03u.updates.example/bases/daily/part-%07u.vxd\r\n", n % 997, n);
    written += std::fwrite(line, 1, static_cast<std::size_t>(length), out);
  }
  std::fputs("# end\r\n", out);
  std::fclose(out);
  bench::figure_t const signer = bench::run_program(
      {LISTCHECK_PYTHON, "-B", LISTCHECK_SIGNER, "--key", LISTCHECK_TEST_KEY, "vxl", body_path, signed_path});
  unlink(body_path.c_str());
  return signer.status == 0;
}

std::vector<bench::figure_t> checker_and_sha1sum(const std::string& path) {
  return bench::interleaved(kRounds, {[&] {
                                        return bench::run_program({LISTCHECK_TEST_PROGRAM, "vxl", path});
                                      },
                                      [&] {
                                        return bench::run_program({"sha1sum", path});
                                      }});
}

}  // namespace

int main() {
  std::string const dir = bench::temp_folder("listcheck-bench");
  std::printf("ravlo-listcheck vxl beside sha1sum, medians of %d interleaved rounds\n", kRounds);
  struct size_row {
    const char* name;
    std::size_t bytes;
  } const sizes[] = {{"8 MiB (goal: ratio <= 1.3)", std::size_t(8) << 20},
                     {"growth 1x: 0.8 MiB", (std::size_t(8) << 20) / 10},
                     {"growth 10x: 8 MiB", std::size_t(8) << 20},
                     {"growth 100x: 80 MiB", std::size_t(80) << 20}};
  for (const size_row& row : sizes) {
    std::string const name = "list-" + std::to_string(row.bytes) + ".vxl";
    std::string const path = dir + "/" + name;
    if (access(path.c_str(), R_OK) != 0 && !write_signed(dir, name, row.bytes)) {
      std::fprintf(stderr, "listcheck_bench: the test signer failed\n");
      return 1;
    }
    std::vector<bench::figure_t> const f = checker_and_sha1sum(path);
    if (f[0].status != 0 || f[1].status != 0) {
      std::fprintf(stderr, "listcheck_bench: a run failed (%d, %d)\n", f[0].status, f[1].status);
      return 1;
    }
    std::printf("  %-28s checker %8.2f ms %7.1f MiB   sha1sum %8.2f ms %7.1f MiB   ratio %5.2f\n", row.name,
                f[0].millis, f[0].peak_mib, f[1].millis, f[1].peak_mib, f[0].millis / f[1].millis);
  }
  for (std::size_t bytes : {(std::size_t(8) << 20) / 10, std::size_t(8) << 20, std::size_t(80) << 20})
    unlink((dir + "/list-" + std::to_string(bytes) + ".vxl").c_str());
  rmdir(dir.c_str());
  return 0;
}
