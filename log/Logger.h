#pragma once
#include <boost/shared_ptr.hpp>

#include <string>

class LogClass;

namespace log4cxx {

// Factory of loggers. There is no registry: every call makes an independent logger.
class Logger {
public:
  static boost::shared_ptr<LogClass> getLogger(std::string const& name);
};

}  // namespace log4cxx
