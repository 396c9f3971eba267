// The window's list of activities on its own: the order every fan-out walks,
// a replaced page and the closing budget the runs share.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/bridge.h"
#include "app/core/prefs.h"
#include "app/ui/shell/run_list.h"
#include "app/units/gear.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/manual_scheduler.h"
#include "tests/support/app/scripted_prompter.h"
#include "tests/support/app/test_asking.h"

namespace pivotta::testing {
namespace {

// Builds a run list over three fake pages that write each call they get into one shared record, so
// a test can compare both which pages were reached and in what order. Time comes from a virtual
// clock, so no test here waits for real.
class RunListTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  ManualScheduler scheduler{clock};
  ScriptedPrompter prompter;
  TestAsking asking{prompter};
  Prefs prefs;
  // The busy callback here stays false, so a busy list in these tests can only come from a page.
  Gear gear{Gear::Deps{.backend = nullptr,
                       .make_link = {},
                       .bridge = std::make_shared<QtBridge>(),
                       .clock = clock,
                       .scheduler = scheduler,
                       .asking = asking.guard,
                       .prefs = prefs,
                       .save_settings = [] {},
                       .log = [](const std::string&, const std::string&) {},
                       .busy = [] { return false; },
                       .store = {}}};
  RunList list{gear};
  // Declared before the pages, which are built with it and write to it.
  std::vector<std::string> calls;
  FakeRunPage a{"a", calls}, b{"b", calls}, c{"c", calls};
  // Never shown: their addresses tell the list which page is meant.
  QWidget tab_a, tab_b, tab_c;

  void add_all() {
    list.add(a, &tab_a);
    list.add(b, &tab_b);
    list.add(c, &tab_c);
  }
};

TEST_F(RunListTest, EveryFanOutWalksTheOrderThePagesWereAddedIn) {
  add_all();
  EXPECT_FALSE(list.busy());
  b.running_now = true;
  EXPECT_TRUE(list.busy());
  // Stop reaches all three pages, also the two that are not running.
  list.stop();
  EXPECT_FALSE(list.busy());
  list.refresh();
  list.refresh_for_axes();
  list.shown(&tab_c);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.stop", "b.stop", "c.stop", "a.busy_changed", "b.busy_changed",
                                             "c.busy_changed", "a.axes_changed", "b.axes_changed", "c.axes_changed",
                                             "c.shown"}));
}

TEST_F(RunListTest, AReplacedPageStandsInForTheTabsOwnUntilPutBack) {
  add_all();
  FakeRunPage stand_in("x", calls);
  list.replace(&tab_b, &stand_in);
  list.stop();
  // Null puts the tab's own page back, so shown() reaches b again.
  list.replace(&tab_b, nullptr);
  list.shown(&tab_b);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.stop", "x.stop", "c.stop", "b.shown"}));
}

TEST_F(RunListTest, TheRunsShareOneClosingBudget) {
  add_all();
  // The first run takes 1.5 s to end, the second the rest and more.
  a.on_join = [&] { clock->advance(1.5); };
  b.on_join = [&] { clock->advance(1.0); };
  list.close();
  list.join_at_close(*clock, 2.0);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.close", "b.close", "c.close", "a.join_at_close", "b.join_at_close",
                                             "c.join_at_close"}));
  EXPECT_EQ(a.join_budgets, (std::vector<double>{2.0}));
  // 2.0 s less the 1.5 s that a took.
  EXPECT_EQ(b.join_budgets, (std::vector<double>{0.5}));
  // a and b together took 2.5 s of the 2.0 s: the remainder stops at zero instead of going to
  // -0.5, and c is still joined.
  EXPECT_EQ(c.join_budgets, (std::vector<double>{0.0}));
}

}  // namespace
}  // namespace pivotta::testing
