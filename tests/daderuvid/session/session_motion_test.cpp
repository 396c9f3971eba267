// Settings writes with read-back, stored poses and waiting for idle.

#include <gtest/gtest.h>

#include "tests/daderuvid/session/session_fixture.h"

namespace daderuvid::testing {
namespace {

class SessionMotion : public SessionTest {
 protected:
  static bool buzzer_muted(const DeviceState& state) {
    const auto settings = static_cast<const HeadModuleState&>(state).settings.load();
    return settings && settings->is_buzzer_muted != 0;
  }
  std::size_t count(std::int64_t code) const { return unit_->count(Channel::DATA, code); }
  LogCapture log_;
};

TEST_F(SessionMotion, AnsweredSettingNeedsNoReadBack) {
  open();
  EXPECT_TRUE(session_->send_setting(session_->commands().settings().buzzer_muted(true), buzzer_muted));
  EXPECT_EQ(count(code(session_->commands().settings_get())), 0U);
  EXPECT_TRUE(SessionTestPeer::settings_answered(*session_));
  EXPECT_TRUE(unit_->model().buzzer_muted);
}

TEST_F(SessionMotion, UnansweredSettingSwitchesToReadBack) {
  VirtualUnit::Options o;
  o.answer_settings_writes = false;
  open(VirtualFamily::HEAD, fast_config(), true, o);
  const auto line = session_->commands().settings().buzzer_muted(true).name +
                    " went unanswered; settings writes are read back instead from now on";
  EXPECT_TRUE(session_->send_setting(session_->commands().settings().buzzer_muted(true), buzzer_muted));
  EXPECT_FALSE(SessionTestPeer::settings_answered(*session_));
  EXPECT_EQ(count(code(session_->commands().settings_get())), 1U);
  // Later writes go out unawaited and are read back even when the state already shows them.
  EXPECT_TRUE(session_->send_setting(session_->commands().settings().buzzer_muted(true), buzzer_muted));
  EXPECT_EQ(count(code(session_->commands().settings_get())), 2U);
  const auto texts = log_.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1);
}

TEST_F(SessionMotion, SettingNeverTakenEndsAtTheDeadline) {
  open();
  // The unit answers, but never with the value the caller wants.
  const auto never = [](const DeviceState&) { return false; };
  const double before = clock_.now();
  EXPECT_FALSE(session_->send_setting(session_->commands().settings().buzzer_muted(true), never));
  EXPECT_GE(clock_.now() - before, DaderuvidSession::SETTING_CONFIRM_TIMEOUT);
  const auto reads = count(code(session_->commands().settings_get()));
  EXPECT_GT(reads, 1U);
  // Read-backs are paced rather than sent back to back.
  EXPECT_LE(reads, static_cast<std::size_t>(DaderuvidSession::SETTING_CONFIRM_TIMEOUT /
                                            DaderuvidSession::SETTING_READ_PAUSE) + 1);
}

TEST_F(SessionMotion, ReadBackStopsOnALostLink) {
  VirtualUnit::Options o;
  o.answer_settings_writes = false;
  open(VirtualFamily::HEAD, fast_config(), true, o);
  unit_->fault_next(ReplyFault::DROP_CONNECTION);  // the read-back's answer never comes
  unit_->silence(Channel::DATA, code(session_->commands().settings().buzzer_muted(true)));
  EXPECT_FALSE(session_->send_setting(session_->commands().settings().buzzer_muted(true), buzzer_muted));
  // It gave up at the lost link instead of pausing and retrying until the deadline.
  EXPECT_TRUE(clock_.sleeps().empty());
  EXPECT_EQ(count(code(session_->commands().settings_get())), 1U);
}

TEST_F(SessionMotion, RefusedSettingKeepsTheMode) {
  open();
  link_->drop_connection();
  ASSERT_TRUE(eventually([&] { return !session_->is_connected(); }));
  EXPECT_EQ(session_error_of([&] {
              session_->send_setting(session_->commands().settings().buzzer_muted(true), buzzer_muted);
            }).failure(),
            SessionFailure::NOT_CONNECTED);
  EXPECT_TRUE(SessionTestPeer::settings_answered(*session_));
}

TEST_F(SessionMotion, StorePoseOnAHead) {
  open();
  // Empty slot: no delete, one store, confirmed at the first read-back.
  EXPECT_TRUE(session_->store_pose(3));
  EXPECT_EQ(count(code(session_->commands().keypose_delete(0))), 0U);
  EXPECT_EQ(count(code(session_->commands().keypose_store(0))), 1U);
  EXPECT_EQ(session_->stored_poses(PoseKind::KEYPOSE), std::vector<std::int64_t>{3});
  EXPECT_EQ(clock_.sleeps(), std::vector<double>{0.15});

  // Occupied slot: deleted, seen empty, then stored again.
  EXPECT_TRUE(session_->store_pose(3));
  EXPECT_EQ(count(code(session_->commands().keypose_delete(0))), 1U);
  EXPECT_EQ(count(code(session_->commands().keypose_store(0))), 2U);

  // A remote position goes to its own slots.
  EXPECT_TRUE(session_->store_pose(1, {.kind = PoseKind::REMOTE_POSITION}));
  EXPECT_EQ(count(code(session_->commands().remote_position_store(0))), 1U);
  EXPECT_EQ(session_->stored_poses(PoseKind::REMOTE_POSITION), std::vector<std::int64_t>{1});
}

TEST_F(SessionMotion, StorePoseNotConfirmed) {
  VirtualUnit::Options o;
  o.slot_polls = 50;  // the slot shows far too late
  open(VirtualFamily::HEAD, fast_config(), true, o);
  EXPECT_FALSE(session_->store_pose(2));
  EXPECT_EQ(clock_.sleeps().size(), 5U);
}

TEST_F(SessionMotion, StorePoseRefusals) {
  open();
  link_->drop_connection();
  ASSERT_TRUE(eventually([&] { return !session_->is_connected(); }));
  const SessionError target = session_error_of([&] { session_->store_pose(0, {.kind = PoseKind::TARGET}); });
  EXPECT_EQ(target.failure(), SessionFailure::UNSUPPORTED);
  EXPECT_EQ(target.message(), "a target cannot be stored as a pose");
  EXPECT_EQ(target.command(), "storePose");
  EXPECT_EQ(session_error_of([&] { session_->store_pose(0); }).failure(), SessionFailure::NOT_CONNECTED);
}

TEST_F(SessionMotion, StorePoseGoesOnWhenTheFirstRefreshTimesOut) {
  open();
  unit_->fault_next(ReplyFault::HOLD);  // the first status reply is kept back
  EXPECT_TRUE(session_->store_pose(4));
  EXPECT_EQ(count(code(session_->commands().keypose_store(0))), 1U);
}

TEST_F(SessionMotion, StorePoseOnADolly) {
  open(VirtualFamily::DOLLY);
  // Empty slot: the ordinary path.
  EXPECT_TRUE(session_->store_pose(2));
  EXPECT_EQ(count(code(session_->commands().keypose_store(0))), 1U);
  // Occupied slot: stored over in place, no delete; confirmed once the dolly stands at it.
  unit_->update_model([](VirtualModel& m) { m.current_pose = 2; });
  EXPECT_TRUE(session_->store_pose(2));
  EXPECT_EQ(count(code(session_->commands().keypose_delete(0))), 0U);
  EXPECT_EQ(count(code(session_->commands().keypose_store(0))), 2U);
  unit_->update_model([](VirtualModel& m) { m.current_pose = 0; });
  EXPECT_FALSE(session_->store_pose(2));
  EXPECT_EQ(count(code(session_->commands().keypose_delete(0))), 0U);
}

TEST_F(SessionMotion, RemotePositionOnADollyIsUnsupported) {
  open(VirtualFamily::DOLLY);
  EXPECT_EQ(session_error_of([&] { session_->store_pose(0, {.kind = PoseKind::REMOTE_POSITION}); }).failure(),
            SessionFailure::UNSUPPORTED);
}

TEST_F(SessionMotion, MotionStateAndIsMoving) {
  open(VirtualFamily::FOCUS_MOTOR);
  EXPECT_FALSE(session_->motion_state());
  EXPECT_FALSE(session_->is_moving());
  session_->refresh_status();
  EXPECT_FALSE(session_->is_moving());  // a focus motor has no motion state
}

TEST_F(SessionMotion, WaitUntilIdleOnAUnitThatMoves) {
  open();
  unit_->start_move(3);
  EXPECT_TRUE(session_->wait_until_idle({.timeout = 10.0, .settle = 1.0}));
  EXPECT_FALSE(session_->is_moving());
  EXPECT_GE(unit_->status_polls(), 4U);
}

TEST_F(SessionMotion, WaitUntilIdleWhenNothingMoves) {
  open();
  EXPECT_TRUE(session_->wait_until_idle());
  const auto debug = log_.texts();
  EXPECT_NE(std::find(debug.begin(), debug.end(), "the move did not start within 1 s; the device is already idle"),
            debug.end());
  // No settle: at rest at once.
  session_->refresh_status();
  const std::size_t polls = unit_->status_polls();
  EXPECT_TRUE(session_->wait_until_idle({.settle = 0.0}));
  EXPECT_EQ(unit_->status_polls(), polls);
}

TEST_F(SessionMotion, WaitUntilIdleRunsOutOfTime) {
  open();
  unit_->start_move(1000000);
  EXPECT_FALSE(session_->wait_until_idle({.timeout = 2.0, .settle = 0.5}));
  // A zero time-out still refreshes once in each wait.
  const std::size_t polls = unit_->status_polls();
  EXPECT_FALSE(session_->wait_until_idle({.timeout = 0.0, .settle = 0.5}));
  EXPECT_EQ(unit_->status_polls(), polls + 1);
}

}  // namespace
}  // namespace daderuvid::testing
