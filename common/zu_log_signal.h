#pragma once

namespace zu {

// Call once at start-up, before installing the fatal-signal handler: it loads now what
// the handler would otherwise load inside the signal (the stack unwinder, the
// translated message format), since loading allocates and takes locks.
void prepare_fatal_signal_log();

// For the fatal-signal handler; async-signal-safe. Logs the translated
// "recieved signal %s(%d)" at alert and, when with_backtrace is true, the call stack at
// verbose, through the default logger's console and file sinks (syslog is not safe here).
void log_fatal_signal(int signal_number, bool with_backtrace) noexcept;

}  // namespace zu
