// The report grammar on scanner output, beside `wc -l` reading the same file in the same
// run: a realistic report (clean files, threats, cures, archives with members, errors,
// the scanner's own notes) read in the scanner pipe's 4095-byte pieces and handed over
// in one piece, one archive record of many members, and how time and memory grow.
#include "report_parser/bench/measure.h"
#include "report_parser/report_parser.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Rounds per interleaved comparison; the 2,000,000-member archive uses 3 instead.
constexpr int kRounds = 5;

// A deterministic stream of numbers for the generator.
struct lcg_t {
  std::uint64_t state = 20261217;
  // Returns the upper state bits reduced modulo bound, so bound must be non-zero. The fixed seed
  // makes every run produce the same report.
  unsigned next(unsigned bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state >> 33) % bound);
  }
};

// Writes a realistic report of about `bytes` bytes, ended by the batch's empty line.
void write_report(const std::string& path, std::size_t bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  // Any failure to create an input ends the whole benchmark.
  if (out == nullptr) std::exit(1);
  lcg_t rng;
  std::size_t written = 0;
  auto put = [&](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    written += line.size();
  };
  put("Ravlo console scanner, bases of 17.12.2026, 4871023 records\n");
  static const char* const exts[] = {".txt", ".pdf", ".so", ".png", ".conf", ".odt", ".html"};
  // Writing stops only once at least bytes have gone out, so a file can overshoot by its last
  // item, up to a whole archive.
  for (unsigned n = 0; written < bytes; ++n) {
    // Every 500 files share a project directory and every 40 a module directory.
    std::string const dir = "/home/user/projects/p" + std::to_string(n / 500) + "/src/module" + std::to_string(n / 40);
    std::string const file = dir + "/file-" + std::to_string(n) + exts[n % 7];
    // Out of 1000, kind chooses the mix: 860 clean, 40 zero-size, 10 infected and cured, 5
    // heuristic, 15 read errors, 10 open errors, 50 archives and 10 progress lines.
    unsigned const kind = rng.next(1000);
    if (kind < 860) {
      put(file + " - Ok\n");
    } else if (kind < 900) {
      put(file + " - the size of the file is equal to zero, skipped\n");
    } else if (kind < 910) {
      put(file + " infected with EICAR-Test-File\n");
      put(file + " - cured!\n");
    } else if (kind < 915) {
      put(file + " probably infected with Heur.Trojan.Generic\n");
    } else if (kind < 930) {
      put(file + " - read error!\n");
    } else if (kind < 940) {
      put(file + " - cannot open file with error: 13\n");
    } else if (kind < 990) {
      std::string const archive = dir + "/bundle-" + std::to_string(n) + ".zip";
      put(archive + " - archive\n");
      // Each archive gets 2 to 13 members, and about one member in 50 is infected and incurable.
      unsigned const members = 2 + rng.next(12);
      for (unsigned m = 0; m < members; ++m) {
        std::string const member = ">" + archive + "/docs/part-" + std::to_string(m) + exts[m % 7];
        if (rng.next(50) == 0) {
          put(member + " infected with Trojan.Dropper.Agent\n");
          put(member + " - incurable\n");
        } else {
          put(member + " - Ok\n");
        }
      }
    } else {
      put("[ " + std::to_string(n % 100) + "% ]\n");
    }
  }
  put("\n");
  std::fclose(out);
}

// Writes one archive record of `members` member lines and returns its size.
std::size_t write_archive(const std::string& path, unsigned members) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::exit(1);
  std::string const archive = "/home/user/downloads/backup-2026.tar.gz";
  std::string text = archive + " - archive\n";
  std::size_t size = 0;
  for (unsigned m = 0; m < members; ++m) {
    text += ">" + archive + "/home/user/mail/inbox/message-" + std::to_string(m) + ".eml - Ok\n";
    // Text is flushed each time it passes 1 MiB, so even two million members never sit in memory
    // at once.
    if (text.size() > (1u << 20)) {
      size += std::fwrite(text.data(), 1, text.size(), out);
      text.clear();
    }
  }
  text += "\n";
  size += std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  // The size is the sum of what fwrite reports.
  return size;
}

std::size_t file_size(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return 0;
  std::fseek(in, 0, SEEK_END);
  long const size = std::ftell(in);
  std::fclose(in);
  return static_cast<std::size_t>(size);
}

// How far the work goes, so that each step's cost shows.
enum stage_t { read_only, cut_records, parse_entries };

// The report grammar over a file read in pieces of `piece` bytes (0: the whole file in
// one piece): records cut, each record's entries parsed.
void parse_file(const std::string& path, std::size_t piece, stage_t stage = parse_entries) {
  int const fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) std::exit(1);
  report::divider_t divider;
  std::size_t records = 0, entries = 0;
  auto take = [&](const std::string& chunk) {
    if (stage == read_only) {
      // In read_only, records counts non-empty chunks and entries is forced to 1. The exit check
      // at the end then fails only when nothing was read.
      records += chunk.size() != 0;
      entries = 1;
      return;
    }
    for (const std::string& record : divider.input(chunk)) {
      if (stage == cut_records) {
        ++records;
        // cut_records skips parsing, so the difference from a full run shows the parsing cost.
        entries = 1;
        continue;
      }
      ++records;
      std::vector<report::entry_t> parsed;
      report::parse_report(parsed, record);
      entries += parsed.size();
    }
  };
  if (piece == 0) {
    // The buffer is sized from file_size and filled in a loop because read may return fewer bytes.
    // It is trimmed to what actually arrived.
    std::string whole(file_size(path), '\0');
    std::size_t got = 0;
    while (got < whole.size()) {
      ssize_t const n = read(fd, &whole[got], whole.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    whole.resize(got);
    take(whole);
  } else {
    std::string chunk(piece, '\0');
    for (;;) {
      ssize_t const n = read(fd, &chunk[0], piece);
      if (n <= 0) break;
      take(std::string(chunk.data(), static_cast<std::size_t>(n)));
    }
  }
  close(fd);
  // Exit code 2 leaves the child without writing its figure. run_in_child then reads nothing and
  // returns a default figure with 0 ms and status -1.
  if (records == 0 || entries == 0) std::exit(2);
}

bench::figure_t parse_in_child(const std::string& path, std::size_t piece, stage_t stage = parse_entries) {
  // The lambda runs only in the forked child, while this call waits for it.
  return bench::run_in_child([&] { parse_file(path, piece, stage); });
}

void print_pair(const char* what, const bench::figure_t& ours, const bench::figure_t& floor) {
  if (ours.millis < 0) {
    std::printf("  %-44s ours over the time limit   wc -l %8.1f ms\n", what, floor.millis);
    return;
  }
  // The ratio is printed twice, plain and as a share of speed. For example, 500 ms against 100 ms
  // gives "ratio 5.00 (1/5.0 of its speed)".
  std::printf("  %-44s ours %9.1f ms   wc -l %8.1f ms   ratio %6.2f (1/%.1f of its speed)\n", what, ours.millis,
              floor.millis, ours.millis / floor.millis, ours.millis / floor.millis);
}

void print_growth(const char* what, double mb, const bench::figure_t& f) {
  if (f.millis < 0) {
    std::printf("  %-28s %9.2f MB  over the time limit\n", what, mb);
    return;
  }
  // The multiple compares peak bytes with text bytes; for example, 80 MiB over 40 MB gives 2.10.
  std::printf("  %-28s %9.2f MB  %9.1f ms  %8.2f ms/MB  peak %8.1f MiB  (%5.2f x the text)\n", what, mb, f.millis,
              f.millis / mb, f.peak_mib, f.peak_mib * 1048576.0 / (mb * 1e6));
}

}  // namespace

int main() {
  // Line buffering makes each result line appear as soon as it is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string const dir = bench::temp_folder("report-parser-bench");
  std::vector<std::string> files;

  std::printf("report grammar, medians of %d interleaved rounds\n", kRounds);
  std::string const report = dir + "/report-40MB.txt";
  write_report(report, 40 * 1000 * 1000);
  files.push_back(report);
  double const report_mb = file_size(report) / 1e6;
  // Contender order sets the indices used below: 4095-byte pieces, then wc -l, then one piece.
  std::vector<bench::figure_t> const pieces =
      bench::interleaved(kRounds, {[&] { return parse_in_child(report, 4095); },
                                   [&] {
                                     return bench::run_program({"wc", "-l", report});
                                   },
                                   [&] { return parse_in_child(report, 0); }});
  std::printf("realistic report of %.1f MB:\n", report_mb);
  print_pair("in 4095-byte pieces (goal: ratio <= 5)", pieces[0], pieces[1]);
  print_pair("in one piece", pieces[2], pieces[1]);
  std::vector<bench::figure_t> const steps =
      bench::interleaved(kRounds, {[&] { return parse_in_child(report, 4095, read_only); },
                                   [&] { return parse_in_child(report, 4095, cut_records); }});
  // Each share is a difference between medians from separate runs, so a share can come out
  // negative.
  std::printf("  where the time goes: reading the pieces %.1f ms, cutting records %.1f ms, parsing entries %.1f ms\n",
              steps[0].millis, steps[1].millis - steps[0].millis, pieces[0].millis - steps[1].millis);

  std::printf("growth of the realistic report (time, peak memory):\n");
  for (std::size_t mb : {1u, 10u, 100u}) {
    std::string const path = dir + "/report-" + std::to_string(mb) + ".txt";
    // Sizes are mb times 400,000 bytes, so the labels are multiples of 0.4 MB: "1x" is about 0.4
    // MB and "100x" about 40 MB.
    write_report(path, mb * 400 * 1000);
    files.push_back(path);
    double const size = file_size(path) / 1e6;
    std::vector<bench::figure_t> const f = bench::interleaved(
        kRounds, {[&] { return parse_in_child(path, 4095); }, [&] { return parse_in_child(path, 0); }});
    print_growth((std::to_string(mb) + "x in 4095-byte pieces").c_str(), size, f[0]);
    print_growth((std::to_string(mb) + "x in one piece").c_str(), size, f[1]);
  }

  std::printf("one archive record (goal: linear, memory at most 2x its text):\n");
  for (unsigned members : {20000u, 200000u, 2000000u}) {
    std::string const path = dir + "/archive-" + std::to_string(members) + ".txt";
    double const size = write_archive(path, members) / 1e6;
    files.push_back(path);
    // The largest archive gets 3 rounds to bound the run time.
    std::vector<bench::figure_t> const f = bench::interleaved(
        members >= 2000000u ? 3 : kRounds,
        {[&] { return parse_in_child(path, 4095); }, [&] { return parse_in_child(path, 4095, cut_records); }});
    print_growth((std::to_string(members) + " members").c_str(), size, f[0]);
    print_growth("  of which cutting the record", size, f[1]);
  }

  // Files are removed before the folder, since rmdir removes only an empty folder.
  for (const std::string& f : files) unlink(f.c_str());
  rmdir(dir.c_str());
  return 0;
}
