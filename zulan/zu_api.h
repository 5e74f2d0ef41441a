#pragma once

#include <string>

namespace zu {

// The common base of the panel's daemon front-ends: a display name, the text
// of the last failure ("" after a success) and the enabled flag.
class api_t {
public:
  explicit api_t(const std::string& name) : name_(name) {}
  virtual ~api_t() = default;

  virtual std::string get_name() const { return name_; }
  virtual std::string get_error() const { return error_; }
  bool enabled() const { return enabled_; }

protected:
  std::string error_;
  std::string name_;
  bool enabled_ = true;
};

}  // namespace zu
