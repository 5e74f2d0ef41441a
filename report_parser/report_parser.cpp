#include "report_parser/report_parser.h"

#include <unistd.h>

#include <cstddef>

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
  entry_info_t const ok(entry_ok), skipped(entry_skipped), error(entry_error),
      archive(entry_archive);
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

bool kept_line(const std::string& line) {
  char const first = line.empty() ? '\0' : line[0];
  return first == '/' || first == '>' || first == '\n';
}

void report_invalid(const std::string& line) {
  // One write, so lines of concurrent writers do not interleave.
  std::string const text = "report_parser/report_parser:283:invalid line:'" + line + "'\n";
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t const n = ::write(2, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

const std::vector<pattern_t>& pattern_table() {
  static const std::vector<pattern_t> table = make_table();
  return table;
}

std::string divider_t::whole_lines_t::input(const std::string& chunk) {
  // The held tail has no newline: only the new text needs searching for the first one,
  // so a long line arriving in many chunks is not searched again from its start.
  std::string::size_type search = tail_.size();
  tail_ += chunk;
  std::string kept;
  std::string::size_type begin = 0;
  for (;;) {
    std::string::size_type const newline = tail_.find('\n', search);
    if (newline == std::string::npos) break;
    std::string line = tail_.substr(begin, newline + 1 - begin);
    begin = search = newline + 1;
    if (line[0] == '[') {
      std::string::size_type const close = line.find(']');
      if (close != std::string::npos) line.erase(0, close + 1);
    }
    if (kept_line(line)) kept += line;
  }
  tail_.erase(0, begin);
  return kept;
}

std::vector<std::string> divider_t::input(const std::string& chunk) {
  std::vector<std::string> records;
  std::string const lines = lines_.input(chunk);
  if (lines.empty()) return records;
  std::string::size_type const old_length = held_.size();
  held_ += lines;
  // A boundary may straddle the old and the new text.
  std::string::size_type from = old_length > 2 ? old_length - 2 : 0;
  for (;;) {
    std::string::size_type cut = std::string::npos;
    if (held_ == "\n") {
      cut = 1;
    } else {
      std::string::size_type const top = held_.find("\n/", from);
      if (top != std::string::npos) {
        cut = top + 1;
      } else {
        std::string::size_type const empty = held_.find("\n\n", from);
        if (empty != std::string::npos) cut = empty + 2;
      }
    }
    if (cut == std::string::npos) break;
    records.push_back(held_.substr(0, cut));
    held_.erase(0, cut);
    from = 0;
  }
  return records;
}

entry_t parse_line(const std::string& line) {
  for (const pattern_t& p : pattern_table()) {
    std::string::size_type const pos = line.find(p.pattern);
    if (pos == std::string::npos) continue;
    entry_t entry;
    std::string::size_type level = 0;
    while (level < line.size() && line[level] == '>') ++level;
    entry.level = static_cast<unsigned>(level);
    // Patterns begin with a blank, so they never start inside the leading '>' run.
    entry.path = pos > level ? line.substr(level, pos - level) : std::string();
    entry.action_text = p.action_text;
    if (p.action_text.empty()) entry.message = p.pattern;
    entry.rest = line.substr(pos + p.length);
    entry.info = p.info;
    return entry;
  }
  throw invalid_line(line);
}

void parse_report(std::vector<entry_t>& out, const std::string& record) {
  std::string::size_type begin = 0;
  while (begin < record.size()) {
    std::string::size_type end = record.find('\n', begin);
    if (end == std::string::npos) end = record.size();
    std::string const line = record.substr(begin, end - begin);
    begin = end + 1;
    if (line.empty()) break;
    try {
      entry_t entry = parse_line(line);
      if (!out.empty() && out.back().level == entry.level && out.back().path == entry.path) {
        entry_t& last = out.back();
        last.message += entry.message;
        last.action_text += entry.action_text;
        last.rest += entry.rest;
        last.info.type = entry.info.type;
        if (entry.info.action != entry_action_unknown) last.info.action = entry.info.action;
        if (entry.info.virus != entry_virus_unknown) last.info.virus = entry.info.virus;
      } else {
        out.push_back(entry);
      }
    } catch (const invalid_line& e) {
      report_invalid(e.line());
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
      for (unsigned up = entry.level; up < previous && parent->parent != nullptr; ++up)
        parent = parent->parent;
    }
    parent->items.push_back(archive_t(entry, parent));
    last = &parent->items.back();
    previous = entry.level;
  }
}

}  // namespace report
