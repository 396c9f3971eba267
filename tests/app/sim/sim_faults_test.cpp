// Every fault knob of the simulator, as a caller of the unit seam meets it:
// alone and where the faulty unit is a module of a rig.

#include "app/sim/sim_faults.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "tests/app/sim/sim_fixture.h"

namespace pivotta::testing {
namespace {

// Turns a call's outcome into one string to compare: the describe_error text when a std::exception
// escapes, "" when the call returns. An expected "" therefore asserts that nothing was thrown.
std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return describe_error(e);
  }
  return {};
}

// ---------------------------------------------------------------- drop

TEST(SimFaultDrop, AUnitThatDropsOffLosesItsLinkItsReadingsAndEveryCallButStop) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  // The delay counts from this call on the virtual clock: after 0.4 s the link still stands, after
  // 0.6 s in all the 0.5 s have passed.
  sim.faults().drop(PAN_MAC, 0.5);
  sim.run(0.4);
  EXPECT_TRUE(dev->is_connected());
  sim.run(0.2);
  EXPECT_FALSE(dev->is_connected());
  // The stamp of the last reading before the loss. It must stay the same over the next second,
  // which shows that the clock's steps no longer renew the status.
  const auto at = dev->status().at;
  sim.run(1.0);
  EXPECT_EQ(dev->status().at, at);
  const std::string dropped = "RuntimeError: SIM: " + PAN_MAC + " dropped off";
  EXPECT_EQ(failure_of([&] { dev->refresh(); }), dropped);
  EXPECT_EQ(failure_of([&] { dev->joystick({.pan = 0.5}); }), dropped);
  EXPECT_EQ(failure_of([&] { dev->store(0); }), dropped);
  EXPECT_EQ(failure_of([&] { dev->fire_shutter(); }), dropped);
  // Stop and disconnect must return without raising, so a caller can still clean up after the unit
  // has gone.
  EXPECT_EQ(failure_of([&] { dev->stop(1.0); }), "");
  EXPECT_EQ(failure_of([&] { dev->disconnect(); }), "");
  // Called outside failure_of, so a throw here would fail the test. The read is tolerated but
  // brings no new reading.
  dev->read_position();
  EXPECT_EQ(dev->status().at, at);
}

TEST(SimFaultDrop, AModuleThatDropsOffTakesItsRigWithItButNotALaterConnection) {
  SimStepped sim;
  const auto rig = sim.rig();
  // A delay of zero takes effect at once: the rig is already unlinked on the next line, with no
  // run() between.
  sim.faults().drop(SLIDER_MAC, 0.0);
  EXPECT_FALSE(rig->is_connected());
  // The move asks for pan, yet the error names the slider: one lost module fails the whole rig's
  // calls.
  EXPECT_EQ(failure_of([&] { rig->numeric_move("pan", 3.0); }),
            "RuntimeError: SIM: " + SLIDER_MAC + " dropped off");
  const auto again = sim.connect(SLIDER_MAC);
  // Half a second of stepping shows that the old drop does not carry over to the new connection of
  // the same unit.
  sim.run(0.5);
  EXPECT_TRUE(again->is_connected());
}

TEST(SimFaultDrop, ADropDuringAJoystickWaitFailsThatCall) {
  SimStepped sim;
  const auto dev = sim.connect(TILT_MAC);
  // Nothing else advances the clock before the joystick call, so the 0.1 s can only run out inside
  // that call's own wait.
  sim.faults().drop(TILT_MAC, 0.1);
  EXPECT_THROW(dev->joystick({.pan = 0.5}), RuntimeError);
  // The aborted call must not leave the axis driving: a second later it is still at rest.
  sim.run(1.0);
  EXPECT_FALSE(sim.axis(TILT_MAC).moving());
}

// ---------------------------------------------------------------- connecting

TEST(SimFaultRefuseConnect, OnlyTheGivenNumberOfConnectionsFailAlsoThroughARig) {
  SimStepped sim;
  // The two refusals are used up across both ways of connecting: the lone connect takes the first,
  // the rig the second, and the next rig() gets through.
  sim.faults().refuse_connect(SLIDER_MAC, 2, "device error: timed_out");
  const double t0 = sim.now();
  EXPECT_EQ(failure_of([&] { sim.connect(SLIDER_MAC); }),
            std::string("RuntimeError: device error: timed_out") + std::string(REFUSED_ADVICE));
  // A refused attempt is not instant; it costs one second of virtual time.
  EXPECT_NEAR(sim.now() - t0, 1.0, 1e-9);
  EXPECT_THROW(sim.rig(), RuntimeError);
  EXPECT_TRUE(sim.rig()->is_connected());
  EXPECT_TRUE(sim.connect(SLIDER_MAC)->is_connected());
}

// ---------------------------------------------------------------- moving

TEST(SimFaultStall, AStalledAxisDoesNotStartAndItsMovesNeverArrive) {
  SimStepped sim;
  const auto rig = sim.rig();
  // Stores the starting pose, pan -12 and slide 12, as the target of the pose move further down.
  rig->store(0);
  sim.faults().stall(SLIDER_MAC);
  rig->joystick({.pan = 0.5, .slide = 0.5});
  sim.run(1.0);
  EXPECT_GT(sim.axis(PAN_MAC).pos(), -12.0);
  // Compared exactly, since a stalled axis must not creep at all while pan answers the same
  // joystick call.
  EXPECT_EQ(sim.axis(SLIDER_MAC).pos(), 12.0);
  rig->stop(1.0);
  rig->numeric_move("slide", 15.0);
  EXPECT_FALSE(*rig->is_moving());
  sim.run(3.0);
  EXPECT_EQ(rig->status().pose.slide_cm, 12.0);
  // Placing still works on a stalled axis. At 5.0 the slider is 7 cm from its stored 12.0, so the
  // pose move would have to move it.
  sim.place(SLIDER_MAC, 5.0);
  rig->start_move_to(0, std::nullopt, std::nullopt);
  sim.run(20.0);
  EXPECT_EQ(sim.axis(SLIDER_MAC).pos(), 5.0);
  EXPECT_NEAR(sim.axis(PAN_MAC).pos(), *rig->pose_in_slot(0)->pan_deg, 1e-9);  // the rest of the rig arrived
  sim.faults().stall(SLIDER_MAC, false);
  rig->joystick({.slide = 1.0});
  sim.run(1.5);  // past the idle slider's wake-up hold
  EXPECT_GT(sim.axis(SLIDER_MAC).pos(), 5.0);
}

// ---------------------------------------------------------------- readings

TEST(SimFaultFreeze, FrozenReadingsStopRenewingWhileTheUnitStaysLinked) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  sim.faults().freeze_readings(PAN_MAC);
  const auto at = dev->status().at;
  // The head really turns from here on, while refresh and stop, which would otherwise renew the
  // status, leave the old stamp and -12.0 in place.
  dev->joystick({.pan = 1.0});
  sim.run(2.0);
  dev->refresh();
  dev->stop(1.0);
  EXPECT_EQ(dev->status().at, at);
  EXPECT_EQ(dev->status().pose.pan_deg, -12.0);
  EXPECT_TRUE(dev->is_connected());
  sim.faults().freeze_readings(PAN_MAC, false);
  // The first refresh after the thaw shows the angle the head had reached meanwhile, so the freeze
  // held back the readings and not the motion.
  dev->refresh();
  EXPECT_NE(dev->status().pose.pan_deg, -12.0);
}

TEST(SimFaultBattery, TheBatteryReadsTheGivenLevelAloneAndAsAModule) {
  SimStepped sim;
  // Set before any connection exists: the level belongs to the unit's address and is picked up by
  // connections opened later.
  sim.faults().battery(PAN_MAC, 12.0);
  sim.faults().battery(SLIDER_MAC, 9.0);
  EXPECT_EQ(sim.connect(PAN_MAC)->status().battery_percent, 12.0);
  EXPECT_EQ(sim.connect(SLIDER_MAC)->status().battery_percent, 9.0);
  // The same 9.0 reads as 6.0 through the rig, so a module's level need not equal the one the unit
  // gives alone.
  EXPECT_EQ(sim.rig()->rig_batteries().slide, 6.0);
  sim.faults().clear(SLIDER_MAC);
  EXPECT_EQ(sim.connect(SLIDER_MAC)->status().battery_percent, 32.0);
}

// ---------------------------------------------------------------- stored poses

TEST(SimFaultStore, AStoreThatIsNotConfirmedKeepsNothingAndChangesNothing) {
  SimStepped sim;
  const auto dev = sim.rig();
  dev->store(0);
  dev->store(3);
  // The second argument is the slot that fails. One failing module is enough to make the whole
  // rig's store come back false.
  sim.faults().fail_store(TILT_MAC, 3);
  EXPECT_FALSE(dev->store(3));
  EXPECT_EQ(dev->store_in_place(3), false);
  // A successful store over a held slot deletes it first; slot 3 still being listed shows that the
  // failed one left the table alone.
  EXPECT_EQ(dev->stored_slots(), (std::vector<std::int64_t>{0, 3}));
  sim.faults().fail_store(TILT_MAC, 4);
  dev->store_direct(4);
  EXPECT_EQ(dev->stored_slots(), (std::vector<std::int64_t>{0, 3}));
  EXPECT_TRUE(dev->store(1));
}

TEST(SimFaultStore, AUnitWithoutAnInPlaceStoreSaysSo) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  sim.faults().no_store_in_place(PAN_MAC);
  // No value means the unit has no such command, as opposed to false, which means a store that was
  // not confirmed.
  EXPECT_EQ(dev->store_in_place(0), std::nullopt);
  EXPECT_TRUE(dev->stored_slots().empty());
  EXPECT_TRUE(dev->store(0));
}

TEST(SimFaultPoseRead, ASlotThatCannotBeReadBackIsEmptyTheOthersRead) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  dev->store(0);
  dev->store(1);
  sim.faults().fail_pose_read(PAN_MAC, 1);
  EXPECT_EQ(dev->pose_in_slot(1), std::nullopt);
  EXPECT_EQ(dev->pose_in_slot(0), (daderuvid::RigPose{.pan_deg = -12.0}));
}

TEST(SimFaultPoseMove, ARefusedPoseMoveRaisesItsTextAndChangesNothing) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  dev->store(0);
  // 52 degrees from the stored -12, so an accepted move would have to turn the head and is_moving
  // would show it.
  sim.place(PAN_MAC, 40.0);
  sim.faults().refuse_pose_move(PAN_MAC, "CommandError: the head is busy");
  EXPECT_EQ(failure_of([&] { dev->start_move_to(0, std::nullopt, std::nullopt); }),
            "ValueError: CommandError: the head is busy");
  // The refusal is not used up by the first move, and it covers this second way of sending a pose
  // too.
  EXPECT_THROW(dev->send_keypose(0, {}, 0), ValueError);
  EXPECT_FALSE(*dev->is_moving());
  EXPECT_EQ(dev->aim_slot(), 0);  // from the store; the refused move did not set it
}

// ---------------------------------------------------------------- the shutter

TEST(SimFaultShutter, AFailedShutterSignalRaisesAndTakesNoPhoto) {
  SimStepped sim;
  const auto dev = sim.connect(SLIDER_MAC);
  sim.faults().fail_shutter(SLIDER_MAC);
  EXPECT_EQ(failure_of([&] { dev->fire_shutter(); }),
            "RuntimeError: SIM: " + SLIDER_MAC + " did not send the shutter signal");
  EXPECT_EQ(sim.backend().camera().fired(), 0);
  // Clearing works on the open connection: the same dev fires the camera without reconnecting.
  sim.faults().clear(SLIDER_MAC);
  dev->fire_shutter();
  EXPECT_EQ(sim.backend().camera().fired(), 1);
}

TEST(SimFaults, KnobsRefuseTimesAndLevelsThatAreNoNumbers) {
  SimStepped sim;
  // NaN compares false with everything, so a plain range test could let it through; the knob has
  // to reject it explicitly.
  EXPECT_THROW(sim.faults().drop(PAN_MAC, std::nan("")), ValueError);
  EXPECT_THROW(sim.faults().battery(PAN_MAC, INFINITY), ValueError);
}

}  // namespace
}  // namespace pivotta::testing
