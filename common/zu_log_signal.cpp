#include "common/zu_log_signal.h"

#include "common/detail/signal_safe_text.h"
#include "common/zu_log.h"

#include <libintl.h>

#include <atomic>
#include <cstring>
#include <execinfo.h>
#include <string.h>

namespace zu {
namespace {

char const* const signal_format = "recieved signal %s(%d)";
std::atomic<const char*> translated_format{nullptr};

}  // namespace

void prepare_fatal_signal_log() {
  logger_t::default_logger_instance();
  // The first backtrace() loads the unwinder with dlopen.
  void* frame[1];
  ::backtrace(frame, 1);
  // gettext's result lives as long as the catalogue: for the process's life.
  translated_format.store(gettext(signal_format));
}

void log_fatal_signal(int signal_number, bool with_backtrace) noexcept {
  logger_t const& logger = logger_t::default_logger_instance();
  char const* format = translated_format.load();
  if (format == nullptr) format = signal_format;
  // sigdescr_np reads a constant table, unlike strsignal.
  char const* description = sigdescr_np(signal_number);
  if (description == nullptr) description = "Unknown signal";

  detail::signal_safe_text_t text;
  for (char const* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      text.append(description);
      ++p;
    } else if (p[0] == '%' && p[1] == 'd') {
      text.append_number(signal_number);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      text.put('%');
      ++p;
    } else {
      text.put(*p);
    }
  }
  logger.log_signal_safe(level_alert, text.c_str());
  if (with_backtrace) logger.log_backtrace_signal_safe(level_verbose);
}

}  // namespace zu
