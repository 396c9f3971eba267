/*
 * Keeps one callback open with two latches while two threads try to remove it, and checks that
 * neither removal returns early.
 */
#include "tests/support/removal_race.h"

#include <thread>

#include <gtest/gtest.h>

#include "tests/support/polling.h"

namespace testsupport {

void HeldCallback::hold(const std::function<void()>& then) {
  inside_.count_down();
  release_.wait();
  if (then) then();
  // Set last, so a removal that waited for the callback also finds the work of `then` done.
  ended_ = true;
}

void expect_both_wait(HeldCallback& held, const std::function<void(int caller)>& remove,
                      const std::function<int()>& waiting) {
  held.wait_inside();
  struct Caller {
    std::atomic<bool> returned{false}, ended_at_return{false};
    std::thread thread;
  };
  Caller callers[2];
  for (int i = 0; i < 2; ++i) {
    callers[i].thread = std::thread([&, i] {
      remove(i);
      callers[i].ended_at_return = held.ended();
      callers[i].returned = true;
    });
    // The second thread starts once the first is seen waiting or back, so waiting() should read 1,
    // then 2.
    EXPECT_TRUE(eventually([&] { return callers[i].returned || waiting() == i + 1; })) << "caller " << i;
  }
  EXPECT_FALSE(callers[0].returned.load()) << "the first returned while the callback still ran";
  EXPECT_FALSE(callers[1].returned.load()) << "the second returned while the callback still ran";
  held.release();
  for (auto& caller : callers) {
    caller.thread.join();
    EXPECT_TRUE(caller.ended_at_return.load());
  }
  EXPECT_EQ(waiting(), 0);
}

}  // namespace testsupport
