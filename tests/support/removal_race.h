#pragma once
// Two threads ending one callback's registration at once (two untaps of one
// token, two closes, two disconnects) while the callback runs on a third: the
// case where only the first caller used to wait.

#include <atomic>
#include <functional>
#include <latch>

namespace testsupport {

// A callback held on the thread that runs it until the test lets it go.
class HeldCallback {
 public:
  // Called as the callback's body: stays inside until release(), then runs
  // `then` and counts the call as ended.
  void hold(const std::function<void()>& then = {});
  void wait_inside() { inside_.wait(); }
  void release() { release_.count_down(); }
  bool ended() const { return ended_.load(); }

 private:
  std::latch inside_{1}, release_{1};
  std::atomic<bool> ended_{false};
};

// With `held` inside its callback, runs remove(0) and then remove(1), each on a
// thread of its own, the second once the first waits (`waiting` counts the
// callers blocked on the callback), then releases the callback. Fails the
// test when either returned before the callback ended. Returns once both did.
void expect_both_wait(HeldCallback& held, const std::function<void(int caller)>& remove,
                      const std::function<int()>& waiting);

}  // namespace testsupport
