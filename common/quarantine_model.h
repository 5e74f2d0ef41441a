#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zu {

// One line of an information file: "key = value\n".
class info_file_line {
public:
  info_file_line(const std::string& key, const std::string& value);
  info_file_line(const std::string& key, std::uint32_t value);
  info_file_line(const std::string& key, std::int32_t value);
  info_file_line(const std::string& key, const std::vector<std::string>& value);
  info_file_line(const std::string& key, const std::vector<std::pair<std::string, std::string>>& value);
  // A whole line as read from a file; the line break is added.
  explicit info_file_line(const std::string& line);

  const std::string& str() const { return line_; }
  // Key and value; throws zu_error_t when the line has no "=", blank or tab.
  std::pair<std::string, std::string> str_pair() const;

private:
  std::string line_;
};

// One quarantine entry, or a user's file about to become one.
class qu_file_t {
public:
  // What the information file beside a stored file records.
  struct qu_file_status_t {
    std::int32_t time = 0;
    std::string original_name;
    std::string quarantine_name;
    std::uint32_t mode = 0;
    std::uint32_t uid = static_cast<std::uint32_t>(-1);
    std::uint32_t gid = static_cast<std::uint32_t>(-1);
    std::vector<std::string> virus_list;
    std::vector<std::pair<std::string, std::string>> ext_virus_list;
    std::string process;
    std::uint32_t p_uid = 0;
    std::uint32_t p_gid = 0;
    std::string type;
    std::string state;  // "temp" for a backup copy
    std::string report;
  };

  qu_file_t() = default;
  // With `in_quarantine` false the path is the user's file; with true it is a stored
  // file whose information file is read (a bad one is reported on standard error and
  // the stored file's own values stay).
  qu_file_t(const std::string& path, bool in_quarantine);

  std::uint64_t size() const { return file_size; }
  const std::string& get_current_path() const { return current_path; }
  std::string get_info_file_name() const { return status.quarantine_name + info_suffix(); }

  // stat of a regular file: time = now, mode, owner, group and size. Without
  // `follow_links` a symbolic link is no regular file.
  void set_default_info(const std::string& path, bool follow_links = true);
  // Reads an information file into the record. A missing file changes nothing; a
  // malformed number throws zu_error_t naming the key (fields read before it stay set).
  void set_info_from_file(const std::string& path);
  // Gives the file at current_path the recorded mode and owner, refusing a symbolic
  // link; failures of chmod and chown are reported on standard error only.
  void apply_info();

  static const char* info_suffix() { return "__file_info"; }

  qu_file_status_t status;
  std::string current_path;
  std::uint64_t file_size = 0;
  // The information file beside the stored file is there but was not read: a link,
  // not a regular file, or another user's. The record keeps the stored file's values.
  bool damaged_info = false;
};

typedef std::vector<boost::shared_ptr<qu_file_t>> qu_file_list_t;

// The quarantine store: files kept in one directory, each with an information file
// beside it. It keeps no state beyond its settings; every operation works on the disk
// and on the record handed to it. GTK thread only; takes no lock.
class quarantine_model_t {
public:
  // mode, uid and gid are given to stored files; -1 leaves them alone.
  quarantine_model_t(const std::string& directory, std::uint32_t mode, std::uint32_t uid, std::uint32_t gid);

  // Stores the record's current_path by copying (`copy`) or by moving it. An earlier
  // entry of the same original is replaced, others are never touched. The entry
  // appears whole with its information file, and a moved file leaves its place only
  // after that.
  void to_quarantine(qu_file_t& record, bool copy);
  // Stores a copy marked "temp".
  void make_backup(qu_file_t& record);
  // Moves the stored file back to original_name, which must be absolute and hold no
  // ".." component; on the way there only links of root or of this user are followed.
  // A file standing there is replaced only with `replace_existing`; otherwise the
  // restore is refused and nothing changes. A stored file that is a symbolic link is
  // refused. The recorded owner and mode reach the file before it takes the original
  // name, and the stored and information files go only once that name is on disk.
  void restore(qu_file_t& record, bool replace_existing = false);
  // Deletes the stored file and its information file.
  void remove(qu_file_t& record);
  // All entries, in the order of the directory listing; a failed listing gives none.
  // Partial copies and symbolic links are no entries.
  qu_file_list_t get_file_list() const;
  // Removes what interrupted operations left: partial copies, information files whose
  // stored file is gone, and the temporary files of restores cut short, wherever noted.
  // An information file is kept while it is the only record of a restored file's mode.
  void remove_incomplete() const;
  // Writes the record's information file whole.
  void create_info_file(const qu_file_t& record) const;

  static bool is_info_file_name(const std::string& path);
  // A file on its way into the quarantine: not yet an entry.
  static bool is_partial_name(const std::string& path);
  static const char* partial_suffix() { return "__partial"; }
  // A partial copy left by an interrupted operation.
  static bool is_leftover(const std::string& path);

  const std::string& directory() const { return directory_; }

private:
  // Throws unless the path names an entry directly inside the quarantine directory.
  void check_inside(const std::string& path) const;
  void choose_names(const std::string& target, const qu_file_t::qu_file_status_t& status, std::string& fresh,
                    std::string& replaced) const;
  void protect(const std::string& path) const;
  // Notes of restores under way, one per entry, naming the temporary file each makes
  // in the user's folder.
  std::string notes_folder() const;
  std::string note_name(const std::string& stored) const;
  void write_note(const std::string& note, const std::string& temp, std::uint32_t owner) const;
  void remove_noted_leftovers() const;
  bool restore_may_be_unfinished(const std::string& info_file) const;
  void write_whole(const std::string& path, const std::string& text) const;

  std::string directory_;
  std::uint32_t mode_;
  std::uint32_t uid_;
  std::uint32_t gid_;
};

// The report text as it is kept on one line, and back.
std::string escape_report(const std::string& text);
std::string unescape_report(const std::string& text);

}  // namespace zu
