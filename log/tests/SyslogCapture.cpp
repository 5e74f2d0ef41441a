/*
 * Lets tests see records as LogClass formats them. The constructor clears the shared record list
 * and installs Capture as the syslog writer, and the destructor puts the system's syslog back.
 * Records sit in a global vector guarded by a mutex, so writes from other threads are collected
 * too. ThreadPrefix rebuilds the "[id] " prefix that each record begins with.
 */
#include "log/tests/SyslogCapture.h"

#include "log/detail/LogClassPimpl.h"

#include <pthread.h>

#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<SyslogCapture::Record> g_records;

void Capture(int priority, char const* message) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The message is copied into a std::string, so the record does not depend on the caller's buffer
  // after the call returns.
  g_records.push_back({priority, message});
}

}  // namespace

SyslogCapture::SyslogCapture() {
  Clear();
  rvlog::detail::SetSyslogWriter(&Capture);
}

// Passing null restores the system's syslog, not whatever writer was active before construction.
SyslogCapture::~SyslogCapture() { rvlog::detail::SetSyslogWriter(nullptr); }

std::vector<SyslogCapture::Record> SyslogCapture::Records() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_records;
}

void SyslogCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_records.clear();
}

// pthread_self is printed as an unsigned long, matching how records show the writing thread.
std::string ThreadPrefix() { return "[" + std::to_string(static_cast<unsigned long>(pthread_self())) + "] "; }
