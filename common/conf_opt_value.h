#pragma once

#include <string>
#include <vector>

// One settings value: a list of strings with the one-line text form of the
// settings files ("a,\"b c\",d"). A value of no items differs from a value of
// one empty item: only the default constructor makes the first.
class conf_opt_value_t {
public:
  conf_opt_value_t() = default;
  explicit conf_opt_value_t(const std::string& text);
  explicit conf_opt_value_t(const char* text);
  explicit conf_opt_value_t(bool value);
  explicit conf_opt_value_t(int value);
  explicit conf_opt_value_t(const std::vector<std::string>& items);

  // A one-item value gives its item as it stands (trimmed, without the quotes
  // the list form needs around blanks); a longer list gives its list form.
  std::string get_string() const;
  std::vector<std::string> get_vector() const { return items_; }
  // The value as a settings file gives it back once written: every item trimmed
  // of blanks, tabs and line ends, and at least one item.
  conf_opt_value_t as_written() const;
  // The leading decimal number of the first item (0 without one), held within int.
  int get_int() const;
  double get_double() const;
  // The first item as a number read whole: blanks around it aside, nothing but an
  // optional sign and decimal digits. `number` is set when it reads (`fits` false when it
  // lies beyond long long); false for anything else, and for no items.
  bool read_whole_number(long long& number, bool& fits) const;
  bool get_bool() const;

  bool operator==(const conf_opt_value_t& other) const { return items_ == other.items_; }
  bool operator!=(const conf_opt_value_t& other) const { return !(*this == other); }

  static std::string trim(const std::string& text, const char* chars);
  static std::string get_string_from_vector(const std::vector<std::string>& items);
  // A text the list syntax cannot read (an escape before anything but a backslash,
  // a quote or "n", or one at the very end) gives one empty item and sets
  // `well_formed`, when given, to false.
  static std::vector<std::string> get_vector_from_string(const std::string& text, bool* well_formed = nullptr);

private:
  std::vector<std::string> items_;
};
