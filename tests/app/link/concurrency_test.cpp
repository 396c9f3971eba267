// The link's state under threads (run under the Sanitize build): the window's
// thread rebuilding roles, forgetting and jogging while the link's thread learns,
// unwraps and asks for limits and models; jobs submitted from many threads while
// the link ends. Threads start together on a latch and run fixed counts; the
// checks come after the joins.

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>
#include <vector>

#include "app/core/helpers.h"
#include "tests/app/link/link_fixture.h"

namespace pivotta::testing {
namespace {

// Both loops in the race test run this many rounds. That covers each remainder used below many
// times over, the largest being the 100 jog speeds, while the run length does not depend on
// timing.
constexpr int ROUNDS = 2000;

// Whether every learned run-on figure of the table lies in -1.0 .. 2.5 with at
// most three decimals.
bool sound(const ExtraTable& table) {
  // A NaN passes both range checks, since comparisons with it are false, but it differs from its
  // own rounded value and so still fails here.
  for (const auto& [speed, seconds] : table) {
    if (seconds < -1.0 || seconds > CARRY_EXTRA_MAX || seconds != r3(seconds)) return false;
  }
  return true;
}

class LinkThreads : public LinkFixture {};

TEST_F(LinkThreads, RolesForgettingAndJogRaceLearningUnwrappingAndLimitsSafely) {
  const auto link = connected();
  const Json profiles = rec(R"({"pan": {"rates": [[0.02, 0.4], [0.2, 3.6]], "coasts": [[0.2, 0.7]]},
                                 "tilt": {"err_max": 0.4}})");
  const Json taught = rec(R"({"tilt": {"level": 0.0, "lowest": 40.0, "highest": -30.0}})");
  // Roles are set once before the threads start, so the first model_for in the link's thread
  // already finds a model to dereference.
  link->set_roles({}, profiles, "Rig", taught);
  std::latch start(2);
  // Each flag is written by one thread and read after the joins, so plain bools are enough. The
  // threads note a failure here and the expectations follow at the end.
  bool window_ok = true;
  bool link_ok = true;

  std::thread window([&] {
    start.arrive_and_wait();
    for (int i = 0; i < ROUNDS; ++i) {
      link->set_roles({{"pan", "TURN"}}, profiles, "Rig", taught);
      // Multiples of 14 forget pan alone and the other multiples of 7 forget every axis: round 0
      // pan, round 7 all, round 14 pan.
      if (i % 7 == 0) link->forget_lean(i % 14 == 0 ? std::optional<std::string>("pan") : std::nullopt);
      // The speeds run from 0.0 to 0.099. A speed of 0.0 still has to leave one axis in the
      // reading.
      link->set_jog({{"pan", 0.001 * (i % 100)}});
      if (link->jog_reading().speeds.size() != 1) window_ok = false;
    }
  });
  std::thread own([&] {
    start.arrive_and_wait();
    double raw = 0.0;
    for (int i = 0; i < ROUNDS; ++i) {
      const auto model = link->model_for("pan");
      const double speed = 0.02 + 0.01 * (i % 19);
      link->learn_carry("pan", i % 2 == 0 ? 1.0 : -1.0, speed, 0.05 + 0.37 * (i % 11), *model);
      link->learn_landing("pan", 1.0, 0.1, *model);
      for (const double side : {1.0, -1.0}) {
        if (!sound(*model->extra_table(side))) link_ok = false;
      }
      // Steps of 173 degrees wrapped into -180 up to 180: 173, -14, 159, -28. Each step stays
      // below half a turn, so its direction is never in doubt.
      raw = std::fmod(raw + 173.0 + 180.0, 360.0) - 180.0;
      const auto value = link->unwrapped("tilt", raw);
      const auto record = link->unwrap_record("tilt");
      if (!value || !record) {
        link_ok = false;
        continue;
      }
      // Unwrapping may add whole turns only: 346 for a raw -14 is exactly one turn away.
      const double turns = (*value - raw) / 360.0;
      if (std::fabs(turns - std::round(turns)) > 1e-9) link_ok = false;
      // The record is checked against its own raw reading, so a value and a raw from two different
      // updates would show up.
      if (std::fabs((record->value - record->raw) / 360.0 -
                    std::round((record->value - record->raw) / 360.0)) > 1e-9) {
        link_ok = false;
      }
      if (!link->limits_for("tilt", std::nullopt)) link_ok = false;
      if (!link->model_for("tilt")) link_ok = false;
    }
  });
  window.join();
  own.join();
  EXPECT_TRUE(window_ok);
  EXPECT_TRUE(link_ok);
  // The tables may be empty here, because a forget from the window's thread can come after the
  // last learned figure.
  for (const auto& [side, table] : link->carry_extras("pan")) {
    for (const auto& [speed, seconds] : table) {
      EXPECT_GE(seconds, -1.0);
      EXPECT_LE(seconds, CARRY_EXTRA_MAX);
      EXPECT_EQ(seconds, r3(seconds));
    }
  }
  EXPECT_EQ(link->label_for("pan"), "TURN");
}

TEST_F(LinkThreads, EveryJobSubmittedWhileTheLinkEndsIsAnswered) {
  constexpr int SUBMITTERS = 8;
  constexpr int EACH = 200;
  const auto link = make_link();
  std::latch start(SUBMITTERS + 1);
  // The outer vector gets its full size before any thread starts, and each submitter appends only
  // to its own list, so the lists need no lock.
  std::vector<std::vector<JobFuture>> futures(SUBMITTERS);
  std::vector<std::thread> threads;
  for (int t = 0; t < SUBMITTERS; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < EACH; ++i) {
        futures[t].push_back(link->submit("job", answer_one));
      }
    });
  }
  std::thread ender([&] {
    start.arrive_and_wait();
    link->end("the Bluetooth link was lost");
  });
  for (std::thread& t : threads) t.join();
  ender.join();
  std::size_t refused = 0;
  std::size_t stopped = 0;
  for (const auto& list : futures) {
    for (const JobFuture& f : list) {
      // Nothing takes records from the queue in this test, so a job is answered either by end()
      // failing it in the queue or by submit() refusing it.
      ASSERT_TRUE(f.done());
      (f.refused() ? refused : stopped) += 1;
    }
  }
  EXPECT_EQ(refused + stopped, std::size_t{SUBMITTERS * EACH});
  // Only jobs that were queued before the end are reported to the bridge, so the count has to
  // match the stopped ones exactly, wherever the end fell.
  EXPECT_EQ(bridge.count("job_done"), stopped);
  EXPECT_EQ(link->commands().size(), 0U);
}

}  // namespace
}  // namespace pivotta::testing
