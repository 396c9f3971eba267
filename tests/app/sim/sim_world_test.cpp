// The simulated world and its backend: the table, the scan rows, the shapes a
// connection takes, and what a connection to an unknown address does.

#include "app/sim/sim_world.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "tests/app/sim/sim_fixture.h"

namespace pivotta::testing {
namespace {

using daderuvid::RigAxis;
using Axes = std::vector<RigAxis>;
using Names = std::vector<std::string>;

// The rows are matched by index, so the order of the world's table is part of what is pinned here,
// and the checks after the loop rely on it too: entry 0 is the pan head, entry 2 the slider.
TEST(SimWorld, TheTableHoldsTwoHeadsAndASliderWhoseKindsTheApplicationAgreesWith) {
  const SimWorld world;
  ASSERT_EQ(world.units().size(), 3U);
  const struct {
    const char* mac;
    const char* name;
    const char* role;
    const char* kind;
    double battery;
    double pos;
  } rows[] = {
      {"02:5A:11:00:00:A1", "ZudaREZ V2", "pan", "head", 55.0, -12.0},
      {"02:5A:11:00:00:B2", "ZudaREZ V2", "tilt", "head", 81.0, 0.0},
      {"02:5A:11:00:00:C3", "ZuvovaZUV V3", "-", "slider", 32.0, 12.0},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const SimUnitEntry& u = world.units()[i];
    EXPECT_EQ(u.mac, rows[i].mac);
    EXPECT_EQ(u.name, rows[i].name);
    EXPECT_EQ(u.role, rows[i].role);
    EXPECT_EQ(u.kind, rows[i].kind);
    // The application classifies the model by its catalogue family the same way.
    EXPECT_EQ(unit_kind(u.name), u.kind) << u.name;
    // Battery and position are compared exactly, with no tolerance: a fresh world has to stand at
    // precisely these values, and later tests count on -12.0 and 12.0 as the starting points.
    EXPECT_EQ(u.battery, rows[i].battery);
    EXPECT_EQ(u.axis->pos(), rows[i].pos);
  }
  const SimAxis& pan = *world.units()[0].axis;
  const SimAxis& slider = *world.units()[2].axis;
  EXPECT_EQ(pan.rps(), 18.0);
  // A head has no lower limit, and lo() then tests false; the slider's limits are real numbers,
  // and its start at 12.0 lies between 0.12 and 19.88.
  EXPECT_FALSE(pan.lo());
  EXPECT_EQ(slider.rps(), 2.2);
  EXPECT_EQ(slider.lo(), 0.12);
  EXPECT_EQ(slider.hi(), 19.88);
  EXPECT_EQ(world.find("02:5a:11:00:00:a1"), nullptr);  // addresses are exact, upper case
}

TEST(SimWorld, EveryUnitIsOfferedAsARigOfItsOwn) {
  const ScanRows rows = SimWorld().scan();
  ASSERT_EQ(rows.size(), 3U);
  // Role and signal in table order; the signal falls by 6 from row to row: -48, -54, -60.
  const std::pair<const char*, std::int64_t> expect[] = {{"pan", -48}, {"tilt", -54}, {"-", -60}};
  for (std::size_t i = 0; i < 3; ++i) {
    const ScanRow& r = rows[i];
    EXPECT_EQ(r.role, expect[i].first);
    EXPECT_EQ(r.signal, expect[i].second);
    // The group is the row's index, so no two units share one; with is_master set and joined_with
    // empty, no row looks like part of a linked rig.
    EXPECT_EQ(r.group, static_cast<std::int64_t>(i));
    EXPECT_EQ(r.firmware, "sim");
    EXPECT_TRUE(r.is_master);
    EXPECT_TRUE(r.joined_with.empty());
    // Four address pairs with their colons take 12 characters, so the id is the last two pairs:
    // 02:5A:11:00:00:A1 gives 00:A1.
    EXPECT_EQ(r.id, r.mac.substr(12));
    EXPECT_EQ(r.master_id, r.id);
  }
  EXPECT_EQ(rows[0].name, "ZudaREZ V2");
  EXPECT_EQ(rows[0].id, "00:A1");
  EXPECT_EQ(rows[2].name, "ZuvovaZUV V3");
  // Compared as text, so the order of the keys and the compact spacing count as well as the
  // values.
  EXPECT_EQ(rows[1].to_json().dump(),
            R"({"name":"ZudaREZ V2","mac":"02:5A:11:00:00:B2","id":"00:B2","signal":-54,"firmware":"sim",)"
            R"("role":"tilt","group":1,"is_master":true,"master_id":"00:B2","joined_with":[]})");
}

// The slider is moved off its table position first, so a scan that reset the world would show up
// as 12.0 instead of 7.5.
TEST(SimBackend, TheScanTakesItsOwnTimeAndLeavesTheWorldAsItIs) {
  SimStepped sim;
  sim.place(SLIDER_MAC, 7.5);
  const double t0 = sim.now();
  const ScanRows first = sim.backend().scan(30.0);
  // The scan lasts 1.2 s on the stepped clock although 30.0 was asked for; the tolerance absorbs
  // rounding in the subtraction of two clock readings.
  EXPECT_NEAR(sim.now() - t0, 1.2, 1e-9);
  EXPECT_EQ(sim.backend().scan(0.0), first);
  EXPECT_EQ(sim.axis(SLIDER_MAC).pos(), 7.5);
  EXPECT_TRUE(sim.backend().simulated());
}

// One request and what it must produce: mac and modules go in, the other fields are expected
// results. The name becomes the test's suffix, so it has to be unique and made of letters, digits
// or underscores.
struct ShapeCase {
  const char* name;
  std::string mac;
  Names modules;
  Axes axes;
  Names members;
  Names module_names;
  bool rig;
};

class ConnectShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ConnectShape, TheUnitsAxesMembersAndModulesFollowTheRequest) {
  const ShapeCase& c = GetParam();
  SimStepped sim;
  const double t0 = sim.now();
  const auto dev = sim.connect(c.mac, c.modules);
  EXPECT_NEAR(sim.now() - t0, 1.0, 1e-9);
  EXPECT_EQ(dev->info().axes, c.axes);
  EXPECT_EQ(dev->members(), c.members);
  EXPECT_EQ(dev->info().modules, c.module_names);
  EXPECT_EQ(dev->rig(), c.rig);
  // A unit that is no rig reports default rig batteries, and a rig must report something
  // different; one line checks both directions.
  EXPECT_EQ(dev->rig_batteries() == RigBatteries{}, !c.rig);
  EXPECT_EQ(dev->stored_slots(), std::vector<std::int64_t>{});
}

const std::string NOWHERE = "02:5A:11:00:00:FF";

// The members start with the connected unit and follow the order of the request. Its own address
// and unknown ones are dropped, so a request with just those stays a single unit. A repeated
// module appears once among the members but twice among the module names.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ConnectShape,
    ::testing::Values(ShapeCase{"SliderAlone", SLIDER_MAC, {}, {RigAxis::SLIDE}, {SLIDER_MAC}, {}, false},
                      ShapeCase{
                          "TiltHeadAloneIsAPanUnit", TILT_MAC, {}, {RigAxis::PAN}, {TILT_MAC}, {}, false},
                      ShapeCase{"OnlyItsOwnAndAnUnknownAddress",
                                PAN_MAC,
                                {PAN_MAC, NOWHERE},
                                {RigAxis::PAN},
                                {PAN_MAC},
                                {},
                                false},
                      ShapeCase{"RigKeepsOnlyTheWorldsOtherUnits",
                                PAN_MAC,
                                {TILT_MAC, SLIDER_MAC, PAN_MAC, NOWHERE},
                                {RigAxis::PAN, RigAxis::TILT, RigAxis::SLIDE},
                                {PAN_MAC, TILT_MAC, SLIDER_MAC},
                                {"ZudaREZ V2", "ZuvovaZUV V3"},
                                true},
                      ShapeCase{"AModuleListedTwiceIsNamedTwice",
                                PAN_MAC,
                                {SLIDER_MAC, SLIDER_MAC},
                                {RigAxis::PAN, RigAxis::SLIDE},
                                {PAN_MAC, SLIDER_MAC},
                                {"ZuvovaZUV V3", "ZuvovaZUV V3"},
                                true},
                      // Both heads are keyed pan: the module's axis takes the master's place.
                      ShapeCase{"TiltHeadWithThePanHeadAsModule",
                                TILT_MAC,
                                {PAN_MAC},
                                {RigAxis::PAN},
                                {TILT_MAC, PAN_MAC},
                                {"ZudaREZ V2"},
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

// The heads stand at different angles, 40.0 and -12.0, so the pose tells which axis is being read,
// and the joystick call shows that the same axis is driven while the tilt head stays put.
TEST(SimBackend, ATiltHeadWithThePanHeadAsModuleDrivesAndReadsThePanHeadOnly) {
  SimStepped sim;
  sim.place(TILT_MAC, 40.0);
  const auto dev = sim.connect(TILT_MAC, {PAN_MAC});
  EXPECT_EQ(dev->info().layout, daderuvid::DdvSetup::PAN_AND_SLIDE);
  EXPECT_EQ(dev->status().pose.pan_deg, -12.0);
  dev->joystick({.pan = 1.0});
  sim.run(1.0);
  EXPECT_GT(sim.axis(PAN_MAC).pos(), -12.0);
  EXPECT_EQ(sim.axis(TILT_MAC).pos(), 40.0);
}

TEST(SimBackend, AnUnknownAddressFailsAfterTheWaitWithTheQuotedAddress) {
  SimStepped sim;
  const double t0 = sim.now();
  try {
    ConnectRequest request;
    request.mac = NOWHERE;
    // Even a time-out of zero does not shorten the wait: the clock check at the end still expects
    // a full second.
    request.timeout = 0.0;
    sim.backend().connect(request);
    FAIL() << "connected to an address the world lacks";
  } catch (const KeyError& e) {
    EXPECT_EQ(describe_error(e), "KeyError: '02:5A:11:00:00:FF'");
  }
  // Reached through the catch alone, since FAIL returns from the test; the second therefore
  // belongs to the failed connection.
  EXPECT_NEAR(sim.now() - t0, 1.0, 1e-9);
}

// The position belongs to the world's axis and outlives the connection, while stored slots and the
// aim belong to the device object. The inner block lets go of the first device before the second
// connection is made.
TEST(SimBackend, AUnitConnectedAgainFindsItsAxisWhereItWasLeftAndItsSlotsEmpty) {
  SimStepped sim;
  {
    const auto dev = sim.connect(SLIDER_MAC);
    dev->joystick({.slide = 1.0});
    sim.run(1.5);  // past the idle slider's wake-up hold
    EXPECT_TRUE(dev->store(0));
    dev->stop(1.0);
    dev->disconnect();
  }
  const double left = sim.axis(SLIDER_MAC).pos();
  // Without a real move the next check would prove nothing, because a slider put back to its table
  // position would also read 12.0.
  ASSERT_NE(left, 12.0);
  const auto again = sim.connect(SLIDER_MAC);
  // The status gives the position as r3 leaves it, so the raw axis value has to go through r3
  // before the two can be equal.
  EXPECT_EQ(again->status().pose.slide_cm, r3(left));
  EXPECT_TRUE(again->stored_slots().empty());
  EXPECT_EQ(again->aim_slot(), SLOT_NONE);
}

// Both backends are alive at once, so a shared table would show the 100.0 placed in one as the pan
// position of the other.
TEST(SimBackend, EachBackendHasAWorldOfItsOwn) {
  SimStepped a;
  SimStepped b;
  a.place(PAN_MAC, 100.0);
  EXPECT_EQ(b.axis(PAN_MAC).pos(), -12.0);
}

}  // namespace
}  // namespace pivotta::testing
