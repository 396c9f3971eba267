#pragma once
// A bounded spin for states that have no signal of their own (a thread's end, a
// waiter's arrival in a queue, a registration's removal): fails the test instead
// of hanging it.

#include <thread>

namespace daderuvid::testing {

template <class F>
bool eventually(F condition) {
  for (int i = 0; i < 5'000'000; ++i) {
    if (condition()) return true;
    std::this_thread::yield();
  }
  return condition();
}

}  // namespace daderuvid::testing
