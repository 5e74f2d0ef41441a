#include "common/conf_opt_value.h"

#include <boost/tokenizer.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <strings.h>

namespace {

const char* const blanks = " \t\r\n";

// These complaints go straight to standard error: the value parser runs before
// the panel's log is set up, and the lines are meant for whoever started it.
void complain(const char* kind, const char* where, const std::string& text) {
  std::cerr << kind << ": parsing configuration: " << where << "(): " << text << std::endl;
}

}  // namespace

conf_opt_value_t::conf_opt_value_t(const std::string& text) : items_(get_vector_from_string(text)) {}

conf_opt_value_t::conf_opt_value_t(const char* text) : conf_opt_value_t(std::string(text)) {}

conf_opt_value_t::conf_opt_value_t(bool value) : items_(1, value ? "Yes" : "No") {}

conf_opt_value_t::conf_opt_value_t(int value) {
  std::ostringstream out;
  out << value;
  items_.push_back(out.str());
}

conf_opt_value_t::conf_opt_value_t(const std::vector<std::string>& items) : items_(items) {
  if (items_.empty()) items_.emplace_back();
}

std::string conf_opt_value_t::get_string() const {
  if (items_.size() == 1) return trim(items_.front(), blanks);
  return get_string_from_vector(items_);
}

conf_opt_value_t conf_opt_value_t::as_written() const {
  std::vector<std::string> items;
  for (const std::string& item : items_) items.push_back(trim(item, blanks));
  return conf_opt_value_t(items);
}

int conf_opt_value_t::get_int() const {
  if (items_.empty()) return 0;
  // atoi would be undefined beyond int; the leading number is held at its bounds.
  const long long number = std::strtoll(items_.front().c_str(), nullptr, 10);
  return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, number)));
}

bool conf_opt_value_t::read_whole_number(long long& number, bool& fits) const {
  if (items_.empty()) return false;
  const std::string text = trim(items_.front(), blanks);
  const std::string::size_type digits = text.find_first_of("+-") == 0 ? 1 : 0;
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) return false;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  fits = errno != ERANGE;
  number = value;
  return true;
}

double conf_opt_value_t::get_double() const { return items_.empty() ? 0.0 : std::atof(items_.front().c_str()); }

bool conf_opt_value_t::get_bool() const {
  if (items_.empty()) return false;
  const std::string& item = items_.front();
  // The size check keeps an item with an embedded NUL from matching a word.
  const auto is = [&item](const std::string& word) {
    return item.size() == word.size() && strcasecmp(item.c_str(), word.c_str()) == 0;
  };
  if (is("0") || is("false") || is("no")) return false;
  if (is("1") || is("true") || is("yes")) return true;
  complain("WARNING", "get_bool", "undefined value for bool:" + item);
  return false;
}

std::string conf_opt_value_t::trim(const std::string& text, const char* chars) {
  const std::string::size_type first = text.find_first_not_of(chars);
  if (first == std::string::npos) return std::string();
  const std::string::size_type last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

// An item is written so that the value-list reader gives it back: the escape
// character goes before a backslash or a quote character (which the reader
// would otherwise take for an escape or drop as quoting), a line break becomes
// the escape character and "n", and an item holding a separator or a blank stands
// between double quotes.
// The suite's other programs read the same syntax, so they read the same items.
std::string conf_opt_value_t::get_string_from_vector(const std::vector<std::string>& items) {
  std::string out;
  try {
    bool first = true;
    for (const std::string& item : items) {
      if (!first) out += ',';
      first = false;
      const std::string text = trim(item, blanks);
      if (text.empty()) continue;
      std::string escaped;
      bool quoted = false;
      for (const char c : text) {
        if (c == '\\' || c == '"' || c == '\'') {
          escaped += '\\';
          escaped += c;
        } else if (c == '\n') {
          escaped += "\\n";
        } else {
          if (c == ',' || c == ' ') quoted = true;
          escaped += c;
        }
      }
      out += quoted ? '"' + escaped + '"' : escaped;
    }
  } catch (const std::exception& e) {
    complain("EXCEPTION", "get_string_from_vector", e.what());
  }
  return out;
}

std::vector<std::string> conf_opt_value_t::get_vector_from_string(const std::string& text, bool* well_formed) {
  std::vector<std::string> items;
  if (well_formed != nullptr) *well_formed = true;
  try {
    typedef boost::tokenizer<boost::escaped_list_separator<char>> tokenizer_t;
    const boost::escaped_list_separator<char> separator("\\", ",", "\"'");
    tokenizer_t tokens(text, separator);
    for (const std::string& token : tokens) items.push_back(token);
  } catch (const std::exception& e) {
    complain("EXCEPTION", "get_vector_from_string", e.what());
    items.clear();
    if (well_formed != nullptr) *well_formed = false;
  }
  if (items.empty()) items.emplace_back();
  return items;
}
