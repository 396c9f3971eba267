#include "daderuvid/concurrency.h"

#include <atomic>
#include <barrier>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "log_capture.h"
#include "platform/thread_name.h"
#include "tests/support/polling.h"

namespace daderuvid {
namespace {

using testing::LogCapture;

// States that have no signal of their own (a thread's end, a waiter's arrival
// in a queue) are polled: a wait that never ends fails the test instead of hanging it.
using testsupport::eventually;

template <class F>
std::string state_error_text(F fn) {
  try {
    fn();
  } catch (const StateError& e) {
    return e.what();
  }
  return "<no StateError>";
}

// ---------------------------------------------------------------- Signal, identity

TEST(SignalTest, SetClearAndWait) {
  Signal signal;
  EXPECT_FALSE(signal.is_set());
  EXPECT_FALSE(signal.wait(0.0));
  EXPECT_FALSE(signal.wait(-1.0));
  std::thread setter([&] { signal.set(); });
  EXPECT_TRUE(signal.wait());
  setter.join();
  EXPECT_TRUE(signal.wait(0.0));
  signal.clear();
  EXPECT_FALSE(signal.is_set());
}

TEST(ThreadIdentTest, SameThreadSameNumberOtherThreadOther) {
  const ThreadIdent mine = current_thread_ident();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(current_thread_ident(), mine);
  ThreadIdent other = 0;
  std::thread([&] { other = current_thread_ident(); }).join();
  EXPECT_NE(other, mine);
}

TEST(ThreadNameTest, CutToFifteenBytesOnACharacterBoundary) {
  EXPECT_EQ(platform::system_thread_name("status:A1"), "status:A1");
  EXPECT_EQ(platform::system_thread_name("drive-position:A1"), "drive-position:");
  EXPECT_EQ(platform::system_thread_name("abcdefghijklmn\xC3\xA9"), "abcdefghijklmn");  // é would straddle byte 15
  std::string seen;
  std::thread([&] {
    platform::set_current_thread_name("daderuvid-vision-ble");
    seen = platform::current_thread_name();
  }).join();
  EXPECT_EQ(seen, "daderuvid-visio");
}

// ---------------------------------------------------------------- FifoLock

template <class L>
concept AcquireTakesLoneBool = requires(L& lock) { lock.acquire(true); };
static_assert(!AcquireTakesLoneBool<FifoLock>, "a bool must not pass for a time-out");

constexpr const char* REENTRY =
    "A command cannot be sent while the same thread is sending another one (the lock is not re-entrant); it would "
    "never complete.";

// A thread that queues on the lock and records the order in which it got it.
class Contender {
 public:
  Contender(FifoLock& lock, std::vector<std::string>& order, std::mutex& order_mutex, std::string name, bool first)
      : thread_([&lock, &order, &order_mutex, name, first, this] {
          ident_ = current_thread_ident();
          EXPECT_TRUE(lock.acquire(std::nullopt, first));
          {
            std::lock_guard g(order_mutex);
            order.push_back(name);
          }
          lock.release();
        }) {}
  ~Contender() { thread_.join(); }

 private:
  std::atomic<ThreadIdent> ident_{0};
  std::thread thread_;
};

TEST(FifoLockTest, FreeLockIsTakenAtOnce) {
  FifoLock lock;
  EXPECT_EQ(lock.text(), "FifoLock(free, 0 waiting)");
  EXPECT_TRUE(lock.acquire(0.0));
  EXPECT_TRUE(lock.is_held());
  EXPECT_EQ(lock.owner(), current_thread_ident());
  EXPECT_EQ(lock.text(), fmt::format("FifoLock(held by {}, 0 waiting)", current_thread_ident()));
  lock.release();
  EXPECT_FALSE(lock.is_held());
  EXPECT_EQ(lock.owner(), std::nullopt);
}

TEST(FifoLockTest, HeldLockDoesNotBlockWithZeroOrNegativeTimeOut) {
  FifoLock lock;
  lock.acquire();
  for (double timeout : {0.0, -1.0}) {
    bool got = true;
    std::thread([&] { got = lock.acquire(timeout); }).join();
    EXPECT_FALSE(got) << timeout;
    EXPECT_EQ(lock.waiting(), 0u);
  }
  std::thread([&] { EXPECT_FALSE(lock.acquire(0.01)); }).join();
  EXPECT_EQ(lock.waiting(), 0u) << "a timed-out ticket leaves the queue";
  lock.release();
}

TEST(FifoLockTest, ReentryIsRefusedAndChangesNothing) {
  FifoLock lock;
  lock.acquire();
  for (bool first : {false, true}) {
    EXPECT_EQ(state_error_text([&] { lock.acquire(5.0, first); }), REENTRY);
  }
  EXPECT_EQ(lock.owner(), current_thread_ident());
  EXPECT_EQ(lock.waiting(), 0u);
  lock.release();
}

TEST(FifoLockTest, ServesStrictlyInOrderWithFrontRequestsNewestFirst) {
  struct Case {
    std::vector<std::pair<std::string, bool>> arrivals;  // name, first
    std::vector<std::string> served;
  };
  const std::vector<Case> cases = {
      {{{"B", false}, {"C", false}, {"D", true}}, {"D", "B", "C"}},
      {{{"B", true}, {"C", true}}, {"C", "B"}},
      {{{"B", false}, {"C", false}, {"E", false}}, {"B", "C", "E"}},
  };
  for (const auto& c : cases) {
    FifoLock lock;
    std::vector<std::string> order;
    std::mutex order_mutex;
    lock.acquire();
    {
      std::vector<std::unique_ptr<Contender>> contenders;
      for (const auto& [name, first] : c.arrivals) {
        const std::size_t before = lock.waiting();
        contenders.push_back(std::make_unique<Contender>(lock, order, order_mutex, name, first));
        ASSERT_TRUE(eventually([&] { return lock.waiting() == before + 1; }));
      }
      lock.release();
    }
    EXPECT_EQ(order, c.served);
    EXPECT_FALSE(lock.is_held());
  }
}

TEST(FifoLockTest, ReleaseHandsTheLockOverBeforeTheWaiterWakes) {
  FifoLock lock;
  lock.acquire();
  std::atomic<ThreadIdent> waiter{0};
  std::latch may_release(1);
  std::thread t([&] {
    waiter = current_thread_ident();
    lock.acquire();
    may_release.wait();
    lock.release();
  });
  ASSERT_TRUE(eventually([&] { return lock.waiting() == 1; }));
  EXPECT_EQ(lock.text(), fmt::format("FifoLock(held by {}, 1 waiting)", current_thread_ident()));
  lock.release();
  EXPECT_TRUE(lock.is_held());
  EXPECT_EQ(lock.owner(), waiter.load());
  EXPECT_EQ(lock.waiting(), 0u);
  may_release.count_down();
  t.join();
  EXPECT_FALSE(lock.is_held());
}

TEST(FifoLockTest, ReleaseErrorsAndForeignRelease) {
  FifoLock lock;
  EXPECT_EQ(state_error_text([&] { lock.release(); }), "release() on a FifoLock that is not held");
  lock.acquire();
  std::thread([&] { lock.release(); }).join();  // accepted from any thread
  EXPECT_FALSE(lock.is_held());
}

TEST(FifoLockTest, TimeOutRacingAGrantNeverLosesTheLock) {
  // Whichever way each race goes, a waiter that reports false never owns the lock,
  // one that reports true does, and nothing stays queued.
  FifoLock lock;
  int granted = 0;
  for (int round = 0; round < 300; ++round) {
    lock.acquire();
    std::atomic<int> result{-1};
    std::atomic<ThreadIdent> waiter{0};
    std::thread t([&] {
      waiter = current_thread_ident();
      result = lock.acquire(0.0005 * (round % 4)) ? 1 : 0;
      if (result == 1) {
        EXPECT_EQ(lock.owner(), current_thread_ident());
        lock.release();
      }
    });
    eventually([&] { return lock.waiting() == 1 || result.load() != -1; });
    lock.release();
    t.join();
    granted += result.load();
    EXPECT_FALSE(lock.is_held()) << round;
    EXPECT_EQ(lock.waiting(), 0u) << round;
  }
  SUCCEED() << granted << " of 300 waiters were granted";
}

TEST(FifoLockTest, GuardReleasesWhenTheBodyFails) {
  FifoLock lock;
  EXPECT_THROW(
      {
        FifoLock::Guard guard(lock);
        EXPECT_TRUE(lock.is_held());
        throw std::runtime_error("body failed");
      },
      std::runtime_error);
  EXPECT_FALSE(lock.is_held());
}

// ---------------------------------------------------------------- ReplySlot

TEST(ReplySlotTest, NewSlotAndTexts) {
  ReplySlot<int> slot;
  EXPECT_EQ(slot.seq, 0);
  EXPECT_EQ(slot.text(), "ReplySlot(seq=0, waiting)");
  ReplySlot<int> numbered(42);
  numbered.set_result(1);
  EXPECT_EQ(numbered.text(), "ReplySlot(seq=42, settled)");
}

TEST(ReplySlotTest, FirstDeliveryWins) {
  const auto failure = std::make_exception_ptr(std::runtime_error("session closed"));
  {
    ReplySlot<std::string> slot;
    EXPECT_TRUE(slot.set_result("frame"));
    EXPECT_FALSE(slot.set_exception(failure));
    EXPECT_FALSE(slot.set_result("late"));
    EXPECT_EQ(slot.result(0.0), "frame");
  }
  {
    ReplySlot<std::string> slot;
    EXPECT_TRUE(slot.set_exception(failure));
    EXPECT_FALSE(slot.set_result("late"));
    EXPECT_THROW(slot.result(), std::runtime_error);
  }
}

TEST(ReplySlotTest, ConcurrentDeliveriesSettleOnce) {
  for (int round = 0; round < 50; ++round) {
    ReplySlot<int> slot;
    std::barrier start(2);
    std::atomic<int> winners{0};
    auto deliver = [&](int value) {
      start.arrive_and_wait();
      if (slot.set_result(value)) ++winners;
    };
    std::thread a(deliver, 1), b(deliver, 2);
    a.join();
    b.join();
    EXPECT_EQ(winners.load(), 1);
    const int got = slot.result(0.0);
    EXPECT_TRUE(got == 1 || got == 2);
  }
}

TEST(ReplySlotTest, EmptyValueSettlesLikeAnyOther) {
  ReplySlot<std::vector<int>> slot;
  EXPECT_TRUE(slot.set_result({}));
  EXPECT_TRUE(slot.result(-1.0).empty());
}

TEST(ReplySlotTest, TimeOutTextAndALateAnswer) {
  struct Case {
    double timeout;
    const char* text;
  };
  for (const Case& c : {Case{0.0, "no answer within 0.0 s"}, Case{-1.0, "no answer within -1.0 s"},
                        Case{0.001, "no answer within 0.001 s"}}) {
    ReplySlot<int> slot;
    try {
      slot.result(c.timeout);
      ADD_FAILURE() << "no time-out";
    } catch (const TimeoutError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_TRUE(slot.set_result(7)) << "the slot stays open after a time-out";
    EXPECT_EQ(slot.result(0.0), 7);
  }
}

TEST(ReplySlotTest, SameFailureObjectEveryTime) {
  ReplySlot<int> slot;
  slot.set_exception(std::make_exception_ptr(std::runtime_error("lost")));
  const std::exception* seen[2] = {nullptr, nullptr};
  for (auto& address : seen) {
    try {
      slot.result();
    } catch (const std::runtime_error& e) {
      address = &e;
    }
  }
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST(ReplySlotTest, WaiterOnAnotherThreadGetsTheValue) {
  ReplySlot<int> slot(3);
  std::thread waiter([&] { EXPECT_EQ(slot.result(), 99); });
  slot.set_result(99);
  waiter.join();
}

// ---------------------------------------------------------------- PeriodicWorker

// Simulated time: the worker's clock reads it, its sleep advances it, its tick may
// advance it. The tick stops its own worker after a set number of ticks.
struct VirtualTime {
  std::mutex mutex;
  double now = 0.0;
  std::vector<double> tick_starts;
  double read() {
    std::lock_guard g(mutex);
    return now;
  }
  void advance(double seconds) {
    std::lock_guard g(mutex);
    now += seconds;
  }
};

TEST(PeriodicWorkerTest, PeriodFromTickStartAndMinGapAfterALongTick) {
  struct Case {
    double tick_takes;
    std::vector<double> starts;
  };
  const std::vector<Case> cases = {
      {0.3, {1.0, 2.0, 3.0}},
      {2.0, {1.0, 3.005, 5.01}},
  };
  for (const auto& c : cases) {
    VirtualTime time;
    std::unique_ptr<PeriodicWorker> worker;
    std::latch ended(1);
    worker = std::make_unique<PeriodicWorker>(
        "status:A1", 1.0,
        [&] {
          time.tick_starts.push_back(time.read());
          time.advance(c.tick_takes);
          if (time.tick_starts.size() == c.starts.size()) {
            EXPECT_TRUE(worker->stop()) << "stop from the worker's own thread";
            ended.count_down();
          }
        },
        PeriodicWorker::Options{.clock = [&] { return time.read(); }, .sleep = [&](double s) { time.advance(s); }});
    worker->start();
    ended.wait();
    EXPECT_TRUE(worker->stop(std::nullopt));
    ASSERT_EQ(time.tick_starts.size(), c.starts.size());
    for (std::size_t i = 0; i < c.starts.size(); ++i) EXPECT_NEAR(time.tick_starts[i], c.starts[i], 1e-9) << i;
  }
}

TEST(PeriodicWorkerTest, StopWakesTheDefaultWaitAtOnce) {
  std::atomic<int> ticks{0};
  PeriodicWorker worker("status:A1", 3600.0, [&] { ++ticks; });
  EXPECT_TRUE(worker.stop()) << "never started";
  worker.start();
  EXPECT_TRUE(worker.is_running());
  EXPECT_EQ(worker.text(), "PeriodicWorker('status:A1', 3600000 ms, running)");
  EXPECT_TRUE(worker.stop(2.0));
  EXPECT_FALSE(worker.is_running());
  EXPECT_EQ(ticks.load(), 0);
  EXPECT_EQ(worker.text(), "PeriodicWorker('status:A1', 3600000 ms, stopped)");
}

TEST(PeriodicWorkerTest, TextRoundsTheIntervalToMilliseconds) {
  PeriodicWorker a("status:A1", 0.25, [] {});
  PeriodicWorker b("status:A1", 0.5, [] {});
  a.start();
  EXPECT_EQ(a.text(), "PeriodicWorker('status:A1', 250 ms, running)");
  EXPECT_EQ(b.text(), "PeriodicWorker('status:A1', 500 ms, stopped)");
  EXPECT_TRUE(a.stop());
}

TEST(PeriodicWorkerTest, SuppliedSleepDelaysTheStop) {
  std::latch asleep(1), wake(1);
  PeriodicWorker worker("position:A1", 1.0, [] {},
                        PeriodicWorker::Options{.sleep = [&](double) {
                          asleep.count_down();
                          wake.wait();
                        }});
  worker.start();
  asleep.wait();
  EXPECT_FALSE(worker.stop(0.0)) << "the sleep has not returned";
  EXPECT_FALSE(worker.is_running()) << "not running once a stop is requested";
  wake.count_down();
  EXPECT_TRUE(worker.stop(std::nullopt));
}

TEST(PeriodicWorkerTest, FailingTickIsLoggedEndsTheLoopAndStartBeginsAgain) {
  LogCapture log;
  VirtualTime time;
  std::atomic<int> ticks{0};
  std::atomic<bool> fail{true};
  std::string thread_name;
  std::latch second(1);
  std::unique_ptr<PeriodicWorker> holder;
  holder = std::make_unique<PeriodicWorker>(
      "status:A1", 1.0,
      [&] {
        thread_name = platform::current_thread_name();
        ++ticks;
        if (fail.exchange(false)) throw std::runtime_error("unit went silent");
        holder->stop();  // on virtual time the ticks would follow each other at once
        second.count_down();
      },
      PeriodicWorker::Options{.clock = [&] { return time.read(); }, .sleep = [&](double s) { time.advance(s); }});
  PeriodicWorker& worker = *holder;
  worker.start();
  ASSERT_TRUE(log.wait_for(1));
  ASSERT_TRUE(eventually([&] { return !worker.is_running(); }));
  EXPECT_EQ(log.entries().at(0),
            std::make_pair(DaderuvidLogLevel::ERROR,
                           std::string("status:A1: the tick threw and the loop stopped: unit went silent")));
  EXPECT_EQ(thread_name, "status:A1");
  worker.start();
  second.wait();
  EXPECT_EQ(ticks.load(), 2);
  EXPECT_TRUE(worker.stop(std::nullopt));
  EXPECT_EQ(log.entries().size(), 1u);
}

TEST(PeriodicWorkerTest, SecondStartWhileRunningIsRefused) {
  PeriodicWorker worker("status:A1", 3600.0, [] {});
  worker.start();
  EXPECT_EQ(state_error_text([&] { worker.start(); }), "status:A1: already running");
  EXPECT_TRUE(worker.is_running());
  EXPECT_TRUE(worker.stop());
}

TEST(PeriodicWorkerTest, RestartWhileTheOldThreadFinishesUsesFreshSignals) {
  // The old thread is held in its sleep after its stop was requested; a restart must
  // neither clear that stop (the old thread would tick again) nor be stopped by it.
  // Nobody joins the old thread, so what it touches lives as long as its copy of
  // the callbacks, not on this test's stack.
  struct State {
    std::mutex mutex;
    std::vector<ThreadIdent> tickers;
    std::latch old_asleep{1}, release_old{1}, new_ticked{1};
    std::atomic<int> sleeps{0};
  };
  const auto st = std::make_shared<State>();
  PeriodicWorker worker(
      "status:A1", 1.0,
      [st] {
        std::lock_guard g(st->mutex);
        st->tickers.push_back(current_thread_ident());
        if (st->tickers.size() == 1) st->new_ticked.count_down();
      },
      PeriodicWorker::Options{.sleep = [st](double) {
        if (st->sleeps.fetch_add(1) == 0) {  // the first run's first sleep
          st->old_asleep.count_down();
          st->release_old.wait();
        }
      }});
  worker.start();
  st->old_asleep.wait();
  EXPECT_FALSE(worker.stop(0.0));
  worker.start();  // not running any more, so allowed
  st->new_ticked.wait();
  EXPECT_TRUE(worker.is_running());
  st->release_old.count_down();  // the old thread sees its own stop and ends without a tick
  EXPECT_TRUE(worker.stop(std::nullopt));
  std::lock_guard g(st->mutex);
  for (ThreadIdent t : st->tickers) EXPECT_EQ(t, st->tickers.front()) << "only the new thread ticked";
}

// ---------------------------------------------------------------- NudgedWorker

TEST(NudgedWorkerTest, NudgesDuringAJobCoalesceIntoOneMoreRun) {
  std::atomic<int> runs{0};
  std::latch first_running(1), release_first(1), second_done(1);
  std::string thread_name;
  NudgedWorker worker("drive-position:A1", [&] {
    thread_name = platform::current_thread_name();
    const int n = ++runs;
    if (n == 1) {
      first_running.count_down();
      release_first.wait();
    } else if (n == 2) {
      second_done.count_down();
    }
  });
  EXPECT_EQ(worker.text(), "NudgedWorker('drive-position:A1', stopped)");
  worker.start();
  worker.start();  // idempotent while running
  EXPECT_EQ(worker.text(), "NudgedWorker('drive-position:A1', running)");
  worker.nudge();
  first_running.wait();
  for (int i = 0; i < 10; ++i) worker.nudge();
  release_first.count_down();
  second_done.wait();
  EXPECT_TRUE(worker.stop(std::nullopt));
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(thread_name, "drive-position:") << "the system's copy of the name is cut to 15 bytes";
}

TEST(NudgedWorkerTest, NudgeBeforeStartIsForgotten) {
  std::atomic<int> runs{0};
  NudgedWorker worker("drive-position:A1", [&] { ++runs; });
  worker.nudge();
  worker.start();
  EXPECT_TRUE(worker.stop());
  EXPECT_EQ(runs.load(), 0);
}

TEST(NudgedWorkerTest, StopWinsOverPendingNudges) {
  std::atomic<int> runs{0};
  std::latch running(1), release(1);
  NudgedWorker worker("drive-position:A1", [&] {
    ++runs;
    running.count_down();
    release.wait();
  });
  worker.start();
  worker.nudge();
  running.wait();
  worker.nudge();
  EXPECT_FALSE(worker.stop(0.0));
  EXPECT_FALSE(worker.is_running());
  release.count_down();
  EXPECT_TRUE(worker.stop(std::nullopt));
  EXPECT_EQ(runs.load(), 1);
}

TEST(NudgedWorkerTest, FailingJobIsLoggedAndStartRevivesIt) {
  LogCapture log;
  std::atomic<int> runs{0};
  std::latch revived(1);
  NudgedWorker worker("drive-position:A1", [&] {
    if (++runs == 1) throw std::runtime_error("no reply");
    revived.count_down();
  });
  worker.start();
  worker.nudge();
  ASSERT_TRUE(log.wait_for(1));
  ASSERT_TRUE(eventually([&] { return !worker.is_running(); }));
  EXPECT_EQ(log.texts(), std::vector<std::string>{"drive-position:A1: the tick threw and the loop stopped: no reply"});
  worker.start();
  worker.nudge();
  revived.wait();
  EXPECT_TRUE(worker.stop());
}

TEST(NudgedWorkerTest, StopFromTheJobItself) {
  std::latch done(1);
  std::unique_ptr<NudgedWorker> worker;
  worker = std::make_unique<NudgedWorker>("reader", [&] {
    EXPECT_TRUE(worker->stop(std::nullopt));
    done.count_down();
  });
  worker->start();
  worker->nudge();
  done.wait();
  EXPECT_TRUE(worker->stop(std::nullopt));
  EXPECT_FALSE(worker->is_running());
}

// ---------------------------------------------------------------- CallbackPump

TEST(CallbackPumpTest, RunsInPostingOrderOnItsNamedThread) {
  CallbackPump pump;
  EXPECT_EQ(pump.thread_ident(), std::nullopt);
  EXPECT_EQ(pump.text(), "CallbackPump(ble, open)");
  std::vector<int> order;
  std::vector<std::string> names;
  std::vector<ThreadIdent> idents;
  std::latch done(1);
  for (int i = 1; i <= 3; ++i) {
    pump.post([&, i] {
      order.push_back(i);
      names.push_back(platform::current_thread_name());
      idents.push_back(current_thread_ident());
      if (i == 3) done.count_down();
    });
  }
  pump.start();
  pump.start();  // no second thread
  done.wait();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(names, std::vector<std::string>(3, "daderuvid-ble-p"));  // "daderuvid-ble-pump" cut to 15 bytes
  ASSERT_TRUE(pump.thread_ident().has_value());
  for (ThreadIdent ident : idents) EXPECT_EQ(ident, *pump.thread_ident());
  EXPECT_TRUE(pump.close());
  EXPECT_EQ(pump.thread_ident(), std::nullopt);
  EXPECT_TRUE(pump.is_closed());
  EXPECT_EQ(pump.text(), "CallbackPump(ble, closed)");
}

TEST(CallbackPumpTest, FailingCallbackIsLoggedAndThePumpGoesOn) {
  LogCapture log;
  CallbackPump pump("link");
  std::vector<int> ran;
  std::latch done(1);
  pump.post([&] { ran.push_back(1); });
  pump.post([] { throw std::runtime_error("decoder broke"); });
  pump.post([&] {
    ran.push_back(3);
    done.count_down();
  });
  pump.start();
  done.wait();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_EQ(log.texts(), std::vector<std::string>{"link: a callback raised: decoder broke"});
  EXPECT_TRUE(pump.close());
}

TEST(CallbackPumpTest, CloseLetsTheRunningCallbackFinishAndDropsTheQueued) {
  for (bool in_time : {true, false}) {
    CallbackPump pump;
    std::latch running(1), release(1);
    std::atomic<int> queued_ran{0};
    std::atomic<bool> slow_finished{false};
    pump.post([&] {
      running.count_down();
      release.wait();
      slow_finished = true;
    });
    pump.post([&] { ++queued_ran; });
    pump.post([&] { ++queued_ran; });
    pump.start();
    running.wait();
    if (in_time) {
      std::atomic<int> closed{-1};
      std::thread closer([&] { closed = pump.close(std::nullopt) ? 1 : 0; });
      ASSERT_TRUE(eventually([&] { return pump.is_closed(); }));
      release.count_down();
      closer.join();
      EXPECT_EQ(closed.load(), 1);
      EXPECT_TRUE(slow_finished.load());
    } else {
      EXPECT_FALSE(pump.close(0.0));
      release.count_down();
      ASSERT_TRUE(eventually([&] { return slow_finished.load(); }));
    }
    EXPECT_EQ(queued_ran.load(), 0);
    pump.post([&] { ++queued_ran; });  // after close: dropped, no error
    EXPECT_TRUE(pump.close(0.0)) << "second close";
  }
}

TEST(CallbackPumpTest, CloseBeforeStartThenStartIsRefused) {
  CallbackPump pump;
  EXPECT_FALSE(pump.is_closed());
  EXPECT_TRUE(pump.close());
  EXPECT_EQ(state_error_text([&] { pump.start(); }), "ble: the pump is closed");
  EXPECT_EQ(pump.thread_ident(), std::nullopt);
}

TEST(CallbackPumpTest, CallbackClosingItsOwnPump) {
  CallbackPump pump;
  std::latch closed(1);
  std::atomic<bool> after_ran{false};
  pump.post([&] {
    EXPECT_TRUE(pump.close(std::nullopt));
    closed.count_down();
  });
  pump.post([&] { after_ran = true; });
  pump.start();
  closed.wait();
  EXPECT_TRUE(pump.is_closed());
  EXPECT_TRUE(pump.close());
  EXPECT_FALSE(after_ran.load());
}

}  // namespace
}  // namespace daderuvid
