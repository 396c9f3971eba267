// The jobs on the stepped, seeded simulator: a precise goto of a head, a rig's
// numeric goto, STOP from the clock, a stalled axis and an unwind through two
// turns.

#include <gtest/gtest.h>

#include "app/jobs/goto_jobs.h"
#include "app/jobs/numeric_move.h"
#include "app/jobs/small_jobs.h"
#include "tests/app/jobs/jobs_fixture.h"

namespace pivotta::testing {
namespace {

class JobsOnSimulator : public JobsTest {
 protected:
  // The clock's hook steps the simulator, then runs `also`.
  void on_advance(std::function<void(double)> also) {
    // The hook outlives this call, so `also` is moved into it. The simulator steps first, so that
    // `also` runs with the axes already at time t.
    sim.clock()->on_advance([this, also = std::move(also)](double t) {
      sim.backend().step_to(t);
      if (also) also(t);
    });
  }
};

TEST_F(JobsOnSimulator, APreciseGotoOfAHeadLandsAndIsNoted) {
  const auto head = sim.connect(PAN_MAC);
  const auto link = link_of(HEAD_AXES, Json::object(), std::nullopt, {{"pan", "TURN"}});
  report(*link, *head);
  const Json r = job_goto(*link, *head, "pan", 40.0, true);
  ASSERT_TRUE(r.at("final").is_number()) << r.dump();
  EXPECT_LE(std::fabs(r.at("final").get<double>() - 40.0), PRECISE_ACCEPT) << r.dump();
  EXPECT_EQ(link->landings("pan"), (std::vector<double>{r.at("error").get<double>()}));
}

TEST_F(JobsOnSimulator, ARigsNumericGotoLandsWithinTheNumericTolerance) {
  const auto rig = sim.rig();
  const auto link = connected(RIG_AXES);
  report(*link, *rig);
  // Targets are set from where the rig stands, as its start is not assumed to be zero. The second
  // pan move starts near here + 3 and so covers about 27.
  const double here = *link->last_pos("pan");
  for (const double target : {here + 3.0, here + 30.0}) {
    const Json r = job_goto(*link, *rig, "pan", target, true);
    EXPECT_EQ(r.at("how"), "numeric") << r.dump();
    EXPECT_EQ(r.at("reason"), "target") << r.dump();
    EXPECT_LE(std::fabs(r.at("final").get<double>() - target), figure(NUMERIC_TOL, "pan")) << r.dump();
  }
  const double slide = *link->last_pos("slide");
  const Json r = job_goto(*link, *rig, "slide", slide + 1.0, true);
  EXPECT_EQ(r.at("how"), "numeric") << r.dump();
  EXPECT_LE(std::fabs(r.at("final").get<double>() - (slide + 1.0)), figure(NUMERIC_TOL, "slide")) << r.dump();
}

TEST_F(JobsOnSimulator, StopFromTheClockEndsAGoto) {
  const auto head = sim.connect(PAN_MAC);
  const auto link = link_of(HEAD_AXES);
  report(*link, *head);
  // Three seconds in, the goto to 150 is still under way. Had it landed first, the text would be
  // "(no abort)" and `stopped` could still be false.
  const double stop_at = now() + 3.0;
  bool stopped = false;
  on_advance([&](double t) {
    if (!stopped && t >= stop_at) {
      stopped = true;
      link->stop_all();
    }
  });
  EXPECT_EQ(abort_text([&] { job_goto(*link, *head, "pan", 150.0, true); }), "stopped");
  EXPECT_TRUE(stopped);
  EXPECT_LT(now() - stop_at, 2.0) << "ended soon after STOP";
}

TEST_F(JobsOnSimulator, AStalledAxisEndsWithTheMoversDidNotStart) {
  const auto head = sim.connect(PAN_MAC);
  const auto link = link_of(HEAD_AXES);
  report(*link, *head);
  // Stalled after the report, so the link already has a position and the goto fails for want of
  // movement, not of a reading.
  sim.faults().stall(PAN_MAC);
  const std::string text = abort_text([&] { job_goto(*link, *head, "pan", 60.0, false); });
  EXPECT_NE(text.find("did not start"), std::string::npos) << text;
}

TEST_F(JobsOnSimulator, UnwindAfter725DegreesTurnsBackTheWholeWay) {
  const auto head = sim.connect(PAN_MAC);
  const auto link = link_of(HEAD_AXES);
  report(*link, *head);
  const double origin = *link->last_pos("pan");
  // The head is turned on by hand, the link reading it every 0.1 s.
  for (int pass = 0; pass < 1000 && link->turned("pan").value_or(0.0) < 600.0; ++pass) {
    // Read after each 0.1 s, the pan moves far less than half a turn between readings, which
    // unwrapping needs to count whole turns.
    head->joystick({.pan = 1.0});
    sim.run(0.1);
    report(*link, *head);
  }
  head->stop(1.0);
  sim.run(0.5);
  report(*link, *head);
  // From 600 or more the jump to 725 is at most about 125, under half a turn, so it is counted
  // rightly. A jump from 0 would read as 725 - 720 = 5.
  sim.place(PAN_MAC, origin + 725.0);
  sim.run(0.5);
  report(*link, *head);
  ASSERT_NEAR(*link->turned("pan"), 725.0, 1e-9);

  // The unwind goes by the turns the link has counted, so it drives back the whole 725 and leaves
  // the count near zero.
  const Json r = job_unwind(*link, *head, "pan");
  ASSERT_TRUE(r.at("final").is_number()) << r.dump();
  EXPECT_NEAR(r.at("final").get<double>(), origin, 2.0) << "back -725, not the short way -5";
  EXPECT_NEAR(*link->turned("pan"), 0.0, 2.0);
  ASSERT_EQ(bridge.calls("log").size(), 1u);
  EXPECT_NE(bridge.calls("log")[0].args[0].get<std::string>().find("unwound 725°"), std::string::npos);
}

}  // namespace
}  // namespace pivotta::testing
