// The closed-loop moves of a linked rig on the stepped simulator: the pan head
// used as a turntable and linked with the slider renews the positions it
// reports only 0.5-2.2 s apart while its status stamp changes every 0.25 s, so
// a long move must run to its end over the repeats between renewals, while an
// axis held by the simulator's stall knob must still be stopped, about as soon
// as a single unit's.
//
// The jobs run on the test thread where the link's thread would run them; every
// wait of a move steps the simulated units on the virtual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/core/tilt_ref.h"
#include "app/jobs/small_jobs.h"
#include "app/motion/mover.h"
#include "tests/app/link/link_fixture.h"

namespace pivotta::testing {
namespace {

// The pan head as a turntable: linked with the slider, or connected alone.
const std::map<std::string, std::string> TURNTABLE_RIG{{"pan", "TURN"}, {"slide", "SLIDE"}};
const std::map<std::string, std::string> TURNTABLE_ALONE{{"pan", "TURN"}};

// A turntable on a simulator of its own (each seed renews a rig's positions at
// other moments), standing at `turn_at` and reported once as the link's status
// report does.
class Turntable {
 public:
  Turntable(bool rig, std::uint64_t seed, double turn_at = 0.0) : sim(SimOptions{.seed = seed}) {
    sim.place(PAN_MAC, turn_at);
    dev = rig ? sim.connect(PAN_MAC, {SLIDER_MAC}) : sim.connect(PAN_MAC);
    // The simulator owns its backend; the link borrows it.
    std::shared_ptr<UnitBackend> backend(std::shared_ptr<void>(), &sim.backend());
    link = std::make_shared<UnitLink>(backend, pan_row(), bridge, "Turntable", sim.clock());
    const auto& axes = rig ? TURNTABLE_RIG : TURNTABLE_ALONE;
    link->set_connected(Json::object(), axes, rig, false);
    link->set_roles({{"pan", "TURN"}}, Json::object(), "Turntable", std::nullopt);
    // The turns that brought it there: a lone head reads its angle within one
    // turn, a rig's head runs on past it.
    for (double at = 0.0; at <= turn_at - 90.0; at += 90.0) link->unwrapped("pan", wrap180(at));
    sim.run(0.5);
    for (const auto& [sdk, label] : axes) {
      link->unwrapped(sdk, pose_value(dev->status(), sdk_axis(sdk).field));
      link->note_origin(sdk);
    }
  }

  // The turntable's angle, on the turns the link counted.
  double turn() const {
    return *link->last_pos("pan") + wrap180(sim.axis(PAN_MAC).pos() - *link->last_pos("pan"));
  }

  // Sets the stall knob of the turntable `after_s` into the job, then runs it.
  Json run(const std::function<Json(ILink&, UnitDevice&)>& job, std::optional<double> jam_after_s = {}) {
    const double jam_at = sim.now() + jam_after_s.value_or(0.0);
    sim.clock()->on_advance([this, jam_after_s, jam_at](double now) {
      sim.backend().step_to(now);
      if (jam_after_s && now >= jam_at && !jammed_at) {
        sim.faults().stall(PAN_MAC);
        jammed_at = now;
      }
    });
    return job(*link, *dev);
  }

  SimStepped sim;
  RecordingBridge bridge;
  std::shared_ptr<SimDevice> dev;
  std::shared_ptr<UnitLink> link;
  std::optional<double> jammed_at;
};

const auto TURN_BACK_TO_0 = [](ILink& link, UnitDevice& dev) { return job_turn_back(link, dev, "pan", 0.0); };

// A capture's return to the start after the last of four stops, and the long
// moves a rig's axis makes: each runs to its end on the rig, for every seed. A
// rig's MOVE BY is placed by the head's own numeric move after a joystick
// lead-in; a goto by the closed loop is what the axis's tuning makes.
TEST(RigMoverGuard, LongMovesOfALinkedRigRunToTheirEnd) {
  const struct {
    const char* name;
    double from;
    double to;
    std::function<Json(ILink&, UnitDevice&)> job;
  } cases[] = {
      {"the 270° return the way it came", 270.0, 0.0, TURN_BACK_TO_0},
      {"MOVE BY -200°", 250.0, 50.0,
       [](ILink& link, UnitDevice& dev) { return job_move_by(link, dev, "pan", -200.0); }},
      {"a precise goto of 200° by the closed loop", 0.0, 200.0,
       [](ILink& link, UnitDevice& dev) {
         Mover m(link, dev, "pan", link.label_for("pan"), link.model_for("pan"), link.clock());
         const GotoResult r = m.go_to(200.0, {.creep = m.spec.creep});
         return r.to_json();
       }},
  };
  for (const auto& c : cases) {
    for (const std::uint64_t seed : {7u, 8u, 9u}) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      Turntable rig(true, seed, c.from);
      Json r;
      try {
        r = rig.run(c.job);
      } catch (const Abort& e) {
        ADD_FAILURE() << "ended with: " << e.what();
        continue;
      }
      ASSERT_TRUE(r.at("final").is_number()) << r.dump();
      EXPECT_NEAR(r.at("final").get<double>(), c.to, 1.0) << r.dump();
      EXPECT_NEAR(rig.turn(), c.to, 1.0) << r.dump();
    }
  }
}

// The same return, the turntable jammed from the start or on the way: the rig
// stops it with the guard's reason, at most about one renewal interval later
// than the turntable connected alone.
TEST(RigMoverGuard, AJammedTurntableOfALinkedRigIsStillStopped) {
  const struct {
    const char* name;
    double jam_after_s;
    const char* reason;
  } cases[] = {
      {"from the start", 0.0, "TURN did not start moving"},
      {"on the way", 10.0, "TURN stopped moving"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<double> stopped_after_s[2];
    for (const bool rig : {false, true}) {
      SCOPED_TRACE(rig ? "rig" : "alone");
      Turntable table(rig, 7, 270.0);
      try {
        const Json r = table.run(TURN_BACK_TO_0, c.jam_after_s);
        ADD_FAILURE() << "ran to its end: " << r.dump();
        continue;
      } catch (const Abort& e) {
        EXPECT_TRUE(e.stall()) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind(c.reason, 0), 0u) << e.what();
        ASSERT_TRUE(e.pos());
        // The jammed turntable stands where the reason says it was.
        EXPECT_NEAR(*e.pos(), table.turn(), 1.0);
      }
      ASSERT_TRUE(table.jammed_at);
      stopped_after_s[rig ? 1 : 0] = table.sim.now() - *table.jammed_at;
    }
    ASSERT_TRUE(stopped_after_s[0] && stopped_after_s[1]);
    // A rig's stall shows only in a renewed position, at most one renewal
    // interval late; it is judged within one more renewal interval.
    EXPECT_LE(*stopped_after_s[1], *stopped_after_s[0] + 2.0 * RIG_RENEW_S);
  }
}

}  // namespace
}  // namespace pivotta::testing
