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

// A line break or NUL inside a key or value would end its line early in the
// written file, and the rest would read as a key line of its own.
bool breaks_line(const std::string& text) {
  return text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos;
}

void check_line(const std::string& key, const std::string& rendered) {
  if (breaks_line(key) || breaks_line(rendered))
    throw zu_error_t("", std::string(gettext("Line break or NUL in the value of")) + " '" + key + "'");
}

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

void log_text(level_t level, const std::string& text) {
  logger_t::default_logger_instance().log(level, text);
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
  if (log_admits(level_verbose)) log_text(level_verbose, key + " " + gettext("is skipped"));
  return def;
}

void conf_file_t::do_set_value(const std::string& key, const conf_opt_value_t& value) {
  check_line(key, render(value));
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
  replace_file_t file;
  if (!file.open(path))
    throw zu_error_t("", std::string(gettext("Failed to open config file for saving:")) + path, errno);
  file.stream() << body.str();
  if (!file.commit()) {
    const int error = errno;
    throw zu_error_t("", std::string(gettext("Error while saving config")) + " " + path + " - " +
                             std::strerror(error));
  }
}

void conf_file_t::load_from_stream(std::istream& in, const std::string& path) {
  try {
    std::string section;
    std::string line;
    while (std::getline(in, line)) {
      if (log_admits(level_trace)) log_text(level_trace, "get_line: " + masked_line(line));
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (line[0] == '[') {
        const std::string::size_type close = line.find(']');
        section = trimmed(close == std::string::npos ? line.substr(1) : line.substr(1, close - 1));
        continue;
      }
      if (log_admits(level_debug)) log_text(level_debug, "section: " + section);
      const std::string::size_type equal = line.find('=');
      const std::string key = trimmed(line.substr(0, equal));
      const std::string raw = equal == std::string::npos ? key : trimmed(line.substr(equal + 1));
      // Looking the user up costs a password-database read: only for a pattern.
      const std::string value = raw.find('$') == std::string::npos ? raw : zu_utils::replace_patterns(raw);
      if (log_admits(level_debug)) log_text(level_debug, key + " = " + masked_value(key, value));
      storage_[section + "/" + key] = conf_opt_value_t(value);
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
      check_line(entry.first, value);
      if (log_admits(level_debug))
        log_text(level_debug, "[" + section + "] " + key + " = " + masked_value(key, value));
      sections[section].push_back(key + " = " + value);
    }
    for (const auto& lines : sections) {
      section = lines.first;
      if (!section.empty()) {
        if (log_admits(level_debug)) log_text(level_debug, "[" + section + "]");
        out << "[" << section << "]" << std::endl;
      }
      for (const std::string& line : lines.second) {
        if (log_admits(level_debug)) log_text(level_debug, masked_line(line));
        out << line << '\n';
      }
    }
    if (!out) throw std::runtime_error(std::strerror(EIO));
  } catch (const std::exception& e) {
    throw zu_error_t("", std::string(gettext("Error while saving config")) + " " + path + " - " + e.what());
  }
}

}  // namespace zu
