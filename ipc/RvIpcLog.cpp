#include "ipc/RvIpcLog.h"

LogClass& GetIpcLog() {
  // Made on first use so that other load-time initialisers of the libraries may already log.
  static LogClass log("ipc");
  return log;
}

namespace {

// The logger exists as soon as the library is loaded, before any program code runs.
struct MakeAtLoad {
  MakeAtLoad() { GetIpcLog(); }
} const make_at_load;

}  // namespace
