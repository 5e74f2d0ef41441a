#pragma once

#include <stdexcept>
#include <string>

namespace zu {

// The panel's one exception type. Thrown by value, caught as std::exception at each
// boundary. With an error number the message is the bare text, " - " and the system's
// text for that number; without one it is the context followed by the text.
class zu_error_t : public std::logic_error {
public:
  zu_error_t(const std::string& where, const std::string& what);
  zu_error_t(const std::string& where, const std::string& what, int error_number);
  ~zu_error_t() noexcept override;

  // The bare text, without the context and without the system's error text.
  std::string str() const { return what_; }
  std::string const& where() const { return where_; }
  int error_number() const { return error_number_; }

private:
  std::string where_;
  std::string what_;
  int error_number_ = 0;
};

}  // namespace zu
