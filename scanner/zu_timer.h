#pragma once

#include <ctime>

namespace zu {

// A stopwatch of whole seconds that can be stopped and started again; the scan time.
class zu_timer_t {
public:
  static time_t cur_time() { return std::time(nullptr); }

  void start() {
    if (running_) return;
    start_time_ = cur_time();
    running_ = true;
  }
  void stop() {
    if (!running_) return;
    accumulated_ += static_cast<int>(cur_time() - start_time_);
    running_ = false;
  }
  // Forgets earlier intervals; a running timer goes on from now.
  void reset() {
    accumulated_ = 0;
    start_time_ = cur_time();
  }
  int get() const { return running_ ? accumulated_ + static_cast<int>(cur_time() - start_time_) : accumulated_; }
  bool running() const { return running_; }

private:
  time_t start_time_ = 0;
  int accumulated_ = 0;
  bool running_ = false;
};

}  // namespace zu
