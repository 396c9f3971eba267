// Precision Tuning on the stepped, seeded simulator: the slider's ends and
// rates against the simulated truth, a pan head tuned as a turntable, and a
// precise goto planned from the profile it gave.

#include <gtest/gtest.h>

#include <cmath>

#include "app/jobs/goto_jobs.h"
#include "app/jobs/tuning.h"
#include "tests/app/jobs/jobs_fixture.h"

namespace pivotta::testing {
namespace {

class TuningOnSimulator : public JobsTest {};

TEST_F(TuningOnSimulator, TheSlidersEndsAndRatesAreFound) {
  const auto slider = sim.connect(SLIDER_MAC);
  const auto link = link_of(SLIDER_AXES, Json::object(), std::nullopt, {{"slide", "SLIDE"}});
  report(*link, *slider);
  const Json r = job_tune(*link, *slider, "slide", "SLIDE");

  // check_profile lists what it objects to, so an empty list is a pass.
  EXPECT_EQ(check_profile(r), std::vector<std::string>{}) << r.dump();
  ASSERT_TRUE(r.contains("ends")) << r.dump();
  EXPECT_NEAR(r.at("ends")[0].get<double>(), 0.12, 0.2);
  EXPECT_NEAR(r.at("ends")[1].get<double>(), 19.88, 0.2);
  int fitted = 0;
  for (const Json& pair : r.at("rates")) {
    const double speed = pair[0].get<double>();
    // Slower speeds are left out of the comparison; the count kept here stops the loop from
    // passing without checking anything.
    if (speed < 0.02) continue;
    ++fitted;
    // The rate expected is 2.2 times the speed, and the fit may be off by a tenth of that: at 0.5
    // it is 1.1, give or take 0.11.
    EXPECT_NEAR(pair[1].get<double>(), 2.2 * speed, 0.1 * 2.2 * speed) << pair.dump();
  }
  EXPECT_EQ(fitted, 6) << "every speed from 0.02 up: " << r.at("rates").dump();
  EXPECT_TRUE(r.at("latency").is_number());
  EXPECT_TRUE(r.contains("err_max")) << r.dump();
}

TEST_F(TuningOnSimulator, APanHeadTunedAsATurntableRunsUnboundedAndItsProfileLandsAPreciseGoto) {
  const auto head = sim.connect(PAN_MAC);
  const std::map<std::string, std::string> labels{{"pan", "TURN"}};
  const auto link = link_of(HEAD_AXES, Json::object(), std::nullopt, labels);
  report(*link, *head);
  // Taken before tuning, since job_tune moves the head; both the check for its return and the goto
  // target are measured from it.
  const double start = *link->last_pos("pan");
  const Json r = job_tune(*link, *head, "pan", "TURN");

  EXPECT_EQ(check_profile(r), std::vector<std::string>{}) << r.dump();
  EXPECT_FALSE(r.contains("ends"));
  EXPECT_EQ(r.at("rates").size(), 9u) << r.dump();
  EXPECT_EQ(r.at("step"), 10.0) << "no window narrows the landing step";
  EXPECT_GT(bridge.count("tune_step"), 0u);
  for (const BridgeCall& call : bridge.calls("tune_step")) {
    EXPECT_NE(call.args[1].get<std::string>(), "making room for the next test move") << "no window, no room made";
  }
  EXPECT_NEAR(*link->last_pos("pan"), start, 1.0) << "back at the start";

  // The window stores the profile and makes the link forget what it learned.
  link->set_roles(labels, {{"pan", r}}, "Pan ZudaREZ", std::nullopt);
  // With the profile stored and the learned lean dropped, the goto has to land by the profile;
  // without this call it could still draw on what the tuning run taught the link.
  link->forget_lean(std::string("pan"));
  const double target = start + 75.0;
  const Json g = job_goto(*link, *head, "pan", target, true);
  ASSERT_TRUE(g.at("final").is_number()) << g.dump();
  EXPECT_LE(std::fabs(g.at("final").get<double>() - target), PRECISE_ACCEPT) << g.dump();
}

}  // namespace
}  // namespace pivotta::testing
