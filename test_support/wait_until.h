#pragma once

#include <chrono>
#include <functional>

namespace zu_test {

// Waits for a condition instead of sleeping for a fixed time: checks it, runs `between`
// (by default a short sleep, so the thread that makes it true gets the processor), and
// gives up once the deadline has passed. Returns the condition's last answer.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(60),
                const std::function<void()>& between = std::function<void()>());

}  // namespace zu_test
