// A simulated unit's identity, readings and connection: what a single unit and
// a linked rig report, the wrap of a single head's angle, the modules'
// batteries, the publication schedule, disconnecting, and the determinism of
// a stepped session.

#include "app/sim/sim_device.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "tests/app/sim/sim_fixture.h"

namespace pivotta::testing {
namespace {

using daderuvid::RigAxis;
using Axes = std::vector<RigAxis>;

TEST(SimDeviceInfo, APanHeadAlone) {
  SimStepped sim;
  // A unit connected without modules is no rig, so its layout and module list stay empty, and only
  // its own axis has a value in the pose.
  const auto dev = sim.connect(PAN_MAC);
  const daderuvid::Info info = dev->info();
  EXPECT_EQ(info.name, "ZudaREZ V2");
  EXPECT_EQ(info.mac, PAN_MAC);
  EXPECT_EQ(info.firmware, "sim");
  EXPECT_EQ(info.layout, std::nullopt);
  EXPECT_TRUE(info.modules.empty());
  EXPECT_EQ(info.axes, Axes{RigAxis::PAN});
  const daderuvid::DeviceStatus s = dev->status();
  EXPECT_EQ(s.pose, (daderuvid::RigPose{.pan_deg = -12.0}));
  EXPECT_EQ(s.battery_percent, 55.0);
  EXPECT_EQ(s.at, sim.clock()->wall());
  EXPECT_EQ(dev->rig_batteries(), RigBatteries{});
  EXPECT_TRUE(dev->is_head());
  EXPECT_FALSE(dev->has_session());
  EXPECT_TRUE(dev->has_shutter());
  EXPECT_FALSE(dev->restart_stopped_readings(true));
}

TEST(SimDeviceInfo, TheSliderAlone) {
  SimStepped sim;
  const auto dev = sim.connect(SLIDER_MAC);
  EXPECT_EQ(dev->info().axes, Axes{RigAxis::SLIDE});
  EXPECT_EQ(dev->status().pose, (daderuvid::RigPose{.slide_cm = 12.0}));
  // Connected directly, the slider gives its battery as it is, 32. Read through a rig the same
  // battery shows as 26, because modules report in coarser steps.
  EXPECT_EQ(dev->status().battery_percent, 32.0);
  EXPECT_FALSE(dev->is_head());
}

TEST(SimDeviceInfo, AFullRigReportsAsAHeadDoes) {
  SimStepped sim;
  sim.place(TILT_MAC, 10.0);
  // More than one turn, to show that a rig passes the pan angle through unwrapped. The tilt head's
  // 10 comes out as -10 because a rig reads that axis mirrored.
  sim.place(PAN_MAC, 370.0);
  const auto dev = sim.rig();
  const daderuvid::Info info = dev->info();
  EXPECT_EQ(info.axes, (Axes{RigAxis::PAN, RigAxis::TILT, RigAxis::SLIDE}));
  EXPECT_EQ(info.layout, daderuvid::DdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_EQ(info.modules, (std::vector<std::string>{"ZudaREZ V2", "ZuvovaZUV V3"}));
  // members lists the address of the leading head too, three in all, while modules names only two.
  EXPECT_EQ(dev->members(), (std::vector<std::string>{PAN_MAC, TILT_MAC, SLIDER_MAC}));
  const daderuvid::DeviceStatus s = dev->status();
  EXPECT_EQ(s.pose, (daderuvid::RigPose{.pan_deg = 370.0, .tilt_deg = -10.0, .slide_cm = 12.0}));
  EXPECT_EQ(s.battery_percent, 55.0);
  EXPECT_EQ(dev->rig_batteries(), (RigBatteries{.slide = 26.0, .tilt = 80.0}));
}

TEST(SimDeviceInfo, ARigWithoutATiltHeadReportsNoTiltBatteryButAlwaysTheSliders) {
  SimStepped sim;
  const auto pan_slide = sim.connect(PAN_MAC, {SLIDER_MAC});
  EXPECT_EQ(pan_slide->info().layout, daderuvid::DdvSetup::PAN_AND_SLIDE);
  EXPECT_EQ(pan_slide->status().pose.tilt_deg, std::nullopt);
  // A missing tilt head reads as 0.0, not as an empty value, so a zero here does not prove that a
  // battery is flat.
  EXPECT_EQ(pan_slide->rig_batteries(), (RigBatteries{.slide = 26.0, .tilt = 0.0}));
  const auto pan_tilt = sim.connect(PAN_MAC, {TILT_MAC});
  // Without a slider the layout is the same as for a full rig and a slider battery is still
  // reported. Only the empty slide_cm shows that no slider is linked.
  EXPECT_EQ(pan_tilt->info().layout, daderuvid::DdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_EQ(pan_tilt->status().pose.slide_cm, std::nullopt);
  EXPECT_EQ(pan_tilt->rig_batteries().slide, 26.0);
}

TEST(SimDeviceReadings, ASingleHeadsAngleIsReadWithinOneTurnARigsStaysContinuous) {
  struct Case {
    double pos;
    double alone;
  };
  // A lone head's range runs from -180 up to but not including 180: 190 - 360 = -170, and 180
  // itself becomes -180. 359.9996 wraps to -0.0004 and rounds to -0.0, which compares equal to
  // 0.0.
  const Case cases[] = {{190.0, -170.0},  {180.0, -180.0},   {-190.0, 170.0},  {-180.0, -180.0},
                        {359.9996, -0.0}, {12.3456, 12.346}, {12.3445, 12.345}};
  for (const Case& c : cases) {
    SimStepped sim;
    for (const std::string& mac : {PAN_MAC, TILT_MAC}) {
      sim.place(mac, c.pos);
      // A tilt head on its own also gives its angle as pan_deg and without the mirroring it gets
      // in a rig, so both heads share one expected value.
      EXPECT_EQ(sim.connect(mac)->status().pose.pan_deg, c.alone) << c.pos;
    }
    sim.place(PAN_MAC, c.pos);
    EXPECT_EQ(sim.connect(PAN_MAC, {SLIDER_MAC})->status().pose.pan_deg, r3(c.pos)) << c.pos;
  }
}

TEST(SimDeviceReadings, TheModulesBatteriesAreReportedInFifteenths) {
  // A step is 100 / 15 = 6.67 percent. The charge is cut down to whole steps and the fraction then
  // dropped: 32 holds four steps, 26.67, shown as 26; 6 holds none; 7 holds one, shown as 6.
  const std::pair<double, double> cases[] = {
      {32.0, 26.0}, {81.0, 80.0}, {6.0, 0.0}, {100.0, 100.0}, {7.0, 6.0}};
  for (const auto& [percent, steps] : cases) {
    SimStepped sim;
    sim.faults().battery(SLIDER_MAC, percent);
    sim.faults().battery(TILT_MAC, percent);
    const auto dev = sim.rig();
    EXPECT_EQ(dev->rig_batteries(), (RigBatteries{.slide = steps, .tilt = steps})) << percent;
  }
}

TEST(SimDeviceReadings, ASingleUnitRepublishesFreshPositionsEveryQuarterSecond) {
  SimStepped sim;
  const auto dev = sim.connect(TILT_MAC);
  dev->joystick({.pan = 1.0});
  std::optional<double> last_at = dev->status().at;
  std::optional<double> last_pan = dev->status().pose.pan_deg;
  int renewals = 0;
  // One second in all, which is four publications, and short enough that the joystick command does
  // not lapse on the way.
  for (int i = 0; i < 100; ++i) {
    sim.run(0.01);
    const daderuvid::DeviceStatus s = dev->status();
    if (s.at == last_at) continue;
    ++renewals;
    EXPECT_NEAR(*s.at - *last_at, 0.25, 1e-6);
    // The command needs 0.25 s to take effect, so the first renewal may still find the head at
    // rest. Only a moving head has to show a new angle.
    if (sim.axis(TILT_MAC).moving()) {
      EXPECT_NE(s.pose.pan_deg, last_pan);
    }
    last_at = s.at;
    last_pan = s.pose.pan_deg;
  }
  EXPECT_EQ(renewals, 4);
}

TEST(SimDeviceReadings, ARigRenewsItsPositionsOnlyAtRandomMomentsUnlessRefreshed) {
  SimStepped sim;
  const auto dev = sim.rig();
  sim.run(0.01);  // the first pass renews
  dev->joystick({.pan = 1.0});
  sim.run(0.6);
  // Between two random renewals the time moves on and the pose stays.
  std::vector<double> ats;
  int unchanged = 0;
  auto pose = dev->status().pose;
  // The 40 steps make two seconds, eight publication periods. The joystick command is not renewed,
  // so it lapses during the loop and the head comes to rest before the end.
  for (int i = 0; i < 40; ++i) {
    sim.run(0.05);
    const auto s = dev->status();
    if (ats.empty() || *s.at != ats.back()) ats.push_back(*s.at);
    // Steps with the head at rest are left out, because their pose would stay the same however
    // often it was renewed.
    if (s.pose == pose && sim.axis(PAN_MAC).moving()) ++unchanged;
    pose = s.pose;
  }
  EXPECT_GE(ats.size(), 7U);
  EXPECT_GT(unchanged, 10);
  const double t0 = sim.now();
  dev->refresh();
  // A refresh takes 0.05 s of simulated time, and the pose published at its end is the axis's live
  // position, not the last random renewal.
  EXPECT_NEAR(sim.now() - t0, 0.05, 1e-9);
  EXPECT_EQ(dev->status().pose.pan_deg, r3(sim.axis(PAN_MAC).pos()));
}

TEST(SimDeviceReadings, PollingIsAcceptedAndChangesNothing) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  dev->poll_position(5.0);
  dev->poll_position(std::nullopt);
  const double at = *dev->status().at;
  // Just over one period of 0.25 s. The new time stamp shows that neither the interval of 5.0 nor
  // the empty one replaced the normal schedule.
  sim.run(0.26);
  EXPECT_GT(*dev->status().at, at);
}

TEST(SimDeviceReadings, StoredSlotsAppearAscendingFromTheNextPublication) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  // Stored out of order on purpose, so that the ascending lists below cannot come from the order
  // of the calls.
  ASSERT_TRUE(dev->store(3));
  ASSERT_TRUE(dev->store(0));
  sim.run(0.25);
  EXPECT_EQ(dev->status().stored_pose_slots, (std::vector<std::int64_t>{0, 3}));
  EXPECT_EQ(dev->stored_slots(), (std::vector<std::int64_t>{0, 3}));
}

TEST(SimDeviceConnection, AfterDisconnectTheAxesStopAndTheReadingsAgeButRefreshStillPublishes) {
  SimStepped sim;
  const auto dev = sim.connect(TILT_MAC);
  dev->joystick({.pan = 1.0});
  sim.run(0.5);
  dev->disconnect();
  EXPECT_FALSE(dev->is_connected());
  const double pos = sim.axis(TILT_MAC).pos();
  const auto at = dev->status().at;
  sim.run(1.0);
  // The command, in effect since 0.25 s, would have driven the head until 1.75 s. An unchanged
  // position means that it neither drives on nor runs on after the disconnect.
  EXPECT_EQ(sim.axis(TILT_MAC).pos(), pos);
  EXPECT_EQ(dev->status().at, at);
  dev->refresh();
  EXPECT_GT(dev->status().at, at);
}

TEST(SimDeviceConnection, ReadPositionIsARefreshThatNeverThrows) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  const double t0 = sim.now();
  dev->read_position();
  EXPECT_NEAR(sim.now() - t0, 0.05, 1e-9);
  sim.faults().drop(PAN_MAC, 0.0);
  dev->read_position();  // dropped: nothing, and no exception
  EXPECT_FALSE(dev->is_connected());
}

// Every status of a rig session that jogs, moves by number and goes to a pose.
std::vector<daderuvid::DeviceStatus> session(std::uint64_t seed) {
  SimStepped sim(SimOptions{.seed = seed});
  const auto dev = sim.rig();
  std::vector<daderuvid::DeviceStatus> seen;
  // Each call samples one second, 20 statuses. The session makes nine calls, so two runs are
  // compared over 180 statuses.
  const auto note = [&] {
    for (int i = 0; i < 20; ++i) {
      sim.run(0.05);
      seen.push_back(dev->status());
    }
  };
  dev->joystick({.pan = 0.5, .slide = 0.3});
  note();
  // The stop waits for the axes to come to rest, so slot 0 stores a standing pose that the later
  // move can return to.
  dev->stop(1.0);
  dev->store(0);
  // Neither call waits for its move to end, so the pan and tilt moves overlap in the samples that
  // follow.
  dev->numeric_move("pan", 40.0);
  dev->numeric_move("tilt", 10.0);
  note();
  note();
  dev->start_move_to(0, daderuvid::MoveStyle{.speed = 0.8}, std::nullopt);
  for (int i = 0; i < 6; ++i) note();
  return seen;
}

TEST(SimDeviceDeterminism, TwoSteppedSessionsWithOneSeedGiveEqualStatusSequences) {
  const auto a = session(42);
  const auto b = session(42);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a, b);
  EXPECT_NE(session(43), a);  // the seed does reach the numbers
}

}  // namespace
}  // namespace pivotta::testing
