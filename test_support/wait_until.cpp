/*
 * Polls a condition against a steady-clock deadline.
 */
#include "test_support/wait_until.h"

#include <thread>

namespace zu_test {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
                const std::function<void()>& between) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    // Past the deadline the condition gets one last check, so a change made during the final pause
    // still counts.
    if (std::chrono::steady_clock::now() > end) return condition();
    if (between)
      between();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace zu_test
