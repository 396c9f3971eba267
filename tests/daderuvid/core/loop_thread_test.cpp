// The event-loop thread. Its loop is a real Qt event loop and run()'s time-outs
// are real time; the tests order the threads with latches, and the time-outs
// they use are ones meant to expire.

#include <atomic>
#include <functional>
#include <vector>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "daderuvid/concurrency.h"
#include "log_capture.h"
#include "platform/thread_name.h"
#include "tests/support/virtual_clock.h"

// After the library headers: Qt defines `emit` as a macro, and the log has a member of that name.
#include <QCoreApplication>

namespace daderuvid {
namespace {

using testing::LogCapture;

template <class F>
std::string state_error_text(F fn) {
  try {
    fn();
  } catch (const StateError& e) {
    return e.what();
  }
  return "<no StateError>";
}

// A task that finishes at once with `value`.
LoopTask<int> value_task(int value) {
  return [value](Completer<int> done) { done.set_value(value); };
}

// The loop needs a QCoreApplication; each test makes its own, as a program would.
class LoopThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "loop_thread";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

TEST_F(LoopThreadTest, NewInstanceIsIdle) {
  LoopThread loop;
  EXPECT_EQ(loop.name(), "daderuvid-loop");
  EXPECT_EQ(loop.text(), "LoopThread('daderuvid-loop', idle)");
  EXPECT_FALSE(loop.is_running());
  EXPECT_EQ(loop.thread_ident(), std::nullopt);
}

TEST_F(LoopThreadTest, RunStartsTheLoopOnAThreadNamedAsTheInstance) {
  LoopThread loop("daderuvid-ble");
  std::string name;
  ThreadIdent ident = 0;
  const int got = loop.run<int>([&](Completer<int> done) {
    name = platform::current_thread_name();
    ident = current_thread_ident();
    done.set_value(5);
  });
  EXPECT_EQ(got, 5);
  EXPECT_EQ(name, "daderuvid-ble");
  EXPECT_EQ(loop.thread_ident(), ident);
  EXPECT_TRUE(loop.is_running());
  EXPECT_EQ(loop.text(), "LoopThread('daderuvid-ble', running)");
  loop.start();  // returns at once
  EXPECT_TRUE(loop.stop());
  EXPECT_EQ(loop.thread_ident(), ident) << "kept after the thread ended";
  EXPECT_EQ(loop.text(), "LoopThread('daderuvid-ble', stopped)");
}

TEST_F(LoopThreadTest, TaskFailureReachesTheCaller) {
  LoopThread loop;
  // A body that throws fails its task with that very failure.
  try {
    loop.run<int>([](Completer<int>) { throw std::invalid_argument("bad frame"); });
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "bad frame");
  }
  try {
    loop.run<void>([](Completer<void> done) {
      done.set_exception(std::make_exception_ptr(std::runtime_error("write failed")));
    });
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "write failed");
  }
  // Completing later, from another thread, works like completing at once.
  ReplySlot<Completer<int>> handed_over;
  std::thread helper([&] { handed_over.result().set_value(8); });
  EXPECT_EQ(loop.run<int>([&](Completer<int> done) { handed_over.set_result(done); }), 8);
  helper.join();
  EXPECT_TRUE(loop.stop());
}

TEST_F(LoopThreadTest, StoppedInstanceRefusesEverything) {
  LoopThread loop("daderuvid-vision-ble");
  EXPECT_TRUE(loop.stop()) << "never started";
  std::atomic<bool> ran{false};
  EXPECT_EQ(state_error_text([&] { loop.start(); }), "daderuvid-vision-ble: stopped, and cannot be restarted");
  EXPECT_EQ(state_error_text([&] { loop.run<int>([&](Completer<int> d) { ran = true; d.set_value(1); }); }),
            "daderuvid-vision-ble: the loop is stopped");
  EXPECT_EQ(state_error_text([&] { loop.post<int>([&](Completer<int> d) { ran = true; d.set_value(1); }); }),
            "daderuvid-vision-ble: the loop is stopped");
  loop.call([&] { ran = true; });
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(loop.text(), "LoopThread('daderuvid-vision-ble', stopped)");
  EXPECT_TRUE(loop.stop()) << "second stop";
}

TEST_F(LoopThreadTest, RunOnTheLoopThreadIsRefusedPostIsAccepted) {
  LoopThread loop("daderuvid-ble");
  std::string refusal;
  std::atomic<bool> inner_ran{false};
  std::latch posted_ran(1);
  loop.run<void>([&](Completer<void> done) {
    refusal = state_error_text([&] { loop.run<int>([&](Completer<int> d) { inner_ran = true; d.set_value(1); }); });
    loop.post<void>([&](Completer<void> d) {
      posted_ran.count_down();
      d.set_value();
    });
    done.set_value();
  });
  posted_ran.wait();
  EXPECT_EQ(refusal,
            "daderuvid-ble: called from the loop's own thread; this would wait for itself. Await the coroutine "
            "directly instead.");
  EXPECT_FALSE(inner_ran.load());
  EXPECT_TRUE(loop.stop());
}

TEST_F(LoopThreadTest, TimeOutCancelsTheTaskUnlessToldOtherwise) {
  LoopThread loop;
  // Cancelled: the hook runs on the loop thread.
  std::latch hook_ran(1);
  std::atomic<ThreadIdent> hook_thread{0};
  try {
    loop.run<int>(
        [&](Completer<int> done) {
          done.on_cancel([&, done] {
            hook_thread = current_thread_ident();
            done.set_cancelled();
            hook_ran.count_down();
          });
        },
        0.01);
    ADD_FAILURE() << "no time-out";
  } catch (const TimeoutError& e) {
    EXPECT_STREQ(e.what(), "") << "the time-out carries no text of its own";
  }
  hook_ran.wait();
  EXPECT_EQ(hook_thread.load(), loop.thread_ident());

  // Not cancelled: the task runs on and its result is dropped.
  std::optional<Completer<int>> kept;
  std::atomic<bool> hook_called{false};
  EXPECT_THROW(loop.run<int>(
                   [&](Completer<int> done) {
                     kept = done;
                     done.on_cancel([&] { hook_called = true; });
                   },
                   0.0, RunOptions{.cancel_on_timeout = false}),
               TimeoutError);
  // A round trip through the loop: any cancel request would have been handled by now.
  EXPECT_EQ(loop.run(value_task(1)), 1);
  EXPECT_FALSE(hook_called.load());
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(kept->cancel_requested());
  EXPECT_TRUE(kept->set_value(3));
  EXPECT_TRUE(loop.stop());
}

TEST_F(LoopThreadTest, ARunTimedByAClockLooksAtTheTaskBetweenItsPauses) {
  LoopThread loop;
  testing::VirtualClock clock;
  const TimebaseRef time = clock.timebase();
  // A task that never ends gives up once the clock reaches the deadline, in
  // pauses of RUN_POLL at most, and is cancelled.
  std::latch cancelled(1);
  EXPECT_THROW(loop.run<int>(
                   [&](Completer<int> done) {
                     done.on_cancel([&, done] {
                       done.set_cancelled();
                       cancelled.count_down();
                     });
                   },
                   0.05, RunOptions{.clock = time.get()}),
               TimeoutError);
  cancelled.wait();
  const std::vector<double> pauses = clock.sleeps();
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_DOUBLE_EQ(pauses[0], RUN_POLL);
  EXPECT_DOUBLE_EQ(pauses[1], RUN_POLL);
  EXPECT_NEAR(pauses[2], 0.01, 1e-12);
  // One that ends during a pause is taken at the next look.
  std::optional<Completer<int>> kept;
  std::latch started(1);
  clock.on_sleep([&](double) {
    if (clock.sleep_count() == 5) {
      started.wait();
      kept->set_value(7);
    }
  });
  EXPECT_EQ(loop.run<int>(
                [&](Completer<int> done) {
                  kept = done;
                  started.count_down();
                },
                10.0, RunOptions{.clock = time.get()}),
            7);
  EXPECT_EQ(clock.sleep_count(), 5u);
  EXPECT_TRUE(loop.stop());
}

int outcome_of(const std::function<void()>& fn) {
  try {
    fn();
    return 0;
  } catch (const CancelledError&) {
    return 1;
  } catch (const StateError&) {
    return 2;
  } catch (...) {
    return 3;
  }
}

TEST_F(LoopThreadTest, StopCancelsARunThatWaitsWithoutLimit) {
  LoopThread loop;
  std::latch started(1);
  std::atomic<int> outcome{-1};
  std::thread waiter([&] {
    outcome = outcome_of([&] { loop.run<int>([&](Completer<int>) { started.count_down(); }); });
  });
  started.wait();
  EXPECT_TRUE(loop.stop(std::nullopt));
  waiter.join();
  EXPECT_EQ(outcome.load(), 1);
}

TEST_F(LoopThreadTest, SubmissionsRacingAStopAlwaysEnd) {
  // Runs without a time-out that race the stop each end with their result, a
  // cancellation through the drain, or a refusal: none is left waiting.
  for (int round = 0; round < 20; ++round) {
    LoopThread loop;
    loop.start();
    constexpr int RUNNERS = 4;
    std::atomic<int> ended{0}, bad{0};
    Signal all_ended;
    std::latch go(RUNNERS + 1);
    std::vector<std::thread> runners;
    for (int i = 0; i < RUNNERS; ++i) {
      runners.emplace_back([&, i] {
        go.arrive_and_wait();
        for (int k = 0; k < 25; ++k) {
          const int o = outcome_of([&] {
            // Every other task answers later from the loop, so some are pending at the stop.
            loop.run<int>([i, k](Completer<int> done) {
              if ((i + k) % 2 == 0) done.set_value(k);
            });
          });
          if (o == 3) ++bad;
        }
        if (++ended == RUNNERS) all_ended.set();
      });
    }
    go.arrive_and_wait();
    EXPECT_TRUE(loop.stop(std::nullopt));
    const bool finished = all_ended.wait(20.0);
    EXPECT_TRUE(finished) << "a run was left waiting";
    for (auto& t : runners) {
      if (finished) {
        t.join();
      } else {
        t.detach();
      }
    }
    if (!finished) return;
    EXPECT_EQ(bad.load(), 0);
  }
}

TEST_F(LoopThreadTest, StopFromATaskOnTheLoopThread) {
  LoopThread loop;
  std::atomic<bool> stop_result{false};
  EXPECT_THROW(loop.run<int>([&](Completer<int>) { stop_result = loop.stop(std::nullopt); }), CancelledError);
  EXPECT_TRUE(stop_result.load());
  EXPECT_FALSE(loop.is_running());
  EXPECT_TRUE(loop.stop());
}

TEST_F(LoopThreadTest, TaskIgnoringItsCancellationMakesStopReturnFalse) {
  LoopThread loop;
  std::optional<Completer<void>> stubborn;
  std::latch started(1), asked(1);
  loop.post<void>([&](Completer<void> done) {
    stubborn = done;
    done.on_cancel([&] { asked.count_down(); });  // and carries on
    started.count_down();
  });
  started.wait();
  EXPECT_FALSE(loop.stop(0.05));
  asked.wait();
  EXPECT_FALSE(loop.is_running());
  EXPECT_EQ(loop.text(), "LoopThread('daderuvid-loop', stopped)");
  EXPECT_TRUE(loop.stop(0.0)) << "second stop returns true at once";
  stubborn->set_value();  // now the drain can finish and the thread ends
}

TEST_F(LoopThreadTest, PostedFailuresAreLoggedOnce) {
  LogCapture log;
  LoopThread loop("daderuvid-ble");
  loop.post<int>([](Completer<int> done) { done.set_value(1); });
  loop.post<int>([](Completer<int> done) { done.set_cancelled(); });
  loop.post<int>([](Completer<int>) { throw std::runtime_error("notify failed"); });
  EXPECT_EQ(loop.run(value_task(0)), 0);  // runs after the three posted tasks
  EXPECT_EQ(log.texts(), std::vector<std::string>{"daderuvid-ble: a posted coroutine failed: notify failed"});
  EXPECT_TRUE(loop.stop());
}

TEST_F(LoopThreadTest, CallRunsOnTheLoopAndSurvivesAFailure) {
  LogCapture log;
  LoopThread loop("daderuvid-ble");
  std::atomic<bool> ran_before_start{false};
  loop.call([&] { ran_before_start = true; });
  EXPECT_FALSE(loop.is_running()) << "call does not start the loop";
  EXPECT_EQ(loop.thread_ident(), std::nullopt);
  loop.start();
  std::latch later(1);
  std::atomic<ThreadIdent> where{0};
  loop.call([] { throw std::runtime_error("scan stop failed"); });
  loop.call([&] {
    where = current_thread_ident();
    later.count_down();
  });
  later.wait();
  EXPECT_EQ(where.load(), loop.thread_ident());
  EXPECT_FALSE(ran_before_start.load());
  EXPECT_EQ(log.texts(), std::vector<std::string>{"daderuvid-ble: a callback raised: scan stop failed"});
  EXPECT_TRUE(loop.stop());
}

TEST(LoopThreadWithoutApplicationTest, RefusesInsteadOfHanging) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  LoopThread loop("daderuvid-ble");
  const std::string expected =
      "daderuvid-ble: the event loop needs a QCoreApplication; create one before using the loop thread";
  EXPECT_EQ(state_error_text([&] { loop.start(); }), expected);
  EXPECT_EQ(state_error_text([&] { loop.run(value_task(1)); }), expected);
  EXPECT_FALSE(loop.is_running());
  EXPECT_TRUE(loop.stop());
}

}  // namespace
}  // namespace daderuvid
