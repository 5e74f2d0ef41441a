/*
 * Builds each exception's full message in its constructor and passes it to std::logic_error, so
 * what() returns the finished text. Only RvSystemError also keeps a value, its error code.
 */
#include "base/RvException.h"

#include "base/RvTime.h"
#include "base/RvTimeout.h"
#include "base/detail/system_text.h"

namespace ravlo {
namespace base {

using detail::system_text;

RvException::RvException(std::string const& text) : std::logic_error(text) {}

RvParameterError::RvParameterError(std::string const& place, std::string const& parameter, std::string const& value)
    : RvException(place + ": the '" + parameter + "' parameter contains invalid value '" + value + "'") {}

RvParameterError::RvParameterError(std::string const& where, std::string const& parameter)
    : RvException(where + ": the '" + parameter + "' parameter is invalid") {}

// The deadline is shown through RvTime::AsString, as local time to the second.
RvTimedOut::RvTimedOut(std::string const& text, RvTime const& deadline)
    : RvException(text + ": timed out (deadline=" + deadline.AsString() + ")") {}

// Uses RvTimeout::AsString, which shows an infinite timeout as inf.
RvTimedOut::RvTimedOut(std::string const& what, RvTimeout const& timeout)
    : RvException("a waiting of " + what + ": timed out (timeout=" + timeout.AsString() + ")") {}

// The message carries both the numeric code and its system text; ErrorCode returns the number
// alone.
RvSystemError::RvSystemError(std::string const& text, int error)
    : RvException(text + ": [" + std::to_string(error) + "] " + system_text(error)), error_(error) {}

int RvSystemError::ErrorCode() const { return error_; }

RvThreadCanceled::RvThreadCanceled() : RvException("thread has been canceled") {}

RvThreadCanceled::RvThreadCanceled(std::string const& text) : RvException(text + ": thread has been canceled") {}

}  // namespace base
}  // namespace ravlo
