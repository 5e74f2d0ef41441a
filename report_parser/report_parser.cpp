#include "report_parser/report_parser.h"

#include "common/zu_log.h"

#include <string.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace report {

namespace {

pattern_t row(const char* pattern, entry_info_t info) {
  std::string const text(pattern);
  return pattern_t{text, "", static_cast<unsigned>(text.size()), info};
}

pattern_t action_row(const char* pattern, entry_info_t info) {
  std::string const text(pattern);
  return pattern_t{text, text, static_cast<unsigned>(text.size()), info};
}

std::vector<pattern_t> make_table() {
  entry_info_t const ok(entry_ok), skipped(entry_skipped), error(entry_error), archive(entry_archive);
  auto action = [](entry_action_type_t a) { return entry_info_t(entry_action, a); };
  auto virus = [](entry_virus_type_t v) { return entry_info_t(entry_virus, v); };
  // The order decides: longer texts that contain a shorter one come first (the
  // "(Permission denied)" abort, "probably infected with", "modification of").
  return {
      row(" - Ok", ok),
      row(" - skipped", skipped),
      row(" - the size of the file is equal to zero, skipped", skipped),
      row(" - is a socket, skipped", skipped),
      row(" - is a link, skipped", skipped),
      row(" - ignored because a link to scanned path", skipped),
      row(" - ignored because of specified in the ExcludePaths option", skipped),
      row(" - ignored because is specified in the ExcludePaths option", skipped),
      row(" - scanning of this object is aborted (Permission denied)", skipped),
      row(" - scanning of this object is aborted", error),
      action_row(" - write error!", action(entry_action_write_error)),
      row(" - read error!", error),
      row(" - cannot open file with error: ", error),
      row(" - splitted file, skipped", error),
      row(" - got too long pathname during expansion of the path", error),
      row(" - got too long pathname during expansion of the path", error),
      row(" - file too large, skipped", error),
      row(" - no memory", error),
      row(" - error read link", error),
      row(" - cannot get file attributes with error: ", error),
      row(" - header CRC error!", error),
      row(" - decompression error!", error),
      row(" - password protected, skipped", error),
      row(" - archive", archive),
      action_row(" - cured!", action(entry_action_cured)),
      action_row(" - deleted!", action(entry_action_deleted)),
      action_row(" - moved!", action(entry_action_moved)),
      action_row(" - ignored!", action(entry_action_ignored)),
      row(" - nesting limit!", error),
      row(" probably infected with ", virus(entry_virus_suspicious)),
      row(" infected with modification of ", virus(entry_virus_modification)),
      row(" infected with ", virus(entry_virus_infected)),
      row(" packed by ", archive),
      row(" immunized by ", virus(entry_virus_infected)),
      row(" - not enough memory to extract!", error),
      action_row(" - eradicated!", action(entry_action_deleted)),
      row(" contains an advertising software", virus(entry_virus_adware)),
      row(" contains a dialer program", virus(entry_virus_dialer)),
      row(" contains a joke (hoax) program", virus(entry_virus_joke)),
      row(" contains a potentially dangerous software", virus(entry_virus_riskware)),
      row(" contains an intrusion tool", virus(entry_virus_hacktool)),
      // An error that names an action text: the record's action word becomes it.
      action_row(" - incurable", error),
  };
}

// The table regrouped for the search from a line's end: rows by the pattern's fourth
// character (every pattern is longer than that), and for each row the rows that hold its
// pattern further in (" infected with " inside " probably infected with ").
struct grammar_t {
  struct holder_t {
    std::size_t row;
    std::size_t offset;
  };

  grammar_t() : rows(make_table()), holders(rows.size()) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      by_key[static_cast<unsigned char>(rows[r].pattern[3])].push_back(r);
      for (std::size_t h = 0; h < rows.size(); ++h) {
        std::string::size_type const at = rows[h].pattern.find(rows[r].pattern, 1);
        if (h != r && at != std::string::npos) holders[r].push_back(holder_t{h, at});
      }
    }
  }

  std::vector<pattern_t> rows;
  std::vector<std::size_t> by_key[256];
  std::vector<std::vector<holder_t>> holders;
};

const grammar_t& grammar() {
  static const grammar_t instance;
  return instance;
}

bool matches_at(const char* line, std::size_t size, std::size_t at, const pattern_t& row) {
  return row.length <= size - at && std::memcmp(line + at, row.pattern.data(), row.length) == 0;
}

struct verdict_t {
  std::size_t pos;
  const pattern_t* row;  // null when no pattern occurs in the line
};

// A line's verdict is the last pattern in it: the occurrence that starts last, where one
// inside a longer pattern's occurrence counts as that longer one and, at one position,
// the earlier row wins. A file name may hold any of the verdict texts, but the scanner
// always ends the line with its own, so "/d/evil - Ok.exe infected with V" is a threat
// in "/d/evil - Ok.exe", and "/d/a infected with V - Ok" a clean file of that name.
verdict_t find_verdict(const grammar_t& g, const char* line, std::size_t size) {
  // The blanks are few and the verdict near the end: a plain backward walk beats a call.
  for (std::size_t at = size; at-- > 0;) {
    if (line[at] != ' ' || size - at < 4) continue;
    for (std::size_t r : g.by_key[static_cast<unsigned char>(line[at + 3])]) {
      if (!matches_at(line, size, at, g.rows[r])) continue;
      for (const grammar_t::holder_t& h : g.holders[r])
        if (h.offset <= at && matches_at(line, size, at - h.offset, g.rows[h.row]))
          return verdict_t{at - h.offset, &g.rows[h.row]};
      return verdict_t{at, &g.rows[r]};
    }
  }
  return verdict_t{0, nullptr};
}

std::size_t level_of(const char* line, std::size_t size) {
  std::size_t level = 0;
  while (level < size && line[level] == '>') ++level;
  return level;
}

// Fills `entry` from a line (without its newline); false when no pattern occurs in it.
bool parse_into(const grammar_t& g, const char* line, std::size_t size, entry_t& entry) {
  verdict_t const v = find_verdict(g, line, size);
  if (v.row == nullptr) return false;
  std::size_t const level = level_of(line, size);
  entry.level = static_cast<unsigned>(level);
  // Patterns begin with a blank, so they never start inside the leading '>' run.
  entry.path.assign(line + level, v.pos > level ? v.pos - level : 0);
  entry.action_text = v.row->action_text;
  if (v.row->action_text.empty())
    entry.message = v.row->pattern;
  else
    entry.message.clear();
  entry.rest.assign(line + v.pos + v.row->length, size - v.pos - v.row->length);
  entry.info = v.row->info;
  return true;
}

// The error entry of a line that no pattern reads, so that the object it names is not
// lost: its name is what stands before the last " - ", where the scanner puts its
// verdicts, or the whole line; the unread text is kept as the rest. The name is empty
// when the line holds none.
void unreadable_into(const char* line, std::size_t size, entry_t& entry) {
  std::size_t const level = level_of(line, size);
  std::size_t cut = size;
  for (std::size_t at = size; at > level;) {
    const void* dash = ::memrchr(line + level, '-', at - level);
    if (dash == nullptr) break;
    std::size_t const d = static_cast<std::size_t>(static_cast<const char*>(dash) - line);
    if (d > level && d + 1 < size && line[d - 1] == ' ' && line[d + 1] == ' ') {
      cut = d - 1;
      break;
    }
    at = d;
  }
  entry.level = static_cast<unsigned>(level);
  entry.path.assign(line + level, cut - level);
  entry.message.clear();
  entry.action_text.clear();
  entry.rest.assign(line + cut, size - cut);
  entry.info = entry_info_t(entry_error);
}

// Through the panel's log, whose threshold decides: a caller that reads hostile output by
// the million (a fuzzer) silences it there.
void report_invalid(const char* line, std::size_t size) {
  if (!zu::log_admits(zu::level_alert)) return;
  zu::log_at(zu::level_alert, "report_parser/report_parser:283:invalid line:'" + std::string(line, size) + "'");
}

// A later line about the object of the entry before it completes that entry.
void merge_into(entry_t& last, const entry_t& entry) {
  last.message += entry.message;
  last.action_text += entry.action_text;
  last.rest += entry.rest;
  // A failure the scanner reports on a threat (" - incurable" after "infected with")
  // leaves it a threat: taking the error's type would hide what was found.
  if (last.info.type == entry_virus && entry.info.type == entry_error) return;
  last.info.type = entry.info.type;
  if (entry.info.action != entry_action_unknown) last.info.action = entry.info.action;
  if (entry.info.virus != entry_virus_unknown) last.info.virus = entry.info.virus;
}

// The end of the object name of a top-level line, or npos when no pattern reads it.
std::size_t path_end(const char* line, std::size_t size) {
  verdict_t const v = find_verdict(grammar(), line, size);
  return v.row != nullptr ? v.pos : std::string::npos;
}

// Whether two consecutive top-level lines (without newlines) report the same object, as
// "P infected with T" and then "P - cured!" do.
bool same_object(const char* a, std::size_t a_size, const char* b, std::size_t b_size) {
  // A name ends where its verdict begins, with a blank: equal names mean equal lines up to
  // and including the first blank of either. Lines of different files mostly fail here.
  const void* blank = std::memchr(b, ' ', b_size);
  if (blank == nullptr) return false;
  std::size_t const first_blank = static_cast<std::size_t>(static_cast<const char*>(blank) - b);
  if (first_blank >= a_size || std::memcmp(a, b, first_blank + 1) != 0) return false;
  std::size_t const end = path_end(b, b_size);
  return end != std::string::npos && end < a_size && path_end(a, a_size) == end && std::memcmp(a, b, end) == 0;
}

// Whether a line of the scanner's output (with its newline) belongs to the report; a
// bracketed note glued to its start is cut off.
bool report_line(const char*& line, std::size_t& size) {
  if (line[0] == '[') {
    const void* close = std::memchr(line, ']', size);
    if (close != nullptr) {
      std::size_t const skip = static_cast<std::size_t>(static_cast<const char*>(close) - line) + 1;
      // A line of only a bracketed note is progress, not the empty line that ends a batch.
      if (skip + 1 == size) return false;
      line += skip;
      size -= skip;
    }
  }
  char const first = line[0];
  return first == '/' || first == '>' || first == '\n';
}

}  // namespace

const std::vector<pattern_t>& pattern_table() { return grammar().rows; }

template <class Take>
void divider_t::whole_lines_t::each_line(const std::string& chunk, Take take) {
  const char* p = chunk.data();
  const char* const end = p + chunk.size();
  if (!tail_.empty()) {
    // The held tail has no newline: only the new text needs searching for one.
    const char* const newline = static_cast<const char*>(std::memchr(p, '\n', chunk.size()));
    if (newline == nullptr) {
      tail_.append(p, chunk.size());
      return;
    }
    tail_.append(p, static_cast<std::size_t>(newline + 1 - p));
    p = newline + 1;
    const char* line = tail_.data();
    std::size_t size = tail_.size();
    if (report_line(line, size)) take(line, size);
    tail_.clear();
  }
  while (p < end) {
    const char* const newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (newline == nullptr) {
      tail_.assign(p, static_cast<std::size_t>(end - p));
      break;
    }
    const char* line = p;
    std::size_t size = static_cast<std::size_t>(newline + 1 - p);
    p = newline + 1;
    if (report_line(line, size)) take(line, size);
  }
}

std::string divider_t::whole_lines_t::input(const std::string& chunk) {
  std::string kept;
  kept.reserve(tail_.size() + chunk.size());
  // Lines that follow each other in the chunk are copied as one run.
  const char* run = nullptr;
  std::size_t run_size = 0;
  each_line(chunk, [&](const char* line, std::size_t size) {
    if (run != nullptr && run + run_size == line) {
      run_size += size;
      return;
    }
    if (run != nullptr) kept.append(run, run_size);
    run = nullptr;
    run_size = 0;
    // A line completed from the held tail is copied at once: the tail is reused.
    if (line < chunk.data() || line >= chunk.data() + chunk.size()) {
      kept.append(line, size);
      return;
    }
    run = line;
    run_size = size;
  });
  if (run != nullptr) kept.append(run, run_size);
  return kept;
}

void divider_t::add_line(const char* line, std::size_t size, std::vector<std::string>& records) {
  if (line[0] == '\n') {
    // An empty line ends the record and stays in it; a lone one is a record of its own.
    held_.append(line, size);
    records.push_back(std::move(held_));
    held_.clear();
    return;
  }
  // A top-level line names a new object, unless it goes on about the object of the
  // top-level line right before it.
  if (line[0] == '/' && !held_.empty() &&
      !(held_[last_line_] == '/' &&
        same_object(held_.data() + last_line_, held_.size() - 1 - last_line_, line, size - 1))) {
    records.push_back(std::move(held_));
    held_.clear();
  }
  last_line_ = held_.size();
  held_.append(line, size);
}

std::vector<std::string> divider_t::input(const std::string& chunk) {
  std::vector<std::string> records;
  records.reserve(chunk.size() / 64 + 1);
  lines_.each_line(chunk, [&](const char* line, std::size_t size) { add_line(line, size, records); });
  return records;
}

entry_t parse_line(const std::string& line) {
  entry_t entry;
  if (!parse_into(grammar(), line.data(), line.size(), entry)) throw invalid_line(line);
  return entry;
}

void parse_report(std::vector<entry_t>& out, const std::string& record) {
  const grammar_t& g = grammar();
  const char* const text = record.data();
  std::size_t const size = record.size();
  // The entries get their room at once: growing would copy every entry several times and
  // leave the list of a long archive record up to twice its size.
  std::size_t lines = 1;
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', size - (p - text)))) != nullptr; ++p)
    ++lines;
  if (out.capacity() - out.size() < lines) out.reserve(std::max(out.size() + lines, 2 * out.capacity()));
  std::size_t const first = out.size();
  std::size_t begin = 0;
  while (begin < size) {
    const void* newline = std::memchr(text + begin, '\n', size - begin);
    std::size_t const end =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - text) : size;
    if (end == begin) break;
    const char* const line = text + begin;
    std::size_t const length = end - begin;
    begin = end + 1;
    out.emplace_back();
    entry_t& entry = out.back();
    if (!parse_into(g, line, length, entry)) {
      // Never dropped: the object the scanner named is reported as not checked.
      report_invalid(line, length);
      unreadable_into(line, length, entry);
    }
    if (out.size() > first + 1) {
      entry_t& last = out[out.size() - 2];
      if (last.level == entry.level && last.path == entry.path) {
        merge_into(last, entry);
        out.pop_back();
      }
    }
  }
}

void fill_archive(archive_t& root, const std::vector<entry_t>& entries) {
  if (entries.empty()) return;
  root.entry = entries.front();
  archive_t* last = &root;
  unsigned previous = entries.front().level;
  for (std::vector<entry_t>::size_type i = 1; i < entries.size(); ++i) {
    const entry_t& entry = entries[i];
    archive_t* parent;
    if (entry.level > previous) {
      parent = last;
    } else {
      parent = last->parent != nullptr ? last->parent : last;
      for (unsigned up = entry.level; up < previous && parent->parent != nullptr; ++up) parent = parent->parent;
    }
    parent->items.push_back(archive_t(entry, parent));
    last = &parent->items.back();
    previous = entry.level;
  }
}

}  // namespace report
