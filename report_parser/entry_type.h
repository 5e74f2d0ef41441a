#pragma once

#include <exception>
#include <list>
#include <string>

// The classification of the console scanner's report lines and the records built from
// them. Plain values: no threads, no I/O.
namespace report {

// What a report line says about an object. The three kinds are stored as numbers in
// the statistics files; their fixed underlying type keeps any number read back a valid
// value, which then counts as no known kind.
enum entry_type_t : int {
  entry_unknown = 0,
  entry_ok = 1,
  entry_skipped = 2,
  entry_error = 3,
  entry_archive = 4,
  entry_action = 5,
  entry_virus = 6,
};

// The kind of a threat; meaningful with entry_virus only. The values are stored.
enum entry_virus_type_t : int {
  entry_virus_unknown = 0,
  entry_virus_infected = 1,
  entry_virus_modification = 2,
  entry_virus_suspicious = 3,
  entry_virus_adware = 4,
  entry_virus_dialer = 5,
  entry_virus_joke = 6,
  entry_virus_riskware = 7,
  entry_virus_hacktool = 8,
};

// The word a threat kind goes by in result records, quarantine records and the action
// settings ("infected", "modifications", ... "hacktools"); "" for entry_virus_unknown
// and any number outside the kinds.
const char* virus_type_word(entry_virus_type_t virus);
// The kind a word names, matched exactly; entry_virus_unknown for any other word.
entry_virus_type_t virus_type_of_word(const std::string& word);

// What the scanner or the panel did; meaningful with entry_action only. 5 is unused.
enum entry_action_type_t : int {
  entry_action_unknown = 0,
  entry_action_cured = 1,
  entry_action_deleted = 2,
  entry_action_moved = 3,
  entry_action_ignored = 4,
  entry_action_renamed = 6,
  entry_action_write_error = 7,
};

// The classification of one entry; the constructors keep an action only with
// entry_action and a virus kind only with entry_virus.
struct entry_info_t {
  entry_info_t() = default;
  explicit entry_info_t(entry_type_t type);
  entry_info_t(entry_type_t type, entry_action_type_t action);
  entry_info_t(entry_type_t type, entry_virus_type_t virus);

  entry_type_t type = entry_unknown;
  entry_action_type_t action = entry_action_unknown;
  entry_virus_type_t virus = entry_virus_unknown;
};

// Whether a parsed entry names a threat: a threat line, or an action line merged with
// the threat's line before it ("P infected with T", then "P - cured!"), which keeps the
// threat's kind beside the action.
bool names_threat(const entry_info_t& info);
// Whether a parsed entry is a threat the scanner acted on: an action that names one.
bool threat_acted_on(const entry_info_t& info);

// One parsed report line, or several merged lines about the same object.
struct entry_t {
  unsigned level = 0;       // number of leading '>': depth inside the scanned object
  std::string path;         // the object's name as the line gives it
  std::string message;      // the matched pattern of a non-action line
  std::string action_text;  // the action text of an action line
  std::string rest;         // what follows the pattern (threat name, packer, detail)
  entry_info_t info;
};

// One node of the tree of an object and its archive members. Children are kept in a
// list so that links to them stay valid while siblings are added. `parent` is a
// non-owning link used only while the tree is being built; a copy keeps the link as
// it is, so consumers walk from the root down and never follow it.
class archive_t {
public:
  archive_t() = default;
  archive_t(entry_t entry, archive_t* parent);

  // Whether the predicate holds for this node or, depth first, for any node below it.
  template <class Pred>
  bool find_if(Pred pred) const {
    if (pred(entry)) return true;
    for (const archive_t& item : items)
      if (item.find_if(pred)) return true;
    return false;
  }

  entry_t entry;
  std::list<archive_t> items;
  archive_t* parent = nullptr;
};

// True for an entry of the held type; for std::find_if and archive_t::find_if.
class find_entry_type {
public:
  explicit find_entry_type(entry_type_t type) : type_(type) {}
  bool operator()(const entry_t& entry) const { return entry.info.type == type_; }

private:
  entry_type_t type_;
};

// A report line that matches no pattern of the grammar.
class invalid_line : public std::exception {
public:
  explicit invalid_line(std::string line);
  const char* what() const noexcept override;
  const std::string& line() const { return line_; }

private:
  std::string line_;
  std::string text_;
};

}  // namespace report
