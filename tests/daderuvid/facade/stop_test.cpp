// The ordered stop, letting go, and the idle wait, as the unit receives them.

#include "tests/daderuvid/facade/facade_fixture.h"

namespace daderuvid::testing {
namespace {

using Names = std::vector<std::string>;

class StopTest : public DeviceTest {
 protected:
  // Drives pan and slide on a head reporting PAN_TILT_AND_SLIDE, and waits for
  // the background position read of the drive; returns the mark after it.
  std::size_t drive_pan_and_slide(SessionConfig config = fast_config()) {
    open_unit({.model = &RIRE_VEDO_V3(), .family = VirtualFamily::HEAD, .reports = DdvSetup::PAN_TILT_AND_SLIDE}, {},
              config);
    session_->refresh_status();
    const std::size_t reads = count_named("read");
    dev_->move.joystick({.pan = 0.3, .slide = 0.2});
    settle_background_read(reads);
    EXPECT_EQ(DeviceTestPeer::held(*dev_), (Names{"pan_tilt", "slide"}));
    return mark();
  }

  // Runs `call` from a tap on the readings (the session's delivery thread) once a
  // status arrives, and returns what it raised there: "none" when nothing.
  std::string raised_in_a_callback(const std::function<void()>& call) {
    std::mutex mutex;
    std::optional<std::string> raised;
    const TapToken token = dev_->status_updates().tap([&](const DeviceStatus&) {
      std::lock_guard lock(mutex);
      if (raised) return;
      try {
        call();
        raised = "none";
      } catch (const std::exception& e) {
        raised = e.what();
      }
    });
    session_->refresh_status();
    dev_->status_updates().untap(token);
    std::lock_guard lock(mutex);
    return raised.value_or("the tap never ran");
  }
};

std::string from_callback_text(const std::string& command) {
  return "from_callback: " + command +
         " was sent from inside a notification callback, where its reply could never arrive. Hand the work to a "
         "thread of your own, or read `device.status` instead of asking the device again. (" +
         command + ")";
}

// The stop swallows a lost link, but not a refusal that means nothing could be
// sent: from inside a callback neither the stop nor the joystick's letting go
// reaches the unit, and the caller is told so before anything is released.
TEST_F(StopTest, FromInsideACallbackTheStopIsRefusedBeforeAnythingIsReleased) {
  const std::size_t from = drive_pan_and_slide();
  EXPECT_EQ(raised_in_a_callback([&] { dev_->move.stop(0.0); }), from_callback_text("move.stop"));
  EXPECT_EQ(frames(from), (Names{"status"})) << "the refresh only";
  EXPECT_EQ(DeviceTestPeer::held(*dev_), (Names{"pan_tilt", "slide"}));
  EXPECT_TRUE(session_->is_manual_control_active());
  // Made again from the caller's thread, the stop runs whole.
  const std::size_t again = mark();
  dev_->move.stop(0.0);
  EXPECT_EQ(frames(again), (Names{"pan_tilt(0,0)", "slide(0)", "read", "abort", "jib(0,0)", "abort", "read"}));
}

TEST_F(StopTest, FromInsideACallbackLettingGoOfTheJoystickIsRefused) {
  const std::size_t from = drive_pan_and_slide();
  EXPECT_EQ(raised_in_a_callback([&] { dev_->move.joystick(); }), from_callback_text("move.joystick"));
  EXPECT_EQ(frames(from), (Names{"status"}));
  EXPECT_EQ(DeviceTestPeer::held(*dev_), (Names{"pan_tilt", "slide"}));
}

TEST_F(StopTest, OnAClosedDeviceTheStopFromACallbackRaisesNothing) {
  // As from any other thread: nothing can be sent to a closed device, and the
  // stop, which runs in clean-up code, does not fail for it.
  drive_pan_and_slide();
  std::atomic<bool> stopped{false};
  const TapToken token = dev_->connection_changes().tap([&](const bool&) {
    dev_->disconnect();
    dev_->move.stop(0.0);
    stopped = true;
  });
  link_->drop_connection();
  ASSERT_TRUE(eventually([&] { return stopped.load(); }));
  dev_->connection_changes().untap(token);
}

// A tap on the connection changes runs when the link is lost, as a callback of
// the session: a command from there is refused, where the stop (which no lost
// link makes fail) raises nothing and lets go of the joystick's hold.
TEST_F(StopTest, FromAConnectionCallbackACommandIsRefusedAndTheStopRaisesNothing) {
  drive_pan_and_slide();
  std::mutex mutex;
  std::vector<std::string> raised;
  const auto attempt = [&](const std::function<void()>& call) {
    std::string outcome = "none";
    try {
      call();
    } catch (const std::exception& e) {
      outcome = e.what();
    }
    std::lock_guard lock(mutex);
    raised.push_back(outcome);
  };
  const TapToken token = dev_->connection_changes().tap([&](const bool&) {
    attempt([&] { dev_->move.joystick({.pan = 0.3}); });
    attempt([&] { dev_->move.stop(0.0); });
  });
  link_->drop_connection();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return raised.size() == 2;
  }));
  dev_->connection_changes().untap(token);
  EXPECT_EQ(raised, (Names{from_callback_text("move.joystick"), "none"}));
  EXPECT_TRUE(DeviceTestPeer::held(*dev_).empty());
  EXPECT_FALSE(session_->is_manual_control_active());
}

TEST_F(StopTest, HeldGroupsAreZeroedFirstThenTheMoveIsAbortedThenTheRest) {
  const std::size_t from = drive_pan_and_slide();
  dev_->move.stop(0.0);
  EXPECT_EQ(frames(from), (Names{"pan_tilt(0,0)", "slide(0)", "read", "abort", "jib(0,0)", "abort", "read"}));
  EXPECT_TRUE(DeviceTestPeer::held(*dev_).empty());
  EXPECT_FALSE(session_->is_manual_control_active());
}

TEST_F(StopTest, NothingHeldAbortsFirstAndZeroesEveryGroupInOrder) {
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  const std::size_t from = mark();
  dev_->move.stop(0.0);
  EXPECT_EQ(frames(from), (Names{"abort", "pan_tilt(0,0)", "slide(0)", "jib(0,0)", "abort", "read"}));
}

TEST_F(StopTest, WithSettleAnIdleUnitEndsTheWaitAtOnce) {
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  const std::size_t from = mark();
  dev_->move.stop(2.0);
  // The last known state is idle: no status request is needed before the read.
  EXPECT_EQ(frames(from), (Names{"abort", "pan_tilt(0,0)", "slide(0)", "jib(0,0)", "abort", "read"}));
}

TEST_F(StopTest, ATripodGetsAZeroColumnMoveAndSkipsWhatItLacks) {
  open_unit({.model = &DORIRO_Z(), .family = VirtualFamily::TRIPOD});
  const std::size_t from = mark();
  dev_->move.stop(0.0);
  EXPECT_EQ(frames(from), (Names{"abort", "tripod_move(0)", "abort"}));
}

TEST_F(StopTest, TheFirstZeroOvertakesAPollAlreadyWaitingForTheLink) {
  // Reply budgets long enough that the held reply outlasts the set-up below. The
  // drive replies keep their short budget: the virtual head never answers an abort,
  // so each of the stop's two aborts waits it out, and a late drive answer changes
  // nothing here (the gate's order decides what the unit receives).
  SessionConfig patient = fast_config();
  patient.command_timeout = 10.0;
  patient.cold_command_timeout = 10.0;
  const std::size_t from = drive_pan_and_slide(patient);
  // One status request holds the link; a second waits behind it.
  unit_->fault_next(ReplyFault::HOLD);
  Caller on_link([&] { session_->refresh_status(); });
  ASSERT_TRUE(eventually([&] { return unit_->held_replies() == 1; }));
  Caller waiting([&] { session_->refresh_status(); });
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::queued(*session_) == 1; }));
  Caller stopping([&] { dev_->move.stop(0.0); });
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::queued(*session_) == 2; }));
  unit_->release_held();
  EXPECT_FALSE(on_link.join());
  EXPECT_FALSE(waiting.join());
  EXPECT_FALSE(stopping.join());
  const Names got = frames(from);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0], "status");         // the exchange already on the link
  EXPECT_EQ(got[1], "pan_tilt(0,0)");  // ahead of the waiting poll
  const auto second_status = std::find(got.begin() + 2, got.end(), "status");
  EXPECT_NE(second_status, got.end());
}

TEST_F(StopTest, AfterTheLinkDroppedOrTheDeviceClosedTheStopRaisesNothing) {
  drive_pan_and_slide();
  link_->drop_connection();
  ASSERT_TRUE(eventually([&] { return !session_->is_connected(); }));
  EXPECT_NO_THROW(dev_->move.stop(0.5));
  EXPECT_TRUE(DeviceTestPeer::held(*dev_).empty());
  EXPECT_FALSE(session_->is_manual_control_active());
  dev_->disconnect();
  EXPECT_NO_THROW(dev_->move.stop(0.5));
}

TEST_F(StopTest, InPointModeAHeldPointStaysHeldAndNothingIsAborted) {
  open_head(DdvSetup::PAN_TILT);
  unit_->update_model([](VirtualModel& m) {
    m.ui_state = 2;  // point mode
    m.moving = true;
    m.moving_state = 3;  // locked on the point
  });
  session_->refresh_status();
  name("shift(0.3,0)", [&] { return session_->commands().point().shift(0.3, 0); });
  const std::size_t reads = count_named("read");
  const std::size_t from = mark();
  dev_->move.joystick({.pan = 0.3});
  settle_background_read(reads);
  EXPECT_EQ(frames(from, false), (Names{"shift(0.3,0)"}));
  const std::size_t stop_from = mark();
  dev_->move.stop(0.0);
  EXPECT_EQ(frames(stop_from), (Names{"shift(0,0)", "read", "slide(0)", "jib(0,0)", "read"}));
}

TEST_F(StopTest, InPointModeATurnTowardsThePointIsCutShort) {
  // Drive packets go unanswered here, so the turn shows in the state until the
  // stop asks for a status (the unit counts any zero drive as an end of motion).
  open_head(DdvSetup::PAN_TILT, {.answer_drives = false});
  unit_->update_model([](VirtualModel& m) {
    m.ui_state = 2;
    m.moving = true;
    m.moving_state = 4;  // turning towards the point
  });
  session_->refresh_status();
  const std::size_t from = mark();
  dev_->move.stop(1.0);
  EXPECT_EQ(frames(from), (Names{"pan_tilt(0,0)", "slide(0)", "jib(0,0)", "transition_abort", "status", "read"}));
}

TEST_F(StopTest, InPointModeWithoutSettleTheStopDoesNotWaitForTheTurn) {
  open_head(DdvSetup::PAN_TILT, {.answer_drives = false});
  unit_->update_model([](VirtualModel& m) {
    m.ui_state = 2;
    m.moving = true;
    m.moving_state = 4;
  });
  session_->refresh_status();
  const std::size_t from = mark();
  dev_->move.stop(0.0);
  EXPECT_EQ(frames(from), (Names{"pan_tilt(0,0)", "slide(0)", "jib(0,0)", "transition_abort", "read"}));
}

TEST_F(StopTest, LettingGoZeroesReadsAndAbortsOutsidePointModeOnly) {
  const std::size_t from = drive_pan_and_slide();
  dev_->move.joystick();
  EXPECT_EQ(frames(from), (Names{"pan_tilt(0,0)", "slide(0)", "read", "abort"}));
  EXPECT_TRUE(DeviceTestPeer::held(*dev_).empty());
  // A further all-zero call sends nothing.
  const std::size_t again = mark();
  dev_->move.joystick();
  EXPECT_TRUE(frames(again).empty());
}

TEST_F(StopTest, TheIdleWaitDuringJoystickUseWithNoTimeReturnsFalseAtOnce) {
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  dev_->move.joystick({.pan = 0.2});
  EXPECT_FALSE(dev_->move.wait_until_idle(0.0));
  EXPECT_FALSE(dev_->move.wait_until_idle(std::int64_t{0}));
}

TEST_F(StopTest, TheIdleWaitWithoutJoystickUseFollowsTheUnitsReport) {
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  EXPECT_TRUE(dev_->move.wait_until_idle(0.0));
  unit_->update_model([](VirtualModel& m) { m.moving = true; });
  session_->refresh_status();
  EXPECT_FALSE(dev_->move.wait_until_idle(0.0));
}

}  // namespace
}  // namespace daderuvid::testing
