#pragma once
#include <string>
#include <vector>

// Stands in for the machine's syslog while it lives: records are kept as formatted.
class SyslogCapture {
public:
  struct Record {
    int priority;
    std::string message;
  };
  SyslogCapture();
  ~SyslogCapture();
  SyslogCapture(SyslogCapture const&) = delete;
  SyslogCapture& operator=(SyslogCapture const&) = delete;

  std::vector<Record> Records() const;
  void Clear();
};

// "[<thread id>] " as the calling thread's records begin.
std::string ThreadPrefix();
