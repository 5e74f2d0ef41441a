#pragma once

#include "report_parser/entry_type.h"

#include <cstddef>
#include <string>
#include <vector>

// The grammar of the console scanner's output: complete report lines, records of one
// top-level object each, and the entries of a record.
namespace report {

// One row of the grammar: a line holding `pattern` is classified as `info`.
struct pattern_t {
  std::string pattern;
  std::string action_text;
  unsigned length;
  entry_info_t info;
};

// The rows of the grammar. A line is classified by the pattern that stands last in it
// (one inside a longer pattern counts as the longer one; at one position the earlier
// row wins): the text before it is the object's name. Built once, then only read.
const std::vector<pattern_t>& pattern_table();

// Cuts a stream of output chunks into records: a top-level line ('/') with its member
// lines ('>'), ended by an empty line, which stays in the record, or before the next
// top-level line unless that one goes on about the object of the top-level line right
// before it ("P infected with T", then "P - cured!"). A plain value; one per stream.
class divider_t {
public:
  // Turns chunks into complete report lines, dropping the scanner's other output: a
  // bracketed note glued to a path is cut off, a line of only such a note is dropped.
  class whole_lines_t {
  public:
    // The complete report lines the held text now gives, each with its newline.
    std::string input(const std::string& chunk);

  private:
    friend class divider_t;
    // Calls take(line, length) for each report line the held tail and the chunk now
    // complete, in order; a line may point into the chunk or into the tail.
    template <class Take>
    void each_line(const std::string& chunk, Take take);

    std::string tail_;
  };

  // The records completed by this chunk, oldest first.
  std::vector<std::string> input(const std::string& chunk);

private:
  void add_line(const char* line, std::size_t length, std::vector<std::string>& records);

  whole_lines_t lines_;
  std::string held_;           // whole lines of the open record
  std::size_t last_line_ = 0;  // where the held text's last line starts
};

// The entry of one line (without its newline); throws invalid_line when no pattern of
// the grammar occurs in it.
entry_t parse_line(const std::string& line);

// Appends the entries of one record to `out`, up to its first empty line. Lines about
// the same object as the previous entry merge into it; an error merged into a threat
// leaves it a threat. A line that matches nothing is reported on standard error and
// becomes an error entry for the name it holds (empty when it holds none).
void parse_report(std::vector<entry_t>& out, const std::string& record);

// Fills a fresh root with the tree of the entries: the first entry is the root, deeper
// entries hang below the entry before them.
void fill_archive(archive_t& root, const std::vector<entry_t>& entries);

}  // namespace report
