#include "common/conf_file.h"

#include "common/replace_file.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"

#include <libintl.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

namespace zu {

namespace {

const char* const blanks = " \t\r\n";

std::string trimmed(const std::string& text) { return conf_opt_value_t::trim(text, blanks); }

std::string render(const conf_opt_value_t& value) {
  return conf_opt_value_t::get_string_from_vector(value.get_vector());
}

// A carriage return or NUL in a value that the panel is asked to store is refused:
// neither has an escape in the value syntax, and another reader of the file could take
// either for the end of the line. A line feed is written as its escape. A key has no
// escapes at all.
const std::string unwritable("\r\0", 2);
const std::string line_ends("\n\r\0", 3);

void check_value(const std::string& key, const conf_opt_value_t& value) {
  if (key.find_first_of(line_ends) != std::string::npos)
    throw zu_error_t("", std::string(gettext("Invalid settings key")) + " '" + key + "'");
  for (const std::string& item : value.get_vector())
    if (item.find_first_of(unwritable) != std::string::npos)
      throw zu_error_t("", std::string(gettext("Carriage return or NUL in the value of")) + " '" + key + "'");
}

// How the reader takes one line: false for an empty line, a comment or a
// section header; otherwise the key name and the value text (not yet expanded).
bool key_line(const std::string& line, std::string& key, std::string& raw) {
  if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') return false;
  const std::string::size_type equal = line.find('=');
  key = trimmed(line.substr(0, equal));
  raw = equal == std::string::npos ? key : trimmed(line.substr(equal + 1));
  return true;
}

// True when `line`, read in the section `section`, stores `items` under `storage_key`.
bool reads_back(const std::string& section, const std::string& line, const std::string& storage_key,
                const std::vector<std::string>& items) {
  std::string key;
  std::string raw;
  return key_line(line, key, raw) && section + "/" + key == storage_key &&
         conf_opt_value_t::get_vector_from_string(raw) == items;
}

const char bom[] = "\xEF\xBB\xBF";

// A key set by a caller (a model, or the agent's names in central-protection
// mode) must read back as the same key: no "=" in its name, no name that a
// reader takes for a comment or a header, no "]" in its section.
void check_key(const std::string& key) {
  const std::string::size_type slash = key.find('/');
  const std::string section = slash == std::string::npos ? key : key.substr(0, slash);
  const std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
  const std::string first = trimmed(name).substr(0, 1);
  if (name.find('=') != std::string::npos || first == "#" || first == ";" || first == "[" ||
      section.find(']') != std::string::npos)
    throw zu_error_t("", std::string(gettext("Invalid settings key")) + " '" + key + "'");
}

// The raw line as a trace may show it: a password key's value masked.
std::string masked_line(const std::string& line) {
  if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') return line;
  const std::string key = trimmed(line.substr(0, line.find('=')));
  return is_password_key(key) ? key + " = ********" : line;
}

}  // namespace

bool is_password_key(const std::string& key) {
  const std::string::size_type slash = key.rfind('/');
  const std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
  return name == "ProxyPass" || name == "ProxyPassword";
}

std::string masked_value(const std::string& key, const std::string& value) {
  return is_password_key(key) ? "********" : value;
}

namespace {

// A folder opens as a stream that reads nothing; it is no settings file.
void open_for_reading(std::ifstream& in, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw zu_error_t("", std::string(gettext("Failed to open file:")) + path, EISDIR);
  errno = 0;
  in.open(path.c_str(), std::ios::in | std::ios::binary);
  if (!in) throw zu_error_t("", std::string(gettext("Failed to open file:")) + path, errno);
}

}  // namespace

conf_file_t::conf_file_t(const std::string& path) {
  std::ifstream in;
  open_for_reading(in, path);
  load_from_stream(in, path);
  path_ = path;
}

conf_opt_value_t conf_file_t::do_get_value(const std::string& key, const conf_opt_value_t& def) const {
  const conf_storage_t::const_iterator found = storage_.find(key);
  if (found != storage_.end()) return found->second;
  if (log_admits(level_verbose)) log_at(level_verbose, key + " " + gettext("is skipped"));
  return def;
}

void conf_file_t::do_set_value(const std::string& key, const conf_opt_value_t& value) {
  // The value the key holds, as read from the file, is taken back as it is or as
  // the file will give it back: a model writes back every key it read, odd bytes
  // included.
  const conf_storage_t::const_iterator found = storage_.find(key);
  if (found != storage_.end() && (found->second == value || found->second.as_written() == value)) {
    storage_[key] = value;
    return;
  }
  check_value(key, value);
  check_key(key);
  storage_[key] = value;
}

void conf_file_t::update() {
  if (path_.empty()) throw zu_error_t("", "empty original config file");
  std::ifstream in;
  open_for_reading(in, path_);
  load_from_stream(in, path_);
}

void conf_file_t::save(const std::string& path, bool /*local_only*/) {
  // Rendered whole first, so that a refused value leaves the file untouched.
  std::ostringstream body;
  save_to_stream(body, path);
  // A settings file kept elsewhere through a symbolic link is written there, and
  // the link stays; what an interrupted save left beside the file goes.
  replace_file_t file;
  if (!file.open(path, replace_file_t::follow_links | replace_file_t::remove_leftovers))
    throw zu_error_t("", std::string(gettext("Failed to open config file for saving:")) + path, errno);
  file.stream() << body.str();
  if (!file.commit()) {
    const int error = errno;
    throw zu_error_t("", std::string(gettext("Error while saving config")) + " " + path + " - " + std::strerror(error));
  }
}

void conf_file_t::load_from_stream(std::istream& in, const std::string& path) {
  try {
    std::string section;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      // A byte-order mark belongs to the file, not to its first line.
      if (first && line.compare(0, 3, bom) == 0) {
        line.erase(0, 3);
        bom_ = true;
      }
      first = false;
      if (log_admits(level_trace)) log_at(level_trace, "get_line: " + masked_line(line));
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (line[0] == '[') {
        const std::string::size_type close = line.find(']');
        section = trimmed(close == std::string::npos ? line.substr(1) : line.substr(1, close - 1));
        continue;
      }
      if (log_admits(level_debug)) log_at(level_debug, "section: " + section);
      std::string key;
      std::string raw;
      key_line(line, key, raw);
      // Looking the user up costs a password-database read: only for a pattern.
      const std::string value = raw.find('$') == std::string::npos ? raw : zu_utils::replace_patterns(raw);
      if (log_admits(level_debug)) log_at(level_debug, key + " = " + masked_value(key, value));
      const std::string storage_key = section + "/" + key;
      bool well_formed = true;
      storage_[storage_key] = conf_opt_value_t(conf_opt_value_t::get_vector_from_string(value, &well_formed));
      read_[storage_key] = read_line_t{storage_[storage_key], section, line, well_formed, value != raw};
    }
  } catch (const std::exception& e) {
    throw std::logic_error("Error while parsing config " + path + " - " + e.what());
  }
}

void conf_file_t::save_to_stream(std::ostream& out, const std::string& path) const {
  std::map<std::string, std::vector<std::string>> sections;
  std::string section;
  try {
    for (const conf_storage_t::value_type& entry : storage_) {
      const std::string::size_type slash = entry.first.find('/');
      section = slash == std::string::npos ? entry.first : entry.first.substr(0, slash);
      const std::string key = slash == std::string::npos ? entry.first : entry.first.substr(slash + 1);
      const std::string value = render(entry.second);
      if (log_admits(level_debug)) log_at(level_debug, "[" + section + "] " + key + " = " + masked_value(key, value));
      const std::pair<std::string, std::string> line = written_line(entry.first, section, key + " = " + value, path);
      sections[line.first].push_back(line.second);
    }
    // A first line that itself begins like a byte-order mark would lose those bytes
    // to the reader, unless a mark of its own stands before it.
    const bool first_line_like_bom = !sections.empty() && sections.begin()->first.empty() &&
                                     !sections.begin()->second.empty() &&
                                     sections.begin()->second.front().compare(0, 3, bom) == 0;
    if (bom_ || first_line_like_bom) out << bom;
    for (const auto& lines : sections) {
      section = lines.first;
      if (!section.empty()) {
        if (log_admits(level_debug)) log_at(level_debug, "[" + section + "]");
        out << "[" << section << "]" << std::endl;
      }
      for (const std::string& line : lines.second) {
        if (log_admits(level_debug)) log_at(level_debug, masked_line(line));
        out << line << '\n';
      }
    }
    if (!out) throw std::runtime_error(std::strerror(EIO));
  } catch (const std::exception& e) {
    throw zu_error_t("", std::string(gettext("Error while saving config")) + " " + path + " - " + e.what());
  }
}

// The section and the line that store the entry: the rendered line, when it reads
// back as the stored value. An unchanged key whose text the reader could not take
// keeps its line. A key read from the file that its rendering would turn
// into a comment, a header or another key keeps the line it was read from, in the
// section it was read in, as long as nobody changed its value.
std::pair<std::string, std::string> conf_file_t::written_line(const std::string& storage_key,
                                                              const std::string& section, const std::string& rendered,
                                                              const std::string& path) const {
  const conf_opt_value_t& value = storage_.at(storage_key);
  const std::map<std::string, read_line_t>::const_iterator read = read_.find(storage_key);
  // A value text the reader could not take (a stray backslash, say) reads as empty; the
  // user's text stays in the file until somebody sets the key.
  if (read != read_.end() && !read->second.well_formed && read->second.value == value) {
    if (log_admits(level_error))
      log_at(level_error, path + ": " + gettext("the value of") + " '" + storage_key + "' " +
                              gettext("cannot be read and is kept as it stands in the file"));
    return {read->second.section, read->second.line};
  }
  // A value read from a text that names the user's home or name keeps that text in its
  // own file while it holds what the text gave: written expanded, the file would stop
  // following the user (another home, another login). Written elsewhere (a user's copy
  // made from an installed file), it is the user's own value.
  if (path == path_ && read != read_.end() && read->second.expanded &&
      read->second.value.as_written() == value.as_written())
    return {read->second.section, read->second.line};
  // A key stored without a section cannot be told apart on reading; it is written as
  // it always was. A section cut from a key at its slash may end in a blank, which
  // its header would lose.
  if (storage_key.find('/') == std::string::npos ||
      (trimmed(section) == section && reads_back(section, rendered, storage_key, value.as_written().get_vector())))
    return {section, rendered};
  if (read == read_.end() || !(read->second.value == value))
    throw std::runtime_error(std::string(gettext("Invalid settings key")) + " '" + storage_key + "'");
  if (log_admits(level_error))
    log_at(level_error, path + ": " + gettext("the key") + " '" + storage_key + "' " +
                            gettext("cannot be written in the usual form and is kept as it stands in the file"));
  return {read->second.section, read->second.line};
}

}  // namespace zu
