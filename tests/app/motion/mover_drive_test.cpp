// The mover's readings and its constant-speed drive, on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "daderuvid/pyfmt.h"
#include "tests/app/motion/mover_fixture.h"

namespace pivotta {
namespace {

using testing::SimAxis;
using testing::TimedStatus;

// Runs the mover's position readings and its constant-speed drive against a scripted unit, and
// checks what comes back, which commands went out and how much virtual time passed. A test scripts
// or simulates the unit's readings and then calls the mover, whose own waits move the shared clock
// on and so bring later readings and the actions set with at_time. The link sits between unit and
// mover: it unwraps angles, holds the last position and carries the stop request. A second unit
// usually gets a new link too, so that neither a position nor a stop request leaks into its part
// of the test. A drive ends in a DriveResult or an exception.
constexpr double INF = std::numeric_limits<double>::infinity();

// The Abort a call ends with; fails the test when it ends otherwise.
template <class F>
Abort abort_of(F&& call) {
  // Only Abort is caught; another exception type passes through to GoogleTest, which reports it as
  // a failure of the running test.
  try {
    call();
  } catch (const Abort& abort) {
    return abort;
  }
  // ADD_FAILURE records the failure without leaving the function, so a value must still be
  // returned for the caller's checks to run on.
  ADD_FAILURE() << "no Abort";
  return Abort("");
}

// ---------------------------------------------------------------- readings

TEST_F(MoverTest, AnAngleAxisFallsBackOnTheOtherAngleField) {
  struct Case {
    const char* sdk;
    daderuvid::RigPose pose;
    std::optional<double> raw;
  };
  // An axis prefers its own field: with both angles present pan reads 1.0, not 2.0. Pan and tilt
  // stand in for each other, but slide accepts no angle and has no value when only pan_deg is set.
  for (const Case& c : std::vector<Case>{
           {"pan", {.pan_deg = 1.0, .tilt_deg = 2.0}, 1.0},
           {"pan", {.tilt_deg = 2.0}, 2.0},
           {"tilt", {.pan_deg = 1.0}, 1.0},
           {"tilt", {.tilt_deg = 2.0}, 2.0},
           {"slide", {.pan_deg = 1.0}, std::nullopt},
           {"slide", {.slide_cm = 4.0}, 4.0},
       }) {
    daderuvid::DeviceStatus status;
    status.at = clock->wall();
    status.pose = c.pose;
    dev.script([&](testing::DeviceScript& s) { s.status = status; });
    EXPECT_EQ(make(c.sdk).raw(), c.raw) << c.sdk;
  }
}

TEST_F(MoverTest, PositionsAreUnwrappedByTheLink) {
  Mover mover = make();
  // The raw step from 179 to -179 is -358 degrees; the short way round is +2, so the second
  // position is 181.
  dev.readings_from({{clock->now(), pan_at(clock->wall(), 179.0)}, {clock->now() + 1.0, pan_at(1.0, -179.0)}});
  EXPECT_EQ(mover.pos(), 179.0);
  clock->advance(1.0);
  EXPECT_EQ(mover.pos(), 181.0);
}

TEST_F(MoverTest, AFreshPositionWaitsForANewerReadingUpToOneAndAHalfSeconds) {
  Mover mover = make();
  dev.simulate("pan", SimAxis{.start = 12.0});
  clock->advance(0.2);
  const double asked = clock->now();
  EXPECT_NEAR(*mover.fresh_pos(), 12.0, 1e-9);
  EXPECT_LT(clock->now() - asked, 0.2);  // answered after 0.08 s
  // One request covers the whole wait; asking again at each look for an answer would raise this
  // count.
  EXPECT_EQ(dev.count("read_position"), 1u);

  testing::ScriptedUnitDevice mute(clock);
  mute.script([&](testing::DeviceScript& s) { s.status = pan_at(clock->wall() - 5.0, 3.0); });
  Mover unanswered(link, mute, "pan", "PAN", std::make_shared<Model>("pan"), clock);
  const double before = clock->now();
  EXPECT_EQ(unanswered.fresh_pos(), 3.0);  // the older position, without an error
  EXPECT_GE(clock->now() - before, 1.5);
}

TEST_F(MoverTest, ASettledPositionWaitsForStillReadingsOrItsTimeOut) {
  Mover mover = make();
  dev.simulate("pan", SimAxis{.start = 5.0});
  const double before = clock->now();
  EXPECT_NEAR(*mover.settled_pos(), 5.0, 1e-9);
  EXPECT_LT(clock->now() - before, 1.5);

  // Readings that keep moving: the last one at the time-out.
  testing::ScriptedUnitDevice drifting(clock);
  // The position moves one degree a second and never rests, so settling can end only by its
  // time-out.
  drifting.readings_from([&](double now) { return pan_at(clock->wall(), now - 1000.0); });
  testing::FakeMoverLink fresh;
  Mover moving(fresh, drifting, "pan", "PAN", std::make_shared<Model>("pan"), clock);
  const double start = clock->now();
  const auto last = moving.settled_pos(3.5);
  EXPECT_GE(clock->now() - start, 3.5);
  // At one degree a second, the margin of 0.3 lets the returned reading be up to 0.3 s old.
  EXPECT_NEAR(*last, clock->now() - 1000.0, 0.3);

  // No readings at all: none.
  testing::ScriptedUnitDevice empty(clock);
  testing::FakeMoverLink unread;
  // The new link has no earlier position to fall back on, which is why the result is empty here
  // and not an old value.
  Mover blind(unread, empty, "pan", "PAN", std::make_shared<Model>("pan"), clock);
  EXPECT_EQ(blind.settled_pos(1.0), std::nullopt);

  // The request goes to the fixture's link, which this mover uses, and breaks off the wait with an
  // Abort instead of returning a position.
  link.request_stop();
  const Abort stopped = abort_of([&] { mover.settled_pos(); });
  EXPECT_STREQ(stopped.what(), "stopped");
  EXPECT_FALSE(stopped.stall());
}

// ---------------------------------------------------------------- the drive's edges

TEST_F(MoverTest, ADriveWithoutBudgetStillSendsBothStops) {
  Mover mover = make();
  dev.readings_from({{clock->now(), pan_at(clock->wall(), 10.0)}});
  const double t0 = clock->now();
  // With a budget of 0.0 no command is sent, yet the position is still read: the one reading
  // serves as start, last and at_stop.
  const DriveResult out = mover.drive(0.1, 0.0);
  EXPECT_EQ(dev.count("joystick"), 0u);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(stops(), (std::vector<double>{1.5, 0.5}));
  EXPECT_NEAR(clock->now() - t0, 1.0, 1e-9);  // the second stop 1.0 s after the start
  EXPECT_EQ(out.reason, "budget");
  EXPECT_TRUE(out.samples.empty());
  EXPECT_EQ(out.start, 10.0);
  EXPECT_EQ(out.last, 10.0);
  EXPECT_EQ(out.at_stop, 10.0);
  // An empty value marks that nothing was measured; 0.0 would read as a real latency.
  EXPECT_EQ(out.latency, std::nullopt);
  EXPECT_NEAR(out.seconds, 1.0, 1e-9);
  EXPECT_EQ(mover.last_stop, std::nullopt);
}

TEST_F(MoverTest, ADriveStartingWithinTheLimitsMarginMovesNothing) {
  // Untuned pan at 0.2: a carry-on of 2.72 plus the tolerance 0.08.
  Mover mover = make("pan", Limits{-INF, 12.79});
  dev.readings_from({{clock->now(), pan_at(clock->wall(), 10.0)}});
  // Set beforehand to show that a refused drive leaves the record of an earlier stop as it was.
  mover.last_stop = std::make_pair(0.06, 4.0);
  // 10.0 + 2.72 + 0.08 = 12.80 lies past the limit of 12.79, so the drive is refused before its
  // first command.
  const DriveResult out = mover.drive(0.2, 30.0, {.target = 40.0});
  EXPECT_EQ(out.to_json().dump(), R"({"reason":"limit","samples":[],"last":10.0,"start":10.0})");
  EXPECT_EQ(dev.count("joystick"), 0u);
  EXPECT_EQ(dev.count("stop"), 0u);
  EXPECT_EQ(mover.last_stop, std::make_pair(0.06, 4.0));
  // With the limit at 12.81 the same 12.80 fits. The zero budget then ends the drive at once, so
  // "budget" proves that the limit check let it pass.
  EXPECT_EQ(make("pan", Limits{-INF, 12.81}).drive(0.2, 0.0).reason, "budget");
}

TEST_F(MoverTest, AnEstimatePastTheTargetEndsTheDrive) {
  Mover mover = make();
  dev.readings_from({{clock->now(), pan_at(clock->wall(), 10.0)}});
  // The target lies behind an upward drive: the axis is at 10.0 and already past 5.0.
  const DriveResult out = mover.drive(0.2, 30.0, {.target = 5.0});
  EXPECT_EQ(out.reason, "target");
  // One command still goes out, although the first reading is enough to end the drive.
  EXPECT_EQ(dev.count("joystick"), 1u);
  ASSERT_EQ(out.samples.size(), 1u);
  EXPECT_EQ(out.samples[0].second, 10.0);
}

// ---------------------------------------------------------------- driving a simulated axis

TEST_F(MoverTest, ADriveStopsInTheTargetsZoneAndReportsWhatItSaw) {
  Mover mover = make();
  mover.trace.emplace();
  mover.phase = "approach";
  dev.simulate("pan", SimAxis{.start = 0.0});
  // The stop is due at 20.0 - 2.72 = 17.28; the untuned run-on at speed 0.2 is also about 2.72 and
  // carries the axis on to about 20.
  const DriveResult out = mover.drive(0.2, 30.0, {.target = 20.0, .zone = 2.72});
  EXPECT_EQ(out.reason, "target");
  ASSERT_TRUE(out.at_stop);
  // Speed 0.2 moves the untuned pan 3.4 degrees a second, so 3.4 x CADENCE is the travel of one
  // tick.
  EXPECT_NEAR(*out.at_stop, 20.0 - 2.72, 3.4 * CADENCE);  // within a tick of travel
  // Short of the target by the zone, then the carry-on; late by up to a tick
  // and a reading's age of travel.
  EXPECT_NEAR(dev.position("pan"), 20.0, 3.4 * (CADENCE + Mover::READ_AGE));
  ASSERT_TRUE(out.latency);
  EXPECT_GT(*out.latency, 0.5);
  EXPECT_LT(*out.latency, 1.3);
  EXPECT_EQ(mover.latencies, (std::vector<double>{*out.latency}));
  // The pair holds the drive's speed and the position when the stop went out, not the position
  // where the axis came to rest.
  EXPECT_EQ(mover.last_stop, std::make_pair(0.2, *out.at_stop));
  EXPECT_NEAR(*mover.loop_period, CADENCE, 1e-9);
  EXPECT_EQ(out.start, 0.0);
  EXPECT_FALSE(out.samples.empty());
  EXPECT_EQ(out.last, out.samples.back().second);
  EXPECT_EQ(stops(), (std::vector<double>{1.5}));  // the run-on outlasts 2.0 s from the start
  EXPECT_GE(link.reports(), 10u);

  // The trace: a row per new reading, then the stop.
  ASSERT_GE(mover.trace->size(), 3u);
  const TraceRow& first = mover.trace->front();
  EXPECT_EQ(first.phase, "approach");
  EXPECT_EQ(first.speed, "+0.200");
  EXPECT_EQ(first.pos, "0.000");
  EXPECT_EQ(first.kind, "");
  // The first row has no earlier pass to measure from, so its loop time is 0.00; the second shows
  // the 0.10 s period.
  EXPECT_EQ(first.reason, "call 0.03 loop 0.00");
  EXPECT_EQ((*mover.trace)[1].reason, "call 0.03 loop 0.10");
  const TraceRow& stop = mover.trace->back();
  EXPECT_EQ(stop.kind, "stop");
  EXPECT_EQ(stop.reason, "target");
  EXPECT_EQ(stop.pos, daderuvid::pyfmt::fixed(*out.at_stop, 3));
  // The drive returns only after the run-on of 0.8 s, so the row is that much older than the
  // clock. Its text has milliseconds, which rounds by up to 0.0005 s; 6e-4 leaves room for that.
  EXPECT_NEAR(std::stod(stop.time), clock->wall() - 0.8, 6e-4);  // written before the run-on
}

TEST_F(MoverTest, ADriveDownwardsEndsAtTheLowerLimit) {
  Mover mover = make("pan", Limits{-10.0, INF});
  dev.simulate("pan", SimAxis{.start = 10.0});
  // The 20 degrees down to the limit take about 6 s at 3.4 degrees a second, so the budget of 30 s
  // cannot be what ends this drive.
  const DriveResult out = mover.drive(-0.2, 30.0);
  EXPECT_EQ(out.reason, "limit");
  // Only an overrun is bounded; how far short of the limit the axis rests is not checked.
  EXPECT_GT(dev.position("pan"), -10.0 - 3.4 * (CADENCE + Mover::READ_AGE));
}

TEST_F(MoverTest, ATurnPastOneHundredAndEightyStaysContinuous) {
  Mover mover = make();
  dev.simulate("pan", SimAxis{.start = 170.0});
  const DriveResult out = mover.drive(0.2, 30.0, {.target = 200.0, .zone = 2.72});
  EXPECT_EQ(out.reason, "target");
  EXPECT_NEAR(*mover.pos(), 200.0, 3.4 * (CADENCE + Mover::READ_AGE));
  // The simulated axis and the mover both count on past 180, so they compare directly; raw() alone
  // shows the wrapped angle, 200 - 360 = -160.
  EXPECT_NEAR(dev.position("pan"), *mover.pos(), 1e-9);
  EXPECT_LT(*mover.raw(), -150.0);  // the unit itself reads about -160
}

// ---------------------------------------------------------------- faults

TEST_F(MoverTest, StopEndsTheDriveAfterTheStopSequence) {
  struct Case {
    double after;
    std::vector<double> stops;
  };
  // A request at 0.55 s ends a short drive, which gets the second stop as well; at 3.0 s only the
  // first is sent.
  for (const Case& c : std::vector<Case>{{0.55, {1.5, 0.5}}, {3.0, {1.5}}}) {
    testing::ScriptedUnitDevice unit(clock);
    testing::FakeMoverLink fresh;
    Mover mover(fresh, unit, "pan", "PAN", std::make_shared<Model>("pan"), clock);
    mover.trace.emplace();
    unit.simulate("pan", SimAxis{});
    // at_time runs its action once, during this drive, so the reference to this case's link is not
    // used after the link is gone.
    at_time(clock->now() + c.after, [&] { fresh.request_stop(); });
    const Abort stopped = abort_of([&] { mover.drive(0.2, 30.0); });
    EXPECT_STREQ(stopped.what(), "stopped");
    EXPECT_FALSE(stopped.stall());
    EXPECT_EQ(stopped.pos(), std::nullopt);
    std::vector<double> settles;
    // The fixture's stops() looks at its own unit, so the settle arguments of this one are
    // collected here.
    for (const auto& call : unit.calls("stop")) settles.push_back(call.args[0].get<double>());
    EXPECT_EQ(settles, c.stops) << c.after;
    ASSERT_FALSE(mover.trace->empty());
    EXPECT_EQ(mover.trace->back().kind, "stop");
    // The stop row says "budget" even though a request ended the drive; the request shows only in
    // the Abort.
    EXPECT_EQ(mover.trace->back().reason, "budget");
    if (c.after > 2.0) {
      ASSERT_TRUE(mover.last_stop);
      EXPECT_EQ(mover.last_stop->first, 0.2);
    }
  }
}

TEST_F(MoverTest, ReadingsThatStopEndTheDriveAsStale) {
  Mover mover = make();
  // One old reading: taken as new at the first tick, so not stale at once.
  dev.readings_from({{clock->now(), pan_at(clock->wall() - 30.0, 10.0)}});
  const double t0 = clock->now();
  const Abort stale = abort_of([&] { mover.drive(0.1, 30.0); });
  EXPECT_STREQ(stale.what(), "PAN: no position readings for 1.2 s");
  EXPECT_FALSE(stale.stall());
  EXPECT_EQ(stale.pos(), std::nullopt);
  EXPECT_GT(clock->now() - t0, 1.2);
  EXPECT_EQ(stops(), (std::vector<double>{1.5, 0.5}));

  // On the simulated axis: the readings stop one second in.
  testing::ScriptedUnitDevice unit(clock);
  testing::FakeMoverLink fresh;
  Mover moving(fresh, unit, "slide", "SLIDE", std::make_shared<Model>("slide"), clock);
  unit.simulate("slide", SimAxis{.rps = 2.2}, {.stop_at = clock->now() + 1.0});
  // The returned Abort is a temporary that lives until the comparison is done, so the text from
  // what() is still valid.
  EXPECT_STREQ(abort_of([&] { moving.drive(0.2, 30.0); }).what(), "SLIDE: no position readings for 1.2 s");
}

TEST_F(MoverTest, ReadingsWithoutAPositionDoNotCountAsNew) {
  Mover mover = make();
  // A new frame every call, but the link has never had a position.
  dev.readings_from([&](double) { return pan_at(clock->wall(), std::nullopt); });
  EXPECT_STREQ(abort_of([&] { mover.drive(0.1, 30.0); }).what(), "PAN: no position readings for 1.2 s");
}

TEST_F(MoverTest, AnAxisThatDoesNotStartOrStallsEndsTheDriveAsAStall) {
  Mover mover = make();
  dev.simulate("pan", SimAxis{.start = 4.0, .no_start = true});
  const double t0 = clock->now();
  const Abort idle = abort_of([&] { mover.drive(0.2, 30.0); });
  EXPECT_STREQ(idle.what(),
               "PAN did not start moving -- it may be at the end of its travel, blocked, or the motor did not wake");
  EXPECT_TRUE(idle.stall());
  // A stall carries the position where the axis stands, whereas a requested stop and stale
  // readings leave pos() empty.
  EXPECT_EQ(idle.pos(), 4.0);
  EXPECT_NEAR(clock->now() - t0, STARTUP_GRACE, 0.2);
  EXPECT_EQ(stops(), (std::vector<double>{1.5}));

  testing::ScriptedUnitDevice unit(clock);
  testing::FakeMoverLink fresh;
  Mover jammed(fresh, unit, "pan", "PAN", std::make_shared<Model>("pan"), clock);
  unit.simulate("pan", SimAxis{.jam_at = clock->now() + 2.0});
  const Abort stall = abort_of([&] { jammed.drive(0.2, 30.0); });
  // rfind from index 0 matches only a prefix; the expected figure that follows in the message is
  // left open.
  EXPECT_EQ(std::string(stall.what()).rfind("PAN stopped moving (expected about ", 0), 0u) << stall.what();
  EXPECT_TRUE(stall.stall());
  ASSERT_TRUE(stall.pos());
  EXPECT_NEAR(*stall.pos(), unit.position("pan"), 1e-9);
  // Before the jam the axis has 2.0 s at 3.4 degrees a second, at most 6.8 degrees less its start
  // delay, so more than 3.0 shows that it had really been moving.
  EXPECT_GT(*stall.pos(), 3.0);
}

TEST_F(MoverTest, ADeviceErrorLeavesTheDriveOnlyAfterBothStops) {
  Mover mover = make();
  dev.simulate("pan", SimAxis{});
  // The failure is armed half a second in, so the drive is already sending commands when the
  // exception comes.
  at_time(clock->now() + 0.5,
          [&] { dev.fail("joystick", std::make_exception_ptr(RuntimeError("the radio went away"))); });
  EXPECT_THROW(mover.drive(0.2, 30.0), RuntimeError);
  const std::vector<std::string> names = dev.names();
  std::vector<std::string> after;
  // The backward search finds the last joystick call, and base() of that iterator points one past
  // it, to the calls that came after.
  const auto last_joystick = std::find(names.rbegin(), names.rend(), "joystick");
  for (auto it = last_joystick.base(); it != names.end(); ++it) {
    if (*it == "stop") after.push_back(*it);
  }
  EXPECT_EQ(after.size(), 2u);
  // The complete list is the same two stops, so none went out before the failing command.
  EXPECT_EQ(stops(), (std::vector<double>{1.5, 0.5}));

  // A stop that fails is swallowed: the drive's own ending goes on.
  testing::ScriptedUnitDevice unit(clock);
  testing::FakeMoverLink fresh;
  Mover stubborn(fresh, unit, "pan", "PAN", std::make_shared<Model>("pan"), clock);
  unit.simulate("pan", SimAxis{});
  unit.fail("stop", std::make_exception_ptr(RuntimeError("no answer")), -1);
  at_time(clock->now() + 0.5, [&] { fresh.request_stop(); });
  EXPECT_STREQ(abort_of([&] { stubborn.drive(0.2, 30.0); }).what(), "stopped");
  // A count of 2 shows that the first stop's failure does not keep the second from being tried.
  EXPECT_EQ(unit.count("stop"), 2u);
}

}  // namespace
}  // namespace pivotta
