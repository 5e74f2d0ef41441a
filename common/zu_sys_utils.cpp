/*
 * Provides small process helpers: a logged kill that refuses non-positive pids, an optional trace
 * of function names taken from the symbol texts, detached thread creation, a millisecond sleep, a
 * command runner and the translated past-tense text for file action words. Whether traces are
 * produced rests on one atomic flag, so any thread may set or read it.
 */
#include "common/zu_sys_utils.h"

#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_output.h"

#include <execinfo.h>
#include <libintl.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace zu_utils {
namespace {

constexpr int max_frames = 64;
// This function, its caller and the frame that called that are left out.
constexpr int skipped_frames = 3;

std::atomic<bool> traces_wanted{false};

void log_debug(const char* format, int pid, int signal) {
  if (!zu::log_admits(zu::level_debug)) return;
  char text[256];
  // Text longer than 255 characters is cut by snprintf.
  std::snprintf(text, sizeof text, format, pid, signal);
  zu::log_at(zu::level_debug, text);
}

// The function of one symbol text, "object(function+offset) [address]": the text
// between "(" and the "+" after it.
bool frame_function(const std::string& text, std::string& function) {
  std::size_t open = text.find('(');
  if (open == std::string::npos) return false;
  // For "obj(func+0x1a) [0x4005]" this gives "func"; text with no "(", or no "+" after it, yields
  // nothing and that frame is left out of the trace.
  std::size_t plus = text.find('+', open + 1);
  if (plus == std::string::npos) return false;
  function = text.substr(open + 1, plus - open - 1);
  return true;
}

}  // namespace

int kill(int pid, int signal) {
  log_debug("kill(%d, %d)", pid, signal);
  if (pid <= 0) {
    if (zu::log_admits(zu::level_debug)) {
      zu::log_at(zu::level_debug, "skip kill for PID=" + std::to_string(pid));
    }
    errno = ESRCH;
    return -1;
  }
  int result = ::kill(pid, signal);
  if (result != 0) {
    // errno is saved because logging may change it, and restored so the caller sees the kill
    // failure.
    int error_number = errno;
    log_debug(gettext("cannot send 'kill(%d, %d)'"), pid, signal);
    errno = error_number;
  }
  return result;
}

void set_backtrace_wanted(bool wanted) { traces_wanted = wanted; }

std::string backtrace() {
  if (!traces_wanted) return std::string();
  void* frames[max_frames];
  int count = ::backtrace(frames, max_frames);
  // backtrace_symbols returns one malloc'd block holding all the texts, so a single free releases
  // it.
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), &std::free);
  if (!symbols) return std::string();
  std::string line = "TRACE: ";
  // Walks from the outermost frame inwards: with count 10, frames 9 down to 3 give seven names.
  for (int i = count - 1; i >= skipped_frames; --i) {
    std::string function;
    if (frame_function(symbols.get()[i], function)) line.append(function).append("(): ");
  }
  line += "\n";
  return line;
}

pthread_t _thread_for_func(void* (*function)(void*), void* argument, const char*) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw zu::zu_error_t("", "cannot setdetachstate");
  // After a successful init, every path destroys the attributes; pthread_create's error code goes
  // into the exception.
  if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0) {
    pthread_attr_destroy(&attributes);
    throw zu::zu_error_t("", "cannot setdetachstate");
  }
  pthread_t id;
  int result = pthread_create(&id, &attributes, function, argument);
  pthread_attr_destroy(&attributes);
  if (result != 0) throw zu::zu_error_t("", "pthread_create", result);
  return id;
}

void sleep_msec(long long milliseconds) {
  // Zero or negative durations return at once.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int run_as_root(const std::string& command, const std::string&) { return zu::zu_system(command, ""); }

std::string get_action_description(const std::string& action) {
  static const struct {
    const char* word;
    const char* description;
  } table[] = {
      {"rename", "has been renamed"},  {"quarantine", "has been moved to Quarantine"},
      {"remove", "has been removed"},  {"ignore", "has been ignored"},
      {"report", "has been reported"}, {"cure", "has been cured"},
      {"nothing", "nothing"},
  };
  // Matching is exact and case-sensitive; only the description is translated.
  for (const auto& row : table) {
    if (action == row.word) return gettext(row.description);
  }
  return action;
}

}  // namespace zu_utils
