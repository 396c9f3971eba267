// WorkerSet: guarded bodies, deaths reported, closing within one budget that
// names what is left, on a virtual clock so the budget costs no real time.

#include "app/core/worker_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/core/abort.h"
#include "daderuvid/concurrency.h"
#include "platform/thread_name.h"
#include "tests/support/app/app_virtual_clock.h"

namespace pivotta {
namespace {

using testing::VirtualClock;

class WorkerSetTest : public ::testing::Test {
 protected:
  // The release comes first, because bodies from held() wait without a limit and could never be
  // joined otherwise.
  void TearDown() override {
    release_.set();
    EXPECT_EQ(all_joined(), std::vector<std::string>{});
  }

  // Joins every worker that is ending: a virtual budget far beyond any real
  // delay, spent only while a thread is still on its way out.
  std::vector<std::string> all_joined() {
    return workers_.join_within(*std::make_shared<VirtualClock>(), 1e9, 0.1);
  }

  // A body that runs until the test lets it go.
  std::function<void()> held() {
    // The body refers to the fixture itself, which is fine because TearDown joins it before the
    // fixture is destroyed.
    return [this] { release_.wait(std::nullopt); };
  }

  // Declared before workers_ and so destroyed after it: members go in reverse order, and the
  // bodies still use this signal.
  daderuvid::Signal release_;
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>(50.0);
  WorkerSet workers_;
};

TEST_F(WorkerSetTest, WorkersThatEndAreJoinedAndNothingIsLeft) {
  daderuvid::Signal ran_a, ran_b;
  workers_.start("scan", [&] { ran_a.set(); });
  workers_.start("camera-check", [&] { ran_b.set(); });
  // This wait is in real time, unlike the budget of join_within; it only stops a broken test from
  // hanging.
  ASSERT_TRUE(ran_a.wait(10.0));
  ASSERT_TRUE(ran_b.wait(10.0));
  EXPECT_EQ(all_joined(), std::vector<std::string>{});
  EXPECT_EQ(workers_.running(), std::vector<std::string>{});
  EXPECT_EQ(workers_.deaths(), std::vector<WorkerSet::Death>{});
}

TEST_F(WorkerSetTest, AWorkerThatDiesIsKeptAndReportedNotOnlyLogged) {
  daderuvid::Signal reported;
  // Filled on the worker's thread and read by the test only after reported is set, so the signal
  // orders the two accesses and no lock is needed.
  std::vector<WorkerSet::Death> heard;
  workers_.on_death([&](const WorkerSet::Death& death) {
    heard.push_back(death);
    reported.set();
  });
  // The blanks around the message are trimmed in the report, and an Abort shows its text alone,
  // without the type name that other errors get.
  workers_.start("run", [] { throw Abort("  the unit disconnected  "); });
  ASSERT_TRUE(reported.wait(10.0));
  const std::vector<WorkerSet::Death> want{{"run", "the unit disconnected"}};
  EXPECT_EQ(heard, want);
  EXPECT_EQ(all_joined(), std::vector<std::string>{});
  EXPECT_EQ(workers_.deaths(), want);
}

// The handler throws on the dying worker's own thread. The worker must still end and its death
// must still be recorded, with the error's type in front of the text.
TEST_F(WorkerSetTest, AFailingDeathReportDoesNotKeepTheWorkerFromEnding) {
  workers_.on_death([](const WorkerSet::Death&) { throw std::runtime_error("the window is gone"); });
  workers_.start("export", [] { throw std::runtime_error("disk full"); });
  EXPECT_EQ(all_joined(), std::vector<std::string>{});
  EXPECT_EQ(workers_.deaths(), (std::vector<WorkerSet::Death>{{"export", "RuntimeError: disk full"}}));
}

TEST_F(WorkerSetTest, ClosingNamesTheWorkersLeftAfterTheWholeBudget) {
  daderuvid::Signal quick;
  workers_.start("link-0A:01", held());
  workers_.start("scan", [&] { quick.set(); });
  workers_.start("run", held());
  ASSERT_TRUE(quick.wait(10.0));
  // The scan's thread is on its way out; let it get there.
  while (workers_.running().size() > 2) std::this_thread::yield();
  // The names come in the order the workers were started. The first one uses up the whole 4 s,
  // taking the clock from 50 to 54, and the second gets the minimum of 0.1, which ends at 54.1.
  EXPECT_EQ(workers_.join_within(*clock_, 4.0, 0.1), (std::vector<std::string>{"link-0A:01", "run"}));
  // One budget for all, not 4 s per worker; the one after it still gets 0.1 s.
  EXPECT_EQ(clock_->waits(), (std::vector<double>{4.0, 0.1}));
  EXPECT_NEAR(clock_->now(), 54.1, 1e-9);
  // Workers that outlast the budget stay in the set, so a later join can still collect them once
  // they are released.
  EXPECT_EQ(workers_.running(), (std::vector<std::string>{"link-0A:01", "run"}));

  release_.set();
  EXPECT_EQ(all_joined(), std::vector<std::string>{});
}

TEST_F(WorkerSetTest, EachWorkerLeftGetsWhatRemainsOfTheBudgetButAtLeastItsShare) {
  struct Case {
    const char* name;
    // The ended worker must cost no wait, so the expected waits hold one number for each hanging
    // worker.
    int hanging;  // workers that never end, started after one that has ended
    double total;
    double each;
    std::vector<double> waits;
  };
  // With a total of 4.0 and a share of 0.1, the first wait takes everything and each later one
  // gets only the share. With a share of 0.0, the second worker is still checked, but with a wait
  // of zero.
  const std::vector<Case> cases = {
      {"three hanging links", 3, 4.0, 0.1, {4.0, 0.1, 0.1}},
      {"one hanging link", 1, 4.0, 0.1, {4.0}},
      {"no share asked", 2, 1.5, 0.0, {1.5, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerSet workers;
    daderuvid::Signal ended, release;
    workers.start("done", [&] { ended.set(); });
    ASSERT_TRUE(ended.wait(10.0));
    while (!workers.running().empty()) std::this_thread::yield();
    for (int i = 0; i < c.hanging; ++i) {
      workers.start("link-" + std::to_string(i), [&] { release.wait(std::nullopt); });
    }
    const auto clock = std::make_shared<VirtualClock>(10.0);
    EXPECT_EQ(workers.join_within(*clock, c.total, c.each).size(), static_cast<std::size_t>(c.hanging));
    EXPECT_EQ(clock->waits(), c.waits);
    // The bodies refer to this local signal, so they have to be released and joined before the
    // loop turn ends and destroys it.
    release.set();
    EXPECT_EQ(workers.join_within(*std::make_shared<VirtualClock>(), 1e9, 0.1), std::vector<std::string>{});
  }
}

TEST_F(WorkerSetTest, TheWorkersPickedAheadAreWaitedForFirst) {
  // A run started before a link; the link ends one second into the wait.
  daderuvid::Signal link_may_end;
  workers_.start("run", held());
  workers_.start("link-0A:01", [&] { link_may_end.wait(std::nullopt); });
  // Runs as the virtual clock moves. Once a second has passed, from 50 to 51, it lets the link go,
  // then waits in real time until that thread has ended, so that virtual time does not run on
  // ahead of it.
  clock_->on_advance([&](double now) {
    if (now < 51.0 || link_may_end.is_set()) return;
    link_may_end.set();
    while (workers_.running().size() > 1) std::this_thread::yield();
  });
  EXPECT_EQ(workers_.join_within(*clock_, 4.0, 0.1, [](const std::string& name) { return name.starts_with("link-"); }),
            std::vector<std::string>{"run"});
  // The link was waited for first and ended after a second; the run got the rest.
  ASSERT_EQ(clock_->waits().size(), 2u);
  EXPECT_EQ(clock_->waits()[0], 4.0);
  // One of the 4 seconds went to the link, so about 3 are left for the run. The tolerance allows
  // for the link's end being noticed a little after 51.
  EXPECT_NEAR(clock_->waits()[1], 3.0, 0.011);
  EXPECT_NEAR(clock_->now(), 54.0, 0.011);
  // The callback refers to a local signal, while the clock belongs to the fixture and outlives it.
  clock_->on_advance(nullptr);
}

TEST_F(WorkerSetTest, EachWorkerCarriesItsNameToTheSystemCutToFifteenBytes) {
  daderuvid::Signal done;
  std::string seen;
  workers_.start("link-02:5A:11:00:0A:01", [&] {
    seen = platform::current_thread_name();
    done.set();
  });
  ASSERT_TRUE(done.wait(10.0));
  EXPECT_EQ(all_joined(), std::vector<std::string>{});
  // The name is 22 bytes long, over the 15 that Linux keeps. The expected text comes from the
  // platform's own helper, so the test does not fix where the cut falls.
  EXPECT_EQ(seen, platform::system_thread_name("link-02:5A:11:00:0A:01"));
}

TEST_F(WorkerSetTest, FinishedWorkersAreJoinedAsNewOnesStart) {
  for (int i = 0; i < 50; ++i) {
    daderuvid::Signal done;
    workers_.start("short-" + std::to_string(i), [&] { done.set(); });
    ASSERT_TRUE(done.wait(10.0));
  }
  EXPECT_EQ(all_joined(), std::vector<std::string>{});
}

TEST(WorkerSetExit, ALeftWorkerEndsTheProcessAfterItsNamesAreReported) {
  // This style runs the test program afresh for the child instead of only forking, which matters
  // because threads do not survive a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child must end inside join_or_quick_exit with code 3. If the call returned, the lines
  // after it would end the process with code 0 and the test would fail.
  EXPECT_EXIT(
      {
        static daderuvid::Signal never;
        WorkerSet workers;
        workers.start("stuck-run", [] { never.wait(std::nullopt); });
        const auto clock = std::make_shared<VirtualClock>();
        workers.join_or_quick_exit(
            *clock, 4.0, 0.1,
            [](const std::vector<std::string>& left) {
              // Written to stderr because that is the stream EXPECT_EXIT matches its pattern
              // against.
              std::fprintf(stderr, "left: %s\n", left.at(0).c_str());
            },
            3);
        std::fprintf(stderr, "still running\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "left: stuck-run");
}

TEST(WorkerSetExit, NothingLeftReturnsNormally) {
  WorkerSet workers;
  daderuvid::Signal done;
  workers.start("scan", [&] { done.set(); });
  ASSERT_TRUE(done.wait(10.0));
  bool reported = false;
  // With all workers joined, neither the report nor the exit may happen; an exit here would take
  // the whole test program down.
  workers.join_or_quick_exit(*std::make_shared<VirtualClock>(), 1e9, 0.1,
                             [&](const std::vector<std::string>&) { reported = true; });
  EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace pivotta
