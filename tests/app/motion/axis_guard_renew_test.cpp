// The guard of a unit that renews its positions only now and then (a linked
// rig's head): a moving axis whose readings repeat a stale position between
// renewals is not judged stalled; one that stands is, one renewal interval
// later than a unit renewing every reading; the no-start grace grows alike.
#include "app/motion/axis_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace pivotta {
namespace {

// A pan axis at 1 degree per second at joystick speed 0.1.
std::shared_ptr<const Model> one_per_second() {
  return std::make_shared<const Model>("pan", Json::parse(R"({"rates": [[0.1, 1.0]]})"));
}

// Ticks every 0.25 s for `seconds`: the joystick held at 0.1, a reading of the
// position last renewed (renewals `every` seconds, the axis moving from 1.0 s
// until `stands_at`), then the check. The first time the guard answers.
std::optional<double> first_answer(double renew_s, double every, double stands_at, double seconds) {
  AxisGuard guard("PAN", one_per_second(), renew_s);
  const auto truth = [&](double t) { return std::clamp(t, 1.0, stands_at) - 1.0; };
  double shown = 0.0;
  double renewed = -every;
  for (double t = 0.0; t <= seconds; t += 0.25) {
    guard.command(t, 0.1);
    if (t - renewed >= every - 1e-9) {
      shown = std::round(truth(t) * 1000.0) / 1000.0;
      renewed = t;
    }
    guard.reading(t, shown);
    if (!guard.check(t).empty()) return t;
  }
  return std::nullopt;
}

TEST(AxisGuardRenewal, StaleRepeatsAreNotTakenForAStall) {
  const struct {
    const char* name;
    double renew_s;
    double every;
    double stands_at;
    std::optional<double> answer;
  } cases[] = {
      // Renewed with every reading: judged as always.
      {"a single unit moving", 0.0, 0.25, 1e9, std::nullopt},
      {"a single unit that stands at 5 s", 0.0, 0.25, 5.0, 6.0},
      // Renewed every 2 s: the repeats between renewals looked like a stall.
      {"a rig's head without the allowance", 0.0, 2.0, 1e9, 3.0},
      {"a rig's head moving", 2.2, 2.0, 1e9, std::nullopt},
      {"a rig's head that stands at 5 s", 2.2, 2.0, 5.0, 9.0},
      // No start: the grace is 2.5 s, or 2.5 + 2.2 s.
      {"a single unit that never starts", 0.0, 0.25, 1.0, 2.5},
      {"a rig's head that never starts", 2.2, 2.0, 1.0, 4.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_answer(c.renew_s, c.every, c.stands_at, 20.0), c.answer);
  }
}

}  // namespace
}  // namespace pivotta
