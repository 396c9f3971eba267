// A link over a simulated head: the head's readings wrap at half a turn, the
// link counts every turn, and the unwind target leads back through all of them.
// The test plays the link's thread: it reads the unit, unwraps each reading and
// notes the origin as the status report does.

#include <gtest/gtest.h>

#include "tests/app/link/link_fixture.h"

namespace pivotta::testing {
namespace {

class LinkOnSimulator : public LinkFixture {};

TEST_F(LinkOnSimulator, AHeadTurned725DegreesUnwindsTheWholeWayBack) {
  const auto dev = sim.connect(PAN_MAC);
  const auto link = connected(HEAD_AXES);
  const auto report = [&] {
    const auto upos = link->unwrapped("pan", dev->status().pose.pan_deg);
    link->note_origin("pan");
    return upos;
  };
  ASSERT_TRUE(report());
  const double origin = *link->last_pos("pan");
  EXPECT_EQ(origin, -12.0);

  // Jog forward at full speed, renewing the speed and reading every 0.1 s.
  for (int pass = 0; pass < 1000 && link->turned("pan").value_or(0.0) < 600.0; ++pass) {
    dev->joystick({.pan = 1.0});
    sim.run(0.1);
    report();
  }
  dev->stop(1.0);
  sim.run(0.5);
  report();
  ASSERT_GE(*link->turned("pan"), 600.0);
  // The last stretch placed exactly.
  sim.place(PAN_MAC, origin + 725.0);
  sim.run(0.5);
  report();

  const double raw = *dev->status().pose.pan_deg;
  EXPECT_NEAR(raw, -7.0, 1e-9);  // the head reads within one turn
  const auto target = link->unwind_target("pan");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->target, origin);
  EXPECT_NEAR(target->turned, 725.0, 1e-9);
  EXPECT_NEAR(*link->last_pos("pan"), origin + 725.0, 1e-9);
}

}  // namespace
}  // namespace pivotta::testing
