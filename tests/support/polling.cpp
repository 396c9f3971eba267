/*
 * Polls a condition about once a millisecond against a steady-clock deadline, and looks one last
 * time after the deadline before giving up.
 */
#include "tests/support/polling.h"

#include <chrono>
#include <thread>

namespace testsupport {

bool eventually(const std::function<bool()>& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testsupport
