#pragma once
#include <stdexcept>
#include <string>

namespace ravlo {
namespace base {

class RvTime;
class RvTimeout;

// The exception family of the libraries; each carries its whole message, built on construction.
class RvException : public std::logic_error {
public:
  explicit RvException(std::string const& text);
};

// A rejected argument: "<place>: the '<parameter>' parameter contains invalid value '<value>'".
class RvParameterError : public RvException {
public:
  RvParameterError(std::string const& place, std::string const& parameter, std::string const& value);
  // "<where>: the '<parameter>' parameter is invalid".
  RvParameterError(std::string const& where, std::string const& parameter);
};

// A wait that reached its limit.
class RvTimedOut : public RvException {
public:
  // "<text>: timed out (deadline=<local date and time>)".
  RvTimedOut(std::string const& text, RvTime const& deadline);
  // "a waiting of <what>: timed out (timeout=<timeout text>)".
  RvTimedOut(std::string const& what, RvTimeout const& timeout);
};

// A failed system call: "<text>: [<errno>] <system text for that errno>".
class RvSystemError : public RvException {
public:
  RvSystemError(std::string const& text, int error);
  virtual int ErrorCode() const;

private:
  int error_;
};

// Tells a worker thread's loop to end.
class RvThreadCanceled : public RvException {
public:
  RvThreadCanceled();  // "thread has been canceled"
  // "<text>: thread has been canceled".
  explicit RvThreadCanceled(std::string const& text);
};

}  // namespace base
}  // namespace ravlo
