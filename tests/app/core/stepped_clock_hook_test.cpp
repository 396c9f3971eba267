// The stepped clock's advance hook: called with each new instant as time jumps
// on, before the waiter it jumped to wakes, on the jumping thread while every
// other one waits; a signal the hook sets wakes its waiter at that instant.

#include "tests/support/app/stepped_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/clock_member.h"
#include "daderuvid/concurrency.h"

namespace pivotta {
namespace {

using testing::SteppedClock;

class SteppedClockHook : public ::testing::Test {
 protected:
  SteppedClockHook() { clock->take_part("test"); }
  ~SteppedClockHook() override {
    clock->on_advance({});
    clock->close();
  }
  void note(const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return lines;
  }

  std::shared_ptr<SteppedClock> clock = SteppedClock::make();
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST_F(SteppedClockHook, SeesEachNewInstantBeforeItsWaiterWakes) {
  clock->on_advance([this](double now) { note("hook@" + std::to_string(now - 1000.0)); });
  daderuvid::Signal ended;
  std::thread worker([this, &ended, member = enlist_thread("worker")] {
    adopt_thread(member);
    clock->sleep(0.5);
    note("worker@" + std::to_string(clock->now() - 1000.0));
    ended.set();
  });
  clock->sleep(0.2);
  note("test@" + std::to_string(clock->now() - 1000.0));
  // Both ends at 0.5 come from one jump.
  clock->wait(ended, 1.0);
  worker.join();
  EXPECT_EQ(seen(), (std::vector<std::string>{"hook@0.200000", "test@0.200000", "hook@0.500000", "worker@0.500000"}));
  EXPECT_EQ(clock->jumps(), 2u);
}

TEST_F(SteppedClockHook, ASignalItSetsWakesItsWaiterAtThatInstant) {
  daderuvid::Signal due;
  daderuvid::Signal ended;
  clock->on_advance([&](double now) {
    if (now > 1000.25) due.set();
  });
  std::thread ticker([this, &ended, member = enlist_thread("ticker")] {
    adopt_thread(member);
    for (int i = 0; i < 5; ++i) clock->sleep(0.1);
    ended.set();
  });
  EXPECT_TRUE(clock->wait(due, 10.0));
  EXPECT_NEAR(clock->now(), 1000.3, 1e-9);
  // The ticker goes on only while this thread waits on the clock.
  clock->wait(ended, 10.0);
  ticker.join();
  EXPECT_NEAR(clock->now(), 1000.5, 1e-9);
}

}  // namespace
}  // namespace pivotta
