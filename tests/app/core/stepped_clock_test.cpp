// The stepped test clock: time jumps to the earliest deadline once every thread
// taking part waits, signals wake their waiters at the instant they are set,
// threads started by a taking-part thread take part from their start, a thread
// that ends or blocks outside the clock on one it woke hangs nobody, the same
// threads give the same instants on every run, and a test that cannot go on is
// ended by the watchdog instead of hanging.

#include "tests/support/app/stepped_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/job_future.h"
#include "app/core/worker_set.h"
#include "daderuvid/concurrency.h"
#include "tests/support/app/manual_scheduler.h"

namespace pivotta {
namespace {

using testing::SteppedClock;

constexpr double FOREVER = std::numeric_limits<double>::infinity();

// What the threads of a test did, as "<name>@<time>", in the order they did it.
class Log {
 public:
  void add(const std::string& name, double at) {
    std::lock_guard lock(mutex_);
    lines_.push_back(name + "@" + std::to_string(at - 1000.0));
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A thread started as the application starts its threads: enlisted by the
// starter, adopted as the body's first step. A taking-part thread waits for it
// to end through the clock (a join would hold time still).
class Thread {
 public:
  Thread(const std::string& name, std::function<void()> body)
      : thread_([member = enlist_thread(name), ended = ended_, body = std::move(body)] {
          adopt_thread(member);
          body();
          ended->set();
        }) {}
  Thread(Thread&&) = default;
  ~Thread() {
    if (thread_.joinable()) thread_.join();
  }
  void join(const Clock& clock) {
    clock.wait(*ended_, FOREVER);
    thread_.join();
  }
  void join_outside() { thread_.join(); }

 private:
  std::shared_ptr<daderuvid::Signal> ended_ = std::make_shared<daderuvid::Signal>();
  std::thread thread_;
};

Thread start(const std::string& name, std::function<void()> body) { return Thread(name, std::move(body)); }

class SteppedClockTest : public ::testing::Test {
 protected:
  SteppedClockTest() { clock->take_part("test"); }
  ~SteppedClockTest() override { clock->close(); }
  std::shared_ptr<SteppedClock> clock = SteppedClock::make();
};

TEST_F(SteppedClockTest, ALongSleepEndsAtOnceExactlyAtItsDeadline) {
  clock->sleep(20.0);
  EXPECT_DOUBLE_EQ(clock->now(), 1020.0);
  EXPECT_DOUBLE_EQ(clock->wall(), 1.7e9 + 20.0);
  clock->sleep(0.0);
  clock->sleep(-1.0);
  clock->sleep(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(clock->now(), 1020.0);
  EXPECT_EQ(clock->jumps(), 1u);
}

TEST_F(SteppedClockTest, ThreadsWakeInTheOrderOfTheirDeadlines) {
  Log log;
  daderuvid::Signal done;
  std::vector<Thread> threads;
  // Periods 0.3, 0.5 and 0.7: every wake is at its own instant up to 2.1.
  for (const auto& [name, period] : {std::pair{"a", 0.3}, std::pair{"b", 0.5}, std::pair{"c", 0.7}}) {
    threads.push_back(start(name, [&, name = std::string(name), period = period] {
      for (int i = 0; i < 3; ++i) {
        clock->sleep(period);
        log.add(name, clock->now());
      }
    }));
  }
  for (Thread& t : threads) t.join(*clock);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"a@0.300000", "b@0.500000", "a@0.600000", "c@0.700000",
                                                    "a@0.900000", "b@1.000000", "c@1.400000", "b@1.500000",
                                                    "c@2.100000"}));
  EXPECT_DOUBLE_EQ(clock->now(), 1002.1);
}

TEST_F(SteppedClockTest, TheTestThreadHoldsTimeWhileItRuns) {
  Log log;
  Thread t = start("worker", [&] {
    clock->sleep(1.0);
    log.add("worker", clock->now());
  });
  // The worker waits on the clock, but the test thread runs: no time passes.
  for (int i = 0; i < 1000; ++i) ASSERT_DOUBLE_EQ(clock->now(), 1000.0);
  EXPECT_TRUE(log.lines().empty());
  clock->advance(2.0);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"worker@1.000000"});
  EXPECT_DOUBLE_EQ(clock->now(), 1002.0);
  t.join(*clock);
}

TEST_F(SteppedClockTest, ASignalWakesItsWaiterAtTheInstantItIsSet) {
  daderuvid::Signal ready;
  Log log;
  Thread waiter = start("waiter", [&] {
    const bool set = clock->wait(ready, 10.0);
    log.add(set ? "set" : "timed out", clock->now());
  });
  Thread setter = start("setter", [&] {
    clock->sleep(3.0);
    ready.set();
    clock->sleep(1.0);
    log.add("setter", clock->now());
  });
  waiter.join(*clock);
  setter.join(*clock);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"set@3.000000", "setter@4.000000"}));
  // A wait with a limit that nothing ends runs out at its limit.
  daderuvid::Signal never;
  EXPECT_FALSE(clock->wait(never, 2.5));
  EXPECT_DOUBLE_EQ(clock->now(), 1006.5);
}

TEST_F(SteppedClockTest, AJobFutureWaitsThroughTheClock) {
  JobFuture future(clock);
  Thread worker = start("worker", [&] {
    clock->sleep(5.0);
    future.set_result(Json{{"moved", true}});
  });
  EXPECT_EQ(future.get(), (Json{{"moved", true}}));
  EXPECT_DOUBLE_EQ(clock->now(), 1005.0);
  worker.join(*clock);
}

TEST_F(SteppedClockTest, AThreadThatEndsOrIsJoinedOutsideTheClockHangsNobody) {
  // A worker set's threads take part from their start; closing joins them
  // through the clock.
  WorkerSet workers;
  daderuvid::Signal stop;
  workers.start("looper", [&] {
    while (!clock->wait(stop, 0.1)) {
    }
  });
  workers.start("short", [&] { clock->sleep(0.25); });
  clock->advance(1.0);
  EXPECT_EQ(clock->members().size(), 2u) << "the test thread and the looper";
  stop.set();
  EXPECT_TRUE(workers.join_within(*clock, 5.0, 1.0).empty());
  EXPECT_EQ(clock->members(), std::vector<std::string>{"test"});

  // A thread joined outside the clock by the thread that woke it.
  daderuvid::Signal quit;
  Thread t = start("joined", [&] { clock->wait(quit, 50.0); });
  clock->advance(1.0);
  quit.set();
  t.join_outside();
  EXPECT_LT(clock->now(), 1050.0);
}

// Eight threads with periods that meet at shared instants, and a ninth that
// each of them hands a signal to: the log is the same on every run.
std::vector<std::string> busy_run() {
  const auto clock = SteppedClock::make();
  clock->take_part("test");
  Log log;
  daderuvid::Signal handed;
  std::vector<Thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.push_back(start("t" + std::to_string(i), [&, i] {
      for (int k = 0; k < 25; ++k) {
        clock->sleep(0.01 * (1 + i % 3));
        log.add("t" + std::to_string(i), clock->now());
        if (i == 0 && k % 5 == 0) handed.set();
      }
    }));
  }
  threads.push_back(start("taker", [&] {
    for (int k = 0; k < 40; ++k) {
      if (clock->wait(handed, 0.07)) log.add("handed", clock->now());
      handed.clear();
    }
  }));
  clock->advance(3.0);
  for (Thread& t : threads) t.join(*clock);
  clock->close();
  return log.lines();
}

TEST(SteppedClockRuns, ManyThreadsGiveTheSameInstantsOnEveryRun) {
  const std::vector<std::string> first = busy_run();
  ASSERT_EQ(std::count_if(first.begin(), first.end(), [](const std::string& l) { return l[0] == 't'; }), 200);
  for (int run = 0; run < 5; ++run) {
    std::vector<std::string> again = busy_run();
    // Threads woken at one instant may log in either order; the instants are fixed.
    std::vector<std::string> a = first;
    std::sort(a.begin(), a.end());
    std::sort(again.begin(), again.end());
    ASSERT_EQ(again, a) << "run " << run;
  }
}

TEST_F(SteppedClockTest, TheManualSchedulerRunsItsCallsAtTheirInstantsWhileWorkersRun) {
  testing::ManualScheduler scheduler(clock);
  Log log;
  Thread worker = start("worker", [&] {
    for (int i = 0; i < 4; ++i) {
      clock->sleep(0.5);
      log.add("worker", clock->now());
    }
  });
  scheduler.after(0.75, [&] { log.add("call", clock->now()); });
  auto ticker = scheduler.every(1.0, [&] { log.add("tick", clock->now()); });
  EXPECT_EQ(scheduler.next_delay(), 0.75);
  scheduler.advance(2.2);
  worker.join(*clock);
  // At 1.0 the worker's wait began first, at 2.0 the scheduler's.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"worker@0.500000", "call@0.750000", "worker@1.000000",
                                                    "tick@1.000000", "worker@1.500000", "tick@2.000000",
                                                    "worker@2.000000"}));
}

TEST_F(SteppedClockTest, AfterCloseTheClockRunsInRealTimeFromWhereItStood) {
  daderuvid::Signal stop;
  Thread left = start("left behind", [&] {
    while (!clock->wait(stop, 0.001)) {
    }
  });
  clock->advance(7.0);
  clock->close();
  EXPECT_GE(clock->now(), 1007.0);
  EXPECT_TRUE(clock->members().size() <= 1u);
  stop.set();
  left.join_outside();
}

TEST(SteppedClockDeathTest, AWaitNothingCanEndFailsTheTestWithWhoWaitsOnWhat) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        const auto clock = SteppedClock::make({.stall_limit = 0.3});
        clock->take_part("test");
        Thread t = start("stuck worker", [&] { clock->sleep(FOREVER); });
        daderuvid::Signal never;
        clock->wait(never, FOREVER);
      },
      "nothing has moved for 0.3 s of real time(.|\n)*stuck worker: sleeping without a limit");
}

}  // namespace
}  // namespace pivotta
