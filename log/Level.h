#pragma once

namespace log4cxx {

// Record levels of the libraries' logger; a threshold admits every level not above it.
struct Level {
  enum LevelEnum { OFF = 0, FATAL = 1, ERROR = 2, WARN = 3, INFO = 4, DEBUG = 5, ALL = 6 };
};

}  // namespace log4cxx
