#pragma once

#include "common/conf_map.h"

#include <iosfwd>
#include <map>
#include <string>
#include <utility>

namespace zu {

// The key map of an INI-like settings file, loaded whole by the constructor and
// written back whole by save (sorted sections and keys, no comments). Every value
// is written so that it reads back the same; a file this writer wrote and nobody
// changed is written back byte for byte. A value that names the user's home or
// name keeps that text in its own file while nobody changes it, so the file goes on
// following the user.
class conf_file_t final : public conf_map_base {
public:
  // Loads the file; throws zu_error_t when it cannot be opened.
  explicit conf_file_t(const std::string& path);

  conf_opt_value_t do_get_value(const std::string& key, const conf_opt_value_t& def) const override;
  // Refuses (zu_error_t) a value or key that would break the line structure,
  // unless the key already holds that value (as read from the file).
  void do_set_value(const std::string& key, const conf_opt_value_t& value) override;
  // Reads the file again on top of what is stored.
  void update() override;
  // Replaces the file at path; the previous file stays whole when this fails.
  void save(const std::string& path, bool local_only) override;

  void load_from_stream(std::istream& in, const std::string& path);
  void save_to_stream(std::ostream& out, const std::string& path) const;

private:
  // A key as the file gave it: its value, its section and its line.
  struct read_line_t {
    conf_opt_value_t value;
    std::string section;
    std::string line;
    bool well_formed;  // false: the value text did not read as a list and gave an empty value
    bool expanded;     // the value text named "$HOME", "$USER" or "$REAL_NAME", expanded when read
  };

  std::pair<std::string, std::string> written_line(const std::string& storage_key, const std::string& section,
                                                   const std::string& rendered, const std::string& path) const;

  std::string path_;
  std::map<std::string, read_line_t> read_;
  bool bom_ = false;  // the file began with a UTF-8 byte-order mark; it is written back
};

}  // namespace zu
