// JobFuture: one settle wins, copies share it, timed waits run on the clock.

#include "app/core/job_future.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "tests/support/app/app_virtual_clock.h"

namespace pivotta {
namespace {

using testing::VirtualClock;

// Gives the text of the error that get() throws, or "no error" when it returns. The future must be
// settled already, since get() would otherwise wait.
std::string error_text(const JobFuture& f) {
  try {
    f.get();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// The clock starts at 100, which the times expected below build on. It must stay declared before
// the future, as members are initialised in that order and the future is given the clock.
class JobFutureTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>(100.0);
  JobFuture future_{clock_};
};

// Each settle returns whether it won. A late refuse() must also leave refused() false, or a
// finished job would look as if it had never been taken.
TEST_F(JobFutureTest, TheFirstSettleWinsAndLaterOnesAreIgnored) {
  EXPECT_FALSE(future_.done());
  EXPECT_TRUE(future_.set_result({{"landed", 12.5}}));
  EXPECT_FALSE(future_.set_result({{"landed", 99.0}}));
  EXPECT_FALSE(future_.set_exception(std::make_exception_ptr(Abort("stopped"))));
  EXPECT_FALSE(future_.refuse(std::make_exception_ptr(Abort("gone"))));
  EXPECT_TRUE(future_.done());
  EXPECT_FALSE(future_.refused());
  EXPECT_EQ(future_.get(), (Json{{"landed", 12.5}}));
  EXPECT_EQ(future_.get(), (Json{{"landed", 12.5}})) << "get can be asked again";
}

// The error is set through one object and read through a const copy, so both must share one state.
// Catching Abort and reading stall() shows that the error keeps its type and flag, not just its
// text.
TEST_F(JobFutureTest, AFailedJobRethrowsItsOwnErrorToEveryCopy) {
  const JobFuture copy = future_;
  EXPECT_TRUE(
      future_.set_exception(std::make_exception_ptr(Abort("PAN: the axis stalled", {.stall = true}))));
  EXPECT_FALSE(copy.set_result(Json::object()));
  try {
    copy.get();
    ADD_FAILURE() << "no error";
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "PAN: the axis stalled");
    EXPECT_TRUE(e.stall());
  }
  EXPECT_FALSE(copy.refused());
}

TEST_F(JobFutureTest, ARefusedJobSaysSo) {
  EXPECT_TRUE(
      future_.refuse(std::make_exception_ptr(Abort("the unit disconnected (the Bluetooth link was lost)"))));
  EXPECT_TRUE(future_.done());
  EXPECT_TRUE(future_.refused());
  EXPECT_EQ(error_text(future_), "the unit disconnected (the Bluetooth link was lost)");
}

// Rethrowing a null exception_ptr is undefined, so get() must have a RuntimeError to throw in its
// place.
TEST_F(JobFutureTest, ASettleWithoutAnErrorStillFails) {
  EXPECT_TRUE(future_.set_exception(nullptr));
  EXPECT_THROW(future_.get(), RuntimeError);
}

// The clock goes from 100 to 130 without a real pause. A wait of zero or less only looks and
// spends no time.
TEST_F(JobFutureTest, WaitForSpendsItsTimeOnTheClockNotInRealTime) {
  EXPECT_FALSE(future_.wait_for(30.0));
  EXPECT_DOUBLE_EQ(clock_->now(), 130.0);
  EXPECT_FALSE(future_.wait_for(0.0));
  EXPECT_FALSE(future_.wait_for(-1.0));
  EXPECT_DOUBLE_EQ(clock_->now(), 130.0);
}

// The settle comes from inside the clock's own advance, so the callback must not meet a lock held
// by the wait. The wait ends near 102, not at 160.
TEST_F(JobFutureTest, WaitForEndsWhenTheJobIsSettledDuringTheWait) {
  clock_->on_advance([this](double now) {
    if (now >= 102.0) future_.set_result("done");
  });
  EXPECT_TRUE(future_.wait_for(60.0));
  EXPECT_NEAR(clock_->now(), 102.0, 0.02);
  EXPECT_EQ(future_.get(), "done");
}

// Either thread may come first: get() waits for the value or finds it there.
TEST_F(JobFutureTest, GetWaitsForASettleFromAnotherThread) {
  std::atomic<bool> started{false};
  std::thread link([&, copy = future_] {
    started.store(true);
    copy.set_result(7);
  });
  EXPECT_EQ(future_.get(), 7);
  link.join();
  EXPECT_TRUE(started.load());
}

// Odd threads set a result and even ones an error, so the two kinds of settle compete for the same
// single win.
TEST_F(JobFutureTest, OfManySettlersExactlyOneWins) {
  std::atomic<int> wins{0};
  std::vector<std::thread> settlers;
  for (int i = 0; i < 8; ++i) {
    settlers.emplace_back([&, i] {
      const bool won =
          i % 2 ? future_.set_result(i) : future_.set_exception(std::make_exception_ptr(Abort("x")));
      if (won) wins.fetch_add(1);
    });
  }
  for (auto& t : settlers) t.join();
  EXPECT_EQ(wins.load(), 1);
  EXPECT_TRUE(future_.done());
}

TEST(JobFuture, NeedsAClock) {
  EXPECT_THROW(JobFuture(nullptr), ValueError);
}

}  // namespace
}  // namespace pivotta
