#include "common/quarantine_model.h"

#include "common/file_operations.h"
#include "common/unique_fd.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"

#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace zu {
namespace {

// Information files are a few lines; a report of a large archive can run to some
// megabytes. Anything beyond this is not ours and is refused rather than read.
constexpr std::size_t max_info_file_size = 8 * 1024 * 1024;

std::string tr(const char* text) { return gettext(text); }

std::string system_text(int error_number) { return std::strerror(error_number); }

void alert(const std::string& text) { std::cerr << "quarantine (Alert): " << text << std::endl; }

// Values other than the report are stored unescaped, so a line break inside one would
// start a line of its own and could set another key on reading.
std::string one_line(const std::string& text) {
  std::string result = text;
  for (char& c : result)
    if (c == '\n' || c == '\r') c = ' ';
  return result;
}

bool has_line_break(const std::string& text) { return text.find_first_of("\n\r") != std::string::npos; }

std::int32_t now() { return static_cast<std::int32_t>(std::time(nullptr)); }

// Shortened for messages: a value of a broken file may be anything.
std::string quoted(const std::string& text) {
  return "'" + (text.size() > 64 ? text.substr(0, 64) + "..." : text) + "'";
}

[[noreturn]] void bad_number(const std::string& key, const std::string& value) {
  throw zu_error_t("", tr("invalid number in information file for key") + " '" + key + "': " + quoted(value));
}

std::uint64_t parse_digits(const std::string& key, const std::string& digits, std::uint64_t limit) {
  if (digits.empty() || digits.size() > 20) bad_number(key, digits);
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') bad_number(key, digits);
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > limit) bad_number(key, digits);
  }
  return value;
}

std::uint32_t to_unsigned(const std::map<std::string, std::string>& fields, const std::string& key) {
  auto found = fields.find(key);
  if (found == fields.end()) bad_number(key, "");
  return static_cast<std::uint32_t>(parse_digits(key, found->second, 0xFFFFFFFFull));
}

std::int32_t to_signed(const std::map<std::string, std::string>& fields, const std::string& key) {
  auto found = fields.find(key);
  if (found == fields.end()) bad_number(key, "");
  const std::string& text = found->second;
  if (!text.empty() && text[0] == '-')
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(parse_digits(key, text.substr(1), 0x80000000ull)));
  return static_cast<std::int32_t>(parse_digits(key, text, 0x7FFFFFFFull));
}

std::string text_of(const std::map<std::string, std::string>& fields, const std::string& key) {
  auto found = fields.find(key);
  return found == fields.end() ? std::string() : found->second;
}

std::vector<std::string> split_items(const std::string& text) {
  std::vector<std::string> items;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find_first_of(" \t\n,;|", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Reads at most max_info_file_size bytes of a regular file. False, with errno, when it
// cannot be opened; throws zu_error_t when it is not a regular file or too large.
bool read_bounded(const std::string& path, std::string& contents) {
  // Non-blocking, so that a FIFO put in place of an information file cannot hang the
  // panel in open; it is refused below as not a regular file.
  // Never through a link: one there would let the entry claim any original path.
  unique_fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const int fd = file.get();
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0) throw zu_error_t("", tr("cannot get information for file ") + path, errno);
  if (!S_ISREG(info.st_mode)) throw zu_error_t("", path + " " + tr("is not a regular file"));
  if (info.st_uid != ::geteuid()) throw zu_error_t("", path + " " + tr("belongs to another user"));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw zu_error_t("", tr("cannot read file ") + path, errno);
    }
    if (got == 0) break;
    if (contents.size() + static_cast<std::size_t>(got) > max_info_file_size)
      throw zu_error_t("", tr("information file is too large: ") + path);
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

std::string strip_trailing_slashes(const std::string& path) {
  std::string result = path;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// The names of the original and of the stored file are written as they are, except
// that one ending (or beginning) in a blank, a tab or "=" stands between double
// quotes: the reader trims those characters from the end of every value. A path never
// begins with a quote, so older files, which never quote, read as before.
std::string name_value(const std::string& name) {
  static const char trimmed_on_reading[] = " \t=";
  if (name.empty()) return name;
  if (std::strchr(trimmed_on_reading, name.back()) == nullptr &&
      std::strchr(trimmed_on_reading, name.front()) == nullptr && name.front() != '"')
    return name;
  return '"' + name + '"';
}

std::string name_of_value(const std::string& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

// A path whose components include ".." could lead out of any folder it seems to name.
bool has_parent_component(const std::string& path) {
  std::string::size_type start = 0;
  while (start <= path.size()) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// Gives the open file the recorded owner, then the recorded mode: a change of owner
// clears the set-user-ID and set-group-ID bits, for root as for anybody. A failure is
// reported on standard error only: an ordinary user cannot give a file away.
void apply_recorded(int fd, const std::string& path, const qu_file_t::qu_file_status_t& status) {
  struct stat info;
  if (::fstat(fd, &info) != 0) throw zu_error_t("", tr("cannot get information for file ") + path, errno);
  if ((status.uid != info.st_uid || status.gid != info.st_gid) && ::fchown(fd, status.uid, status.gid) != 0)
    alert(tr("cannot perform 'chown' for ") + path + " - " + system_text(errno));
  if (::fstat(fd, &info) != 0) throw zu_error_t("", tr("cannot get information for file ") + path, errno);
  if ((status.mode & 07777) != (info.st_mode & 07777) && ::fchmod(fd, status.mode & 07777) != 0)
    alert(tr("cannot perform 'chmod' for ") + path + " - " + system_text(errno));
}

// Gives a stored file back the owner and mode it had in the quarantine, after a restore
// that gave it the recorded ones could not move it.
void put_back(int fd, const std::string& path, const struct stat& before) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return;
  if ((info.st_uid != before.st_uid || info.st_gid != before.st_gid) && ::fchown(fd, before.st_uid, before.st_gid) != 0)
    alert(tr("cannot perform 'chown' for ") + path + " - " + system_text(errno));
  if ((info.st_mode & 07777) != (before.st_mode & 07777) && ::fchmod(fd, before.st_mode & 07777) != 0)
    alert(tr("cannot perform 'chmod' for ") + path + " - " + system_text(errno));
}

std::string octal(std::uint32_t value) {
  std::ostringstream out;
  out << '0' << std::oct << value;
  return out.str();
}

// Logs at alert, once per process for one file in one state: the page lists the
// entries at every refresh, and a damaged one would otherwise fill the log.
void alert_once(const std::string& key, const std::string& text) {
  static std::mutex lock;
  static std::set<std::string> said;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!said.insert(key).second) return;
  }
  log_at(level_alert, "quarantine: " + text);
}

// Whether an information file may be read: only a regular file of this user is. The
// reader checks again on the file it opens; this answer marks the entry as damaged for
// the page, and `why` says what is wrong. A missing file is no damage: the entry then
// only lacks its information.
bool info_file_acceptable(const std::string& path, std::string& why, ino_t& inode) {
  struct stat info;
  inode = 0;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    why = system_text(errno);
    return false;
  }
  inode = info.st_ino;
  if (S_ISLNK(info.st_mode))
    why = tr("it is a symbolic link");
  else if (!S_ISREG(info.st_mode))
    why = tr("it is not a regular file");
  else if (info.st_uid != ::geteuid())
    why = tr("it belongs to another user");
  return why.empty();
}

// Opens a stored file for reading, refusing a symbolic link or anything but a regular
// file: nothing in the quarantine folder may lead the panel elsewhere.
int open_stored(const std::string& path) {
  unique_fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) throw zu_error_t("", tr("cannot open stored file ") + path, errno);
  struct stat info;
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    throw zu_error_t("", path + " " + tr("is not a regular file"));
  return file.release();
}

}  // namespace

std::string escape_report(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == '\\')
      result += "\\\\";
    else if (c == '\n')
      result += "\\n";
    else
      result += c;
  }
  return result;
}

// Decodes left to right, so that a backslash written just before a line break comes
// back as it was ("\\" then "\n"), which a search for "\n" alone would get wrong.
std::string unescape_report(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == 'n')) {
      result += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

info_file_line::info_file_line(const std::string& key, const std::string& value) : line_(key + " = " + value + "\n") {}

info_file_line::info_file_line(const std::string& key, std::uint32_t value)
    : info_file_line(key, std::to_string(value)) {}

info_file_line::info_file_line(const std::string& key, std::int32_t value)
    : info_file_line(key, std::to_string(value)) {}

info_file_line::info_file_line(const std::string& key, const std::vector<std::string>& value)
    : info_file_line(key, zu_utils::to_str(value, ", ")) {}

info_file_line::info_file_line(const std::string& key, const std::vector<std::pair<std::string, std::string>>& value) {
  std::string joined;
  for (auto const& item : value) {
    if (!joined.empty()) joined += ", ";
    joined += item.first + ":" + item.second;
  }
  line_ = key + " = " + joined + "\n";
}

info_file_line::info_file_line(const std::string& line) : line_(line + "\n") {}

std::pair<std::string, std::string> info_file_line::str_pair() const {
  static const char separators[] = "= \t";
  std::string::size_type key_end = line_.find_first_of(separators);
  if (key_end == std::string::npos) throw zu_error_t("", tr("no '=', blank or tab after the key"));
  std::string::size_type begin = line_.find_first_not_of(separators, key_end);
  std::string::size_type last = line_.find_last_not_of("= \t\n");
  std::string value;
  if (begin != std::string::npos && last != std::string::npos && last >= begin)
    value = line_.substr(begin, last - begin + 1);
  return {line_.substr(0, key_end), value};
}

qu_file_t::qu_file_t(const std::string& path, bool in_quarantine) : current_path(path) {
  if (!in_quarantine) {
    status.original_name = path;
    set_default_info(path);
    return;
  }
  status.quarantine_name = path;
  set_default_info(path, false);
  const std::string info = get_info_file_name();
  std::string why;
  ino_t inode = 0;
  damaged_info = !info_file_acceptable(info, why, inode);
  if (damaged_info) {
    // Such a file could make the entry claim any original path: it is not read.
    alert_once(info + "\n" + why + "\n" + std::to_string(inode),
               tr("information file not read: ") + info + " - " + why);
  } else {
    try {
      set_info_from_file(info);
    } catch (const std::exception& e) {
      alert(tr("cannot set information from file: ") + info + " - " + e.what());
    }
  }
  // Whatever the information file says, the stored file is the one we were given.
  status.quarantine_name = path;
}

void qu_file_t::set_default_info(const std::string& path, bool follow_links) {
  struct stat info;
  if ((follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
    throw zu_error_t("", tr("cannot get information for file ") + path, errno);
  if (!S_ISREG(info.st_mode)) throw zu_error_t("", path + " " + tr("is not a regular file"));
  status.time = now();
  status.mode = info.st_mode;
  status.uid = info.st_uid;
  status.gid = info.st_gid;
  file_size = static_cast<std::uint64_t>(info.st_size);
}

void qu_file_t::set_info_from_file(const std::string& path) {
  std::string contents;
  if (!read_bounded(path, contents)) {
    int error_number = errno;
    if (error_number != ENOENT && log_admits(level_info))
      log_at(level_info, "quarantine: " + tr("cannot open file ") + path + " - " + system_text(error_number));
    return;
  }

  std::map<std::string, std::string> fields;
  std::string::size_type start = 0;
  while (start < contents.size()) {
    std::string::size_type end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string line = contents.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(" \t\r\v\f") == std::string::npos) continue;
    info_file_line parsed(line);
    try {
      fields[parsed.str_pair().first] = parsed.str_pair().second;
    } catch (const std::exception& e) {
      log_at(level_alert, "quarantine: parsing line '" + line + "' - " + e.what());
    }
  }

  status.time = to_signed(fields, "time");
  status.quarantine_name = name_of_value(text_of(fields, "quarantine_name"));
  status.original_name = name_of_value(text_of(fields, "original_name"));
  status.mode = to_unsigned(fields, "mode");
  status.uid = to_unsigned(fields, "uid");
  status.gid = to_unsigned(fields, "gid");
  status.process = text_of(fields, "process");
  status.p_uid = to_unsigned(fields, "p_uid");
  status.p_gid = to_unsigned(fields, "p_gid");
  status.type = text_of(fields, "type");
  status.state = text_of(fields, "state");
  status.report = unescape_report(text_of(fields, "report"));

  status.virus_list = split_items(text_of(fields, "virus_list"));
  status.ext_virus_list.clear();
  for (auto const& item : split_items(text_of(fields, "ext_virus_list"))) {
    std::string::size_type colon = item.find(':');
    if (colon == std::string::npos)
      status.ext_virus_list.emplace_back(item, "");
    else
      status.ext_virus_list.emplace_back(item.substr(0, colon), item.substr(colon + 1));
  }
}

void qu_file_t::apply_info() {
  unique_fd file(open_stored(current_path));
  apply_recorded(file.get(), current_path, status);
}

quarantine_model_t::quarantine_model_t(const std::string& directory, std::uint32_t mode, std::uint32_t uid,
                                       std::uint32_t gid)
    : directory_(strip_trailing_slashes(directory)), mode_(mode), uid_(uid), gid_(gid) {}

namespace {

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool quarantine_model_t::is_info_file_name(const std::string& path) {
  return ends_with(path, qu_file_t::info_suffix());
}

bool quarantine_model_t::is_partial_name(const std::string& path) { return ends_with(path, partial_suffix()); }

// A partial copy has no information file of its own; a file of that name that has one
// is an entry an older panel stored under the user's own name.
bool quarantine_model_t::is_leftover(const std::string& path) {
  return is_partial_name(path) && !file_operations::file_or_link_exists(path + qu_file_t::info_suffix());
}

void quarantine_model_t::check_inside(const std::string& path) const {
  std::string name = zu_utils::base_name(path);
  if (path.empty() || name.empty() || name == "." || name == ".." || name == "/" ||
      zu_utils::dir_name(path) != directory_)
    throw zu_error_t("", tr("not an entry of the quarantine: ") + path);
}

void quarantine_model_t::to_quarantine(qu_file_t& record, bool copy) {
  qu_file_t::qu_file_status_t& status = record.status;
  if (record.current_path.empty() || record.current_path == status.quarantine_name)
    throw zu_error_t("", tr("the file is already in the quarantine: ") + record.current_path);
  if (status.original_name.empty()) throw zu_error_t("", tr("unknown original name"));
  // The name must survive the one-line information file and give a name in the folder.
  std::string name = zu_utils::base_name(status.original_name);
  if (has_line_break(status.original_name) || name.empty() || name == "." || name == ".." || name == "/")
    throw zu_error_t("", tr("cannot put a file with this name into the quarantine: ") + status.original_name);

  // Private to the user: the folder holds other people's threats and their reports.
  if (::mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST) throw zu_error_t("", directory_, errno);

  const std::string target = file_operations::get_new_filename(status.original_name, directory_);
  std::string fresh, replaced;
  choose_names(target, status, fresh, replaced);

  // The new entry is made under a free name, never over the entry it replaces: its
  // file reaches that name only once it is whole and its information file is written,
  // so it appears whole or not at all. The entry it replaces and the user's file go
  // only after that: an interruption leaves at most a partial copy, which the next
  // refresh removes, or both entries whole, and never loses the file.
  const std::string partial = fresh + partial_suffix();
  ::unlink(partial.c_str());
  struct stat source_info;
  const bool linked = !copy && ::lstat(record.current_path.c_str(), &source_info) == 0 &&
                      S_ISREG(source_info.st_mode) && ::link(record.current_path.c_str(), partial.c_str()) == 0;
  if (!linked) file_operations::copy_file(record.current_path, partial);
  const std::string previous_name = status.quarantine_name;
  status.quarantine_name = fresh;
  try {
    // A hard link shares the user's file: its mode changes only once that name is gone.
    if (!linked) protect(partial);
    create_info_file(record);
    file_operations::rename_file(partial, fresh, false);
  } catch (...) {
    ::unlink(partial.c_str());
    ::unlink(record.get_info_file_name().c_str());
    status.quarantine_name = previous_name;
    throw;
  }
  // The entry must be on disk before the entry it replaces or the user's file goes:
  // across file systems nothing else orders the two.
  file_operations::sync_folder_of(fresh);
  // Its stored file first: an information file alone is no entry, and the next refresh
  // removes it.
  if (!replaced.empty()) {
    if (::unlink(replaced.c_str()) != 0 && errno != ENOENT) alert(replaced + " - " + system_text(errno));
    ::unlink((replaced + qu_file_t::info_suffix()).c_str());
  }
  if (!copy) {
    if (::unlink(record.current_path.c_str()) != 0 && errno != ENOENT) throw zu_error_t("", record.current_path, errno);
    record.current_path = fresh;
    if (linked) protect(fresh);
  }
}

// The first free name of the row target, target(1), target(2) ... and the first entry
// of that row that the new one takes over: one of the same original, unless a backup
// copy would take over a moved entry. The search goes past free names, since a
// replaced entry leaves a gap; entries of other originals are never touched.
void quarantine_model_t::choose_names(const std::string& target, const qu_file_t::qu_file_status_t& status,
                                      std::string& fresh, std::string& replaced) const {
  const std::string base = zu_utils::base_name(target);
  unsigned highest = 0;
  for (auto const& path : file_operations::get_file_list(directory_)) {
    const std::string name = zu_utils::base_name(path);
    if (name.size() < base.size() + 3 || name.compare(0, base.size() + 1, base + "(") != 0 || name.back() != ')')
      continue;
    const std::string digits = name.substr(base.size() + 1, name.size() - base.size() - 2);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    highest = std::max(highest, static_cast<unsigned>(std::stoul(digits)));
  }
  fresh.clear();
  replaced.clear();
  for (unsigned n = 0; fresh.empty() || (replaced.empty() && n <= highest); ++n) {
    const std::string candidate = n == 0 ? target : target + "(" + std::to_string(n) + ")";
    // Names ending like an information file or a partial copy would neither be listed
    // nor stay apart from the files of another entry; nor may the partial copy's name
    // be taken by an entry an older panel stored there.
    if (is_info_file_name(candidate) || is_partial_name(candidate) ||
        file_operations::file_or_link_exists(candidate + partial_suffix() + qu_file_t::info_suffix()))
      continue;
    struct stat info;
    if (::lstat(candidate.c_str(), &info) != 0) {
      if (fresh.empty()) fresh = candidate;
      continue;
    }
    if (!replaced.empty() || !S_ISREG(info.st_mode)) continue;
    qu_file_t existing(candidate, true);
    if (existing.status.original_name == status.original_name &&
        (status.state != "temp" || existing.status.state == "temp"))
      replaced = candidate;
  }
}

// Gives a stored file the store's mode and owner; failures are reported and passed over.
void quarantine_model_t::protect(const std::string& path) const {
  if (mode_ != static_cast<std::uint32_t>(-1) && ::chmod(path.c_str(), mode_) != 0)
    alert(tr("cannot perform 'chmod' for ") + path + " - " + system_text(errno));
  if ((uid_ != static_cast<std::uint32_t>(-1) || gid_ != static_cast<std::uint32_t>(-1)) &&
      ::lchown(path.c_str(), uid_, gid_) != 0)
    alert(tr("cannot perform 'chown' for ") + path + " - " + system_text(errno));
}

void quarantine_model_t::make_backup(qu_file_t& record) {
  record.status.state = "temp";
  to_quarantine(record, true);
}

void quarantine_model_t::restore(qu_file_t& record, bool replace_existing) {
  const std::string& original = record.status.original_name;
  if (record.current_path == original) throw zu_error_t("", tr("the file is already restored: ") + original);
  if (original.empty()) throw zu_error_t("", tr("unknown original name"));
  // The original name comes from a file in the quarantine folder: only a plain absolute
  // path is taken.
  if (original[0] != '/' || has_line_break(original) || has_parent_component(original))
    throw zu_error_t("", tr("invalid original name: ") + quoted(original));
  const std::string name = zu_utils::base_name(original);
  if (name.empty() || name == "/" || name == ".")
    throw zu_error_t("", tr("invalid original name: ") + quoted(original));
  const std::string stored = record.status.quarantine_name;
  check_inside(stored);
  remove_noted_leftovers();

  unique_fd file(open_stored(stored));
  // Every folder on the way is taken as it stands now, and the file is made relative to
  // the last one: nothing changed on the way afterwards can redirect the write.
  const std::string where = zu_utils::dir_name(original);
  unique_fd folder(file_operations::open_folder(where));
  struct stat info;
  const bool file_there =
      ::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode);
  if (file_there && !replace_existing) throw zu_error_t("", tr("a file already exists at ") + original);

  // The recorded owner and mode go through the descriptor opened above to the stored
  // file before it takes the user's name: a rename cut short then leaves a whole entry
  // in the private quarantine folder, and a rename done leaves the file as it was
  // recorded, never the quarantine's mode. Across file systems the copy is made beside
  // the original, gets them itself and takes its name once whole, so the user's path
  // never holds part of the file; its temporary name is noted first, so that what a
  // crash leaves there goes at the next refresh. The stored and information files go
  // only once the new name is on disk.
  const qu_file_t::qu_file_status_t& status = record.status;
  struct stat stored_info, folder_info;
  if (::fstat(file.get(), &stored_info) != 0 || ::fstat(folder.get(), &folder_info) != 0)
    throw zu_error_t("", tr("cannot get information for file ") + stored, errno);
  bool moved = false;
  if (stored_info.st_dev == folder_info.st_dev) {
    apply_recorded(file.get(), original, status);
    try {
      file_operations::rename_at(AT_FDCWD, stored, folder.get(), name, replace_existing);
      moved = true;
    } catch (const zu_error_t& e) {
      // The entry stays as it was stored; one file system mounted twice still needs a copy.
      put_back(file.get(), stored, stored_info);
      if (e.error_number() != EXDEV) throw;
    }
  }
  if (moved) {
    file_operations::sync_folder(folder.get(), original);
  } else {
    const std::string note = note_name(stored);
    try {
      file_operations::copy_into_place(
          file.get(), folder.get(), name, replace_existing,
          [&original, &status](int to) { apply_recorded(to, original, status); },
          [this, &note, &where, &status](const std::string& temp) {
            write_note(note, (where == "/" ? "" : where) + "/" + temp, status.uid);
          });
    } catch (...) {
      ::unlink(note.c_str());
      throw;
    }
    ::unlink(note.c_str());
    if (::unlink(stored.c_str()) != 0) alert(stored + " - " + system_text(errno));
  }

  record.current_path = original;
  ::unlink(record.get_info_file_name().c_str());
}

// Named as the information file of an entry called ".", which cannot exist: no entry,
// information file or partial copy ever takes this name, and listings pass over it.
std::string quarantine_model_t::notes_folder() const { return directory_ + "/." + qu_file_t::info_suffix(); }

std::string quarantine_model_t::note_name(const std::string& stored) const {
  return notes_folder() + "/" + zu_utils::base_name(stored);
}

// A note is the temporary file's full path and the owner the restore gives it, one
// line each. It is on disk before the file is made; one cut short names no file.
void quarantine_model_t::write_note(const std::string& note, const std::string& temp, std::uint32_t owner) const {
  if (::mkdir(notes_folder().c_str(), 0700) != 0 && errno != EEXIST) throw zu_error_t("", notes_folder(), errno);
  const std::string text = temp + "\n" + std::to_string(owner) + "\n";
  unique_fd file(::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0 || ::write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(file.get()) != 0 || file.reset() != 0)
    throw zu_error_t("", tr("cannot note the restore in ") + note, errno);
}

void quarantine_model_t::remove_noted_leftovers() const {
  std::vector<std::string> notes;
  try {
    notes = file_operations::get_file_list(notes_folder());
  } catch (const std::exception&) {
    return;  // no restore was ever cut short
  }
  for (auto const& note : notes) {
    std::string text;
    try {
      if (!read_bounded(note, text)) continue;
    } catch (const std::exception& e) {
      alert(e.what());
      continue;
    }
    const std::string::size_type first = text.find('\n');
    const std::string path = text.substr(0, first);
    const std::string owner = first == std::string::npos ? std::string() : text.substr(first + 1);
    const std::string name = zu_utils::base_name(path);
    bool done = true;
    // Only a complete note names a file that was made; an interrupted one is just dropped.
    if (path.size() > 1 && path[0] == '/' && name.size() > 1 && name[0] == '.' && owner.size() > 1 &&
        owner.back() == '\n' && owner.find_first_not_of("0123456789") == owner.size() - 1 && owner.size() <= 11) {
      const unsigned long noted_owner = std::stoul(owner);
      try {
        unique_fd folder(file_operations::open_folder(zu_utils::dir_name(path)));
        struct stat info;
        // Only a regular file of ours: this user's, or the one the restore gave it to.
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_nlink == 1 && (info.st_uid == ::geteuid() || info.st_uid == noted_owner) &&
            ::unlinkat(folder.get(), name.c_str(), 0) != 0) {
          alert(path + " - " + system_text(errno));
          done = false;
        }
      } catch (const zu_error_t& e) {
        // A folder that is gone took the file with it.
        if (e.error_number() != ENOENT && e.error_number() != ENOTDIR) {
          alert(e.what());
          done = false;
        }
      }
    }
    if (done) ::unlink(note.c_str());
  }
}

void quarantine_model_t::remove(qu_file_t& record) {
  if (record.current_path.empty()) throw zu_error_t("", tr("the file is already removed"));
  // Only what lies in the quarantine is deleted: a backup record still names the
  // user's own file.
  check_inside(record.current_path);
  check_inside(record.status.quarantine_name);
  file_operations::remove(record.current_path);
  record.current_path.clear();
  ::unlink(record.get_info_file_name().c_str());
}

qu_file_list_t quarantine_model_t::get_file_list() const {
  qu_file_list_t result;
  std::vector<std::string> paths;
  try {
    paths = file_operations::get_file_list(directory_);
  } catch (const std::exception& e) {
    alert(e.what());
    return result;
  }
  for (auto const& path : paths) {
    if (is_info_file_name(path) || is_leftover(path) || file_operations::directory_exists(path)) continue;
    try {
      result.push_back(boost::shared_ptr<qu_file_t>(new qu_file_t(path, true)));
    } catch (const std::exception& e) {
      // Links, sockets and FIFOs are no entries of ours.
      alert(e.what());
    }
  }
  return result;
}

void quarantine_model_t::remove_incomplete() const {
  remove_noted_leftovers();
  std::vector<std::string> paths;
  try {
    paths = file_operations::get_file_list(directory_);
  } catch (const std::exception&) {
    return;  // nothing there, or nothing readable: the listing reports it
  }
  for (auto const& path : paths) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const bool orphan = is_info_file_name(path) && !file_operations::file_or_link_exists(path.substr(
                                                       0, path.size() - std::strlen(qu_file_t::info_suffix())));
    if (orphan && restore_may_be_unfinished(path)) continue;
    if (is_leftover(path) || orphan) {
      if (::unlink(path.c_str()) != 0) alert(path + " - " + system_text(errno));
    }
  }
}

// An information file alone is what a restore leaves once its file is back, and it
// goes. A restore of an older panel gave the file its recorded mode only after the
// move: when the file at the original path still has the quarantine's mode in place
// of the recorded one, the information file is the only record of that mode, and it
// is kept.
bool quarantine_model_t::restore_may_be_unfinished(const std::string& info_file) const {
  qu_file_t record;
  try {
    record.set_info_from_file(info_file);
  } catch (const std::exception&) {
    return false;  // no mode to keep
  }
  const qu_file_t::qu_file_status_t& status = record.status;
  struct stat info;
  if (status.original_name.empty() || mode_ == static_cast<std::uint32_t>(-1) ||
      ::lstat(status.original_name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & 07777) != (mode_ & 07777) || (status.mode & 07777) == (mode_ & 07777))
    return false;
  alert_once(info_file + "\n" + std::to_string(status.mode),
             status.original_name + " " + tr("may lack its recorded mode") + " " + octal(status.mode & 07777) + "; " +
                 tr("the record is kept in") + " " + info_file);
  return true;
}

void quarantine_model_t::create_info_file(const qu_file_t& record) const {
  const qu_file_t::qu_file_status_t& status = record.status;
  std::vector<std::string> virus_list;
  for (auto const& item : status.virus_list) virus_list.push_back(one_line(item));
  std::vector<std::pair<std::string, std::string>> ext_virus_list;
  for (auto const& item : status.ext_virus_list)
    ext_virus_list.emplace_back(one_line(item.first), one_line(item.second));
  std::ostringstream out;
  out << info_file_line("time", status.time).str()
      << info_file_line("quarantine_name", name_value(one_line(status.quarantine_name))).str()
      << info_file_line("original_name", name_value(one_line(status.original_name))).str()
      << info_file_line("mode", status.mode).str() << info_file_line("uid", status.uid).str()
      << info_file_line("gid", status.gid).str() << info_file_line("virus_list", virus_list).str()
      << info_file_line("ext_virus_list", ext_virus_list).str()
      << info_file_line("process", one_line(status.process)).str() << info_file_line("p_uid", status.p_uid).str()
      << info_file_line("p_gid", status.p_gid).str() << info_file_line("type", one_line(status.type)).str()
      << info_file_line("state", one_line(status.state)).str()
      << info_file_line("report", escape_report(status.report)).str();
  write_whole(record.get_info_file_name(), out.str());
}

// Written under the partial name first and renamed once on disk: an interrupted
// write leaves a partial file, which is no entry and goes at the next refresh, and
// never a shortened information file.
void quarantine_model_t::write_whole(const std::string& path, const std::string& text) const {
  const std::string partial = path + partial_suffix();
  ::unlink(partial.c_str());
  unique_fd file(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) throw zu_error_t("", tr("cannot write information file"), errno);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(file.get(), data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error_number = written < 0 ? errno : EIO;
      ::unlink(partial.c_str());
      throw zu_error_t("", tr("cannot write information file"), error_number);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  bool done = ::fsync(file.get()) == 0;
  int error_number = errno;
  if (file.reset() != 0 && done) {
    done = false;
    error_number = errno;
  }
  if (done && ::rename(partial.c_str(), path.c_str()) != 0) {
    done = false;
    error_number = errno;
  }
  if (!done) {
    ::unlink(partial.c_str());
    throw zu_error_t("", tr("cannot write information file"), error_number);
  }
}

}  // namespace zu
