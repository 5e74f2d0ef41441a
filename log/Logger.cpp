/*
 * Wraps each new named LogClass in a shared pointer.
 */
#include "log/Logger.h"

#include "log/LogClass.h"

namespace log4cxx {

boost::shared_ptr<LogClass> Logger::getLogger(std::string const& name) {
  return boost::shared_ptr<LogClass>(new LogClass(name));
}

}  // namespace log4cxx
