// The jog's stall watch on the stepped simulator, through the link's whole
// thread body: a linked rig renews its positions only 0.5-2.2 s apart while
// its status stamp changes every 0.25 s, so a held jog must travel on, while
// an axis held by the simulator's stall knob must still be stopped, and a
// single unit must be stopped as soon as before.
//
// The link's thread runs on the test thread over a virtual clock; every move
// of the clock steps the simulated units and plays the test's script (hold
// the pad, jam the axis, let go, quit), so each case is deterministic.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/link/unit_link.h"
#include "app/sim/sim_world.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/recording_bridge.h"

namespace pivotta::testing {
namespace {

const std::string PAN{SimWorld::PAN_HEAD};
const std::string TILT{SimWorld::TILT_HEAD};
const std::string SLIDER{SimWorld::SLIDER};

// The pan head's travel per second at joystick speed 1.0 in the simulated world.
constexpr double PAN_RATE = 18.0;
constexpr double SPEED = 0.1;
// When the pad is first held, on the clock that starts at 1000 s.
constexpr double HOLD_FROM = 1004.0;

struct Plan {
  bool rig = true;
  double hold_s = 10.0;                              // how long the pad is held
  std::optional<double> jam_after_s = std::nullopt;  // the stall knob is set this long into the hold
  std::uint64_t seed = 11;
};

struct Outcome {
  double travelled = 0.0;                 // the pan axis's travel while the pad was held
  std::vector<std::string> warnings;      // the link's amber lines
  std::optional<double> stopped_after_s;  // from the jam (or the hold) to the stop's line
};

Outcome play(const Plan& plan) {
  const auto clock = std::make_shared<VirtualClock>(1000.0, 1.7e9);
  const auto sim = std::make_shared<SimBackend>(SimOptions{.clock = clock, .seed = plan.seed, .drive = SimDrive::Stepped});
  RecordingBridge bridge;
  ScanRow row;
  for (const ScanRow& r : sim->world().scan()) {
    if (r.mac == PAN) row = r;
  }
  const auto link = std::make_shared<UnitLink>(sim, row, bridge, "Rig", clock);
  if (plan.rig) link->set_link_with({TILT, SLIDER});

  SimAxis& pan = *sim->world().find(PAN)->axis;
  const double release_at = HOLD_FROM + plan.hold_s;
  const double jam_at = HOLD_FROM + plan.jam_after_s.value_or(0.0);
  Outcome out;
  std::optional<double> start;
  bool released = false;
  bool quit = false;
  bridge.on_record([&](const BridgeCall& call) {
    if (call.signal != "log" || call.args[1] != C_WARN) return;
    out.warnings.push_back(call.args[0].get<std::string>());
    if (!out.stopped_after_s) out.stopped_after_s = clock->now() - jam_at;
  });
  clock->on_advance([&](double now) {
    sim->step_to(now);
    if (plan.jam_after_s && now >= jam_at) sim->faults().stall(PAN);
    if (now >= HOLD_FROM && !released) {
      if (!start) start = pan.pos();
      if (now < release_at) {
        link->set_jog({{"pan", SPEED}});
      } else {
        out.travelled = pan.pos() - *start;
        link->release();
        released = true;
      }
    }
    if (now >= release_at + 3.0 && !quit) {
      quit = true;
      link->quit();
    }
  });
  link->run();
  clock->on_advance({});
  return out;
}

TEST(RigJogGuard, ARigHeldTenSecondsTravelsTheCommandedDistance) {
  // Several seeds: the rig's renewal moments differ with each.
  for (const std::uint64_t seed : {11u, 12u, 13u, 14u}) {
    SCOPED_TRACE(seed);
    const Outcome out = play({.rig = true, .hold_s = 10.0, .seed = seed});
    EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
    // The commanded travel less the command's latency and the start.
    EXPECT_GT(out.travelled, 0.93 * SPEED * PAN_RATE * 10.0);
    EXPECT_LT(out.travelled, SPEED * PAN_RATE * 10.0);
  }
}

TEST(RigJogGuard, AJammedAxisIsStoppedOnARigAsOnASingleUnit) {
  // Jammed from the first command: the no-start watch; jammed mid-hold: the
  // stall watch. The simulated axis runs on with its last accepted command
  // until that lapses (1.5 s), then stands.
  const struct {
    const char* name;
    double jam_after_s;
    const char* reason;
  } cases[] = {
      {"from the start", 0.0, "PAN did not start moving"},
      {"mid-hold", 3.0, "PAN stopped moving"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome single = play({.rig = false, .hold_s = 12.0, .jam_after_s = c.jam_after_s});
    const Outcome rig = play({.rig = true, .hold_s = 12.0, .jam_after_s = c.jam_after_s});
    for (const Outcome* out : {&single, &rig}) {
      ASSERT_EQ(out->warnings.size(), 1u);
      EXPECT_EQ(out->warnings[0].rfind("Rig: " + std::string(c.reason), 0), 0u) << out->warnings[0];
      EXPECT_TRUE(out->warnings[0].ends_with(" -- stopped.")) << out->warnings[0];
    }
    ASSERT_TRUE(single.stopped_after_s && rig.stopped_after_s);
    // A rig's stall shows only in a renewed position, at most one renewal
    // interval late; it is judged within one more renewal interval.
    EXPECT_LE(*rig.stopped_after_s, *single.stopped_after_s + 2.0 * RIG_RENEW_S);
  }
}

TEST(RigJogGuard, ASingleUnitIsStoppedAsSoonAsBefore) {
  // The times a single pan head took from the jam to the stop's line before
  // rigs were allowed their renewal interval.
  const struct {
    double jam_after_s;
    double stopped_after_s;
  } cases[] = {{0.0, 3.11}, {3.0, 2.98}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jam_after_s);
    const Outcome out = play({.rig = false, .hold_s = 12.0, .jam_after_s = c.jam_after_s});
    ASSERT_TRUE(out.stopped_after_s);
    EXPECT_NEAR(*out.stopped_after_s, c.stopped_after_s, 1e-6);
  }
}

}  // namespace
}  // namespace pivotta::testing
