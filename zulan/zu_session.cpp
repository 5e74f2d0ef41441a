#include "zulan/zu_session.h"

#include "common/zu_log.h"

#include <mutex>

namespace zu {

namespace {

std::mutex session_lock;

std::string& stored_id() {
  static std::string id;
  return id;
}

}  // namespace

void set_session_id(const std::string& id) {
  if (log_admits(level_debug))
    logger_t::default_logger_instance().log(level_debug, "previous session id is " + id);
  std::lock_guard<std::mutex> hold(session_lock);
  stored_id() = id;
}

std::string session_id() {
  std::lock_guard<std::mutex> hold(session_lock);
  return stored_id();
}

}  // namespace zu
