// Moves to stored poses: the sending steps of start_move_to, the lift-off of a
// straight move, the remote-position layout's double send, and every ending of
// the blocking move_to.

#include <gtest/gtest.h>

#include "tests/daderuvid/poses/poses_fixture.h"
#include "tests/support/case_names.h"

namespace posetest {
namespace {

using ::testing::ElementsAre;

// Drives the pose controller against a fake session and a fake clock, then checks the commands
// sent, the sleeps taken and the outcome or error returned. The session's hooks play the
// equipment: on_send fills in replies, on_refresh changes or fails the status, and on_wait_idle
// decides how a wait ends. Tests set the stored slots, the standing pose and the queued position
// readings before the call under test. start_move_to reports a refusal by throwing, while move_to
// also returns refusals as outcomes. Expected move commands are built with the session's own
// command builder, so the names are not spelled out here.
std::string move_name(const FakePoseSession& s, std::int64_t aim) {
  return s.commands().keypose_move(MoveRequest{.aim_index = aim}).name;
}

// The head answers slot reads with the given pose.
void answer_slot_reads(FakePoseSession& session, std::int64_t slot, LibHeadModuleMk2DigitalReadout readout) {
  // The hook runs after this function has returned, so it holds the state pointer, slot and
  // readout by value.
  auto state = session.state_ptr();
  session.on_send = [state, slot, readout](const DaderuvidCommand& command) {
    // The full name with its slot number must match, so reads of other slots get no answer from
    // this hook. Installing it replaces a hook set earlier on the session.
    if (command.name == "headModule.numericControlRead(" + std::to_string(slot) + ")") {
      // The cast to a reference throws std::bad_cast for any other state type, so the helper needs
      // a head module session.
      dynamic_cast<HeadModuleState&>(*state).slot_readout.store(
          NumericReadout<LibHeadModuleMk2DigitalReadout>{.index = slot, .value = readout});
    }
  };
}

TEST(StartMoveTo, SendsNothingWhenTheUnitStandsOnThePoseButSendsALoop) {
  Rig rig(DeviceFamily::HEAD_MODULE);
  rig.session->slots[PoseKind::KEYPOSE] = {1, 2};
  rig.session->stand_on(2);
  rig.poses->start_move_to(2);
  rig.poses->start_move_to(2, {.chain = false});
  EXPECT_TRUE(rig.session->sent().empty());
  // A loop has to run even though the unit already stands on its target, so the standing test must
  // not swallow it.
  rig.poses->start_move_to(2, {.style = MoveStyle{.loop = true}, .start = 1});
  EXPECT_THAT(rig.session->sent(), ElementsAre(move_name(*rig.session, 2)));
  // The gate was consulted on all three calls, including the two that had nothing to send.
  EXPECT_THAT(rig.gated, ElementsAre("poses.start_move_to", "poses.start_move_to", "poses.start_move_to"));
}

TEST(StartMoveTo, AStraightMoveLiftsTheUnitOffThePoseItStandsOnFirst) {
  Rig rig(DeviceFamily::HEAD_MODULE);
  rig.session->slots[PoseKind::KEYPOSE] = {2, 3, 4, 5};
  rig.session->stand_on(2);
  int refreshes = 0;
  rig.session->on_refresh = [&] {
    // The first refresh precedes the lift-off move, and the second still finds the unit on pose 2.
    // Clearing the pose at the third makes the controller poll once more before it sends the move
    // to 5.
    if (++refreshes == 3) rig.session->stand_on(std::nullopt);  // the second lift-off check sees it gone
  };
  rig.poses->start_move_to(5, {.chain = false, .style = MoveStyle{.speed = 0.9}});
  // Stops the test before the indexing below could run past the end of the list.
  ASSERT_EQ(rig.session->commands_sent.size(), 2u);
  // The lift-off move carries the default parameters, not the style's.
  EXPECT_EQ(rig.session->commands_sent[0].encode(),
            rig.session->commands().keypose_move(MoveRequest{.aim_index = 2}).encode());
  // The encoded forms are compared because the speed would not show if only the command names were
  // checked.
  EXPECT_EQ(rig.session->commands_sent[1].encode(),
            rig.session->commands()
                .keypose_move(MoveRequest{.aim_index = 5, .relative_speed = 0.9})
                .encode());
  // Two checks of the standing pose, two pauses of 0.15 s on the fake clock.
  EXPECT_THAT(rig.clock.sleeps(), ElementsAre(0.15, 0.15));
}

TEST(StartMoveTo, RefusesWhenTheUnitStaysOnItsPose) {
  Rig rig(DeviceFamily::HEAD_MODULE);
  rig.session->slots[PoseKind::KEYPOSE] = {2, 5};
  // Nothing changes the standing pose after this, so the lift-off never succeeds and the wait has
  // to run out.
  rig.session->stand_on(2);
  const double t0 = rig.clock.now();
  auto e = raised<CommandError>([&] { rig.poses->start_move_to(5, {.chain = false}); });
  EXPECT_EQ(e.reason, "bad_argument");
  EXPECT_EQ(e.message,
            "the unit still reports itself on pose 2 after the move to that pose that lifts it off its chain, so the "
            "move to pose 5 was not sent: it would have run along the chain (poses.start_move_to)");
  // The refusal comes after one command has already gone out: the move to pose 2 was sent, the one
  // to pose 5 was not.
  EXPECT_THAT(rig.session->sent(), ElementsAre(move_name(*rig.session, 2)));
  EXPECT_GE(rig.clock.now() - t0, PoseController::LEAVE_TIMEOUT);
}

TEST(StartMoveTo, AStraightMoveFromNoPoseSendsOnlyTheMove) {
  Rig rig(DeviceFamily::HEAD_MODULE);
  rig.session->slots[PoseKind::KEYPOSE] = {2, 5};
  rig.session->stand_on(2);
  rig.session->set_moving(true);  // no pose while in motion
  rig.poses->start_move_to(5, {.chain = false});
  // With no standing pose there is nothing to lift off from, so a single command is enough.
  EXPECT_THAT(rig.session->sent(), ElementsAre(move_name(*rig.session, 5)));
}

// One start_move_to call that must be refused, with the exact reason code and message expected.
struct ChainRefusal {
  StartMoveOptions options;
  std::string reason;
  std::string message;
};

class ChainRefusals : public ::testing::TestWithParam<ChainRefusal> {};

TEST_P(ChainRefusals, ComeBeforeAnythingIsSent) {
  const ChainRefusal& c = GetParam();
  Rig rig(DeviceFamily::HEAD_MODULE);
  // Slot 3 is left empty and the unit stands on 0, so plain options already fail on the way to 4.
  // The other rows show which refusal wins over that gap.
  rig.session->slots[PoseKind::KEYPOSE] = {0, 1, 2, 4};
  rig.session->stand_on(0);
  try {
    rig.poses->start_move_to(4, c.options);
    // Records the failure without ending the test, so the check that nothing was sent still runs.
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.reason, c.reason);
    EXPECT_EQ(e.message, c.message);
  }
  EXPECT_TRUE(rig.session->sent().empty());
}

// The rows also fix the order of the checks. The second breaks two rules, a loop and a start slot
// with chain=False, and the loop is the one reported. A speed of 0.0 and an empty start slot 3 are
// both reported ahead of the gap at slot 3. The message for the speed names MoveStyle as its
// source, not the controller's method.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChainRefusals,
    ::testing::Values(
        ChainRefusal{{.chain = false, .start = 0},
                     "bad_argument",
                     "chain=False goes straight from where the unit stands, so it takes no start slot "
                     "(poses.start_move_to)"},
        ChainRefusal{{.chain = false, .style = MoveStyle{.loop = true}, .start = 1},
                     "bad_argument",
                     "a loop runs along the chain of stored poses, so it cannot be run with chain=False "
                     "(poses.start_move_to)"},
        ChainRefusal{{.style = MoveStyle{.speed = 0.0}},
                     "bad_argument",
                     "speed must be above 0 and at most 1, got 0.0 (MoveStyle)"},
        ChainRefusal{{.start = 3}, "bad_argument", "start slot 3 is empty (poses.start_move_to)"},
        ChainRefusal{{},
                     "bad_argument",
                     "slot 3 between pose 0 and pose 4 is empty. Along the chain the unit moves from pose to pose "
                     "through every slot in between and does not arrive across an empty one: store poses in "
                     "consecutive slots, each in a different place, or pass chain=False to go straight "
                     "(poses.start_move_to)"}),
    testsupport::named_by([](const ChainRefusal& c) { return testsupport::first_words(c.message, 6); }));

TEST(StartMoveTo, TheMotionGateRefusesBeforeTheSlotIsChecked) {
  Rig rig(DeviceFamily::HEAD_MODULE, PoseKind::KEYPOSE,
          {.motion_gate = [](std::string_view command) {
            // Slot 99 was never stored, so getting the gate's message back proves that the gate
            // runs first.
            throw CommandError("gimbal_locked", std::string(command) + ": the gimbal is locked.");
          }});
  EXPECT_EQ(raised<CommandError>([&] { rig.poses->start_move_to(99); }).message,
            "poses.start_move_to: the gimbal is locked.");
}

TEST(StartMoveTo, ARefreshThatTimesOutIsToleratedButALostLinkIsNot) {
  Rig rig(DeviceFamily::HEAD_MODULE);
  rig.session->slots[PoseKind::KEYPOSE] = {1};
  SessionFailure failure = SessionFailure::TIMEOUT;
  // The hook reads failure by reference, so changing the variable below changes how the next
  // refresh fails.
  rig.session->on_refresh = [&] { throw SessionError(failure, "no status"); };
  // The status is merely stale after a timeout; the slot is still known as stored, so the move
  // goes out.
  rig.poses->start_move_to(1);
  EXPECT_THAT(rig.session->sent(), ElementsAre(move_name(*rig.session, 1)));
  failure = SessionFailure::NOT_CONNECTED;
  // The session's error reaches the caller as a CommandError with its own reason code, and the
  // count below shows that no second move was sent.
  EXPECT_EQ(raised<CommandError>([&] { rig.poses->start_move_to(1); }).reason, "not_connected");
  EXPECT_EQ(rig.session->sent().size(), 1u);
}

TEST(StartMoveTo, TheRemotePositionLayoutSendsBothMoves) {
  Rig rig(DeviceFamily::HEAD_MODULE);
  rig.session->setup = DdvSetup::PAN_TILT_DOLLY_AND_SLIDER;
  rig.session->slots[PoseKind::KEYPOSE] = {3};
  rig.session->stand_on(3);  // the standing test does not apply here
  rig.poses->start_move_to(3);
  // The keypose move goes first and the remote position move for the same slot follows. Both are
  // sent although the unit is reported on pose 3.
  EXPECT_THAT(rig.session->sent(), ElementsAre(move_name(*rig.session, 3), "headModule.remotePositionMove(->3)"));
  auto e = raised<NotSupported>([&] { rig.poses->start_move_to(3, {.chain = false}); });
  EXPECT_EQ(e.message,
            "chain=False has not been measured on this layout: its modules are recalled by remote position, because "
            "its dolly has no path (poses.start_move_to)");
}

TEST(EstimatedDuration, IsTheHeadsPositiveEstimateOnly) {
  Rig dolly(DeviceFamily::DOLLY);
  EXPECT_EQ(dolly.poses->estimated_duration(), std::nullopt);
  Rig head(DeviceFamily::HEAD_MODULE);
  EXPECT_EQ(head.poses->estimated_duration(), std::nullopt);  // never reported
  auto state = head.session->state_ptr();
  double reply = 0.0;
  head.session->on_send = [&](const DaderuvidCommand&) {
    // The reply is stored while the query is being sent, so it is in place when the controller
    // looks for it. It starts at 0.0, which must count as no estimate.
    dynamic_cast<HeadModuleState&>(*state).keypose_move_duration_sec.store(reply);
  };
  EXPECT_EQ(head.poses->estimated_duration(), std::nullopt);
  reply = 2.5;
  EXPECT_EQ(head.poses->estimated_duration(), 2.5);
  // One query for each of the three calls: the estimate is asked for again every time, not
  // remembered.
  EXPECT_THAT(head.session->sent(), ElementsAre("headModule.keyposeMoveDurationGet", "headModule.keyposeMoveDurationGet",
                                                "headModule.keyposeMoveDurationGet"));
}

// ---------------------------------------------------------------- move_to

struct MoveRig : Rig {
  explicit MoveRig(DeviceFamily family = DeviceFamily::HEAD_MODULE, PoseControllerOptions options = {})
      : Rig(family, PoseKind::KEYPOSE, std::move(options)) {
    // Consecutive slots leave no gap on the chain, so moves between them are not refused for an
    // empty slot.
    session->slots[PoseKind::KEYPOSE] = {1, 2, 3};
    // The wait ends well and costs 4 s of fake time, which is where the durations of 4.0 in the
    // tests below come from. The hook keeps a pointer to this rig, so the rig must not be copied
    // or moved.
    session->on_wait_idle = [this](double) {
      clock.advance(4.0);
      return true;
    };
  }
};

TEST(MoveTo, RefusesItsArgumentsBeforeSendingAnything) {
  MoveRig rig;
  const auto message = [&](MoveToOptions options) {
    return raised<CommandError>([&] { (void)rig.poses->move_to(1, options); }).message;
  };
  EXPECT_EQ(message({.timeout = 0.0}), "timeout must be a positive number of seconds, got 0.0 (poses.move_to)");
  EXPECT_EQ(message({.timeout = -1.0}), "timeout must be a positive number of seconds, got -1.0 (poses.move_to)");
  // NaN compares false with everything, so a plain test for values of 0 or less would let it
  // through; it has a message of its own. Finding the text at position 0 makes this a prefix test,
  // a form used again further down.
  EXPECT_EQ(message({.timeout = std::nan("")}).rfind("timeout must be a finite number, got nan", 0), 0u);
  EXPECT_EQ(message({.style = MoveStyle{.loop = true}}),
            "a loop does not finish, so move_to() cannot wait for it. Start it with poses.start_move_to(slot, "
            "start=other_slot, style=MoveStyle(loop=True)) and end it with move.stop() (poses.move_to)");
  // This call breaks two rules, and the conflict between loop and chain=False is reported before
  // the one about waiting for a loop.
  EXPECT_EQ(message({.chain = false, .style = MoveStyle{.loop = true}}),
            "a loop runs along the chain of stored poses, so it cannot be run with chain=False (poses.move_to)");
  // The log also records refreshes, so an empty log means the session was not even asked for its
  // status.
  EXPECT_TRUE(rig.session->log.empty());
}

TEST(MoveTo, AnEmptySlotIsARefusedOutcome) {
  MoveRig rig(DeviceFamily::HEAD_MODULE, {.layout_note = [] { return std::optional<std::string>("it changed"); }});
  const MoveOutcome outcome = rig.poses->move_to(7);
  // The fields are accepted, completed, duration and reason. The text of layout_note is joined to
  // the reason after the colon.
  EXPECT_EQ(outcome, (MoveOutcome{false, false, 0.0, "slot 7 is empty: it changed"}));
  EXPECT_EQ(outcome.text(), "MoveOutcome(refused: slot 7 is empty: it changed)");
  EXPECT_THAT(rig.session->log, ElementsAre("refresh"));
}

TEST(MoveTo, StandingOnThePoseCompletesAtOnce) {
  MoveRig rig;
  rig.session->stand_on(2);
  // A duration of 0.0 shows that the 4 s idle wait was skipped.
  EXPECT_EQ(rig.poses->move_to(2), (MoveOutcome{true, true, 0.0, std::nullopt}));
  EXPECT_TRUE(rig.session->sent().empty());
}

TEST(MoveTo, AUnitThatStaysOnItsPoseIsNotLiftedOff) {
  MoveRig rig;
  rig.session->stand_on(1);
  const MoveOutcome outcome = rig.poses->move_to(3, {.chain = false, .verify = false});
  EXPECT_FALSE(outcome.accepted);
  // Time spent waiting for the unit to leave pose 1 is counted, even though the move ends up
  // refused.
  EXPECT_GE(outcome.duration, 1.0);
  // start_move_to throws in this situation; move_to hands the same text back as the reason of its
  // outcome.
  EXPECT_EQ(outcome.reason.value_or("").rfind("the unit still reports itself on pose 1", 0), 0u);
  EXPECT_THAT(rig.session->sent(), ElementsAre(move_name(*rig.session, 1)));
}

TEST(MoveTo, StillMovingAtTheTimeOutNamesTheWholeSeconds) {
  MoveRig rig;
  rig.session->on_wait_idle = [&](double) {
    rig.clock.advance(2.9);
    return false;
  };
  const MoveOutcome outcome = rig.poses->move_to(2, {.timeout = 2.9});
  EXPECT_TRUE(outcome.accepted);
  EXPECT_FALSE(outcome.completed);
  EXPECT_NEAR(outcome.duration, 2.9, 1e-9);
  // The seconds are cut off, not rounded: 2.9 becomes 2. The check below shows that the wait
  // itself still received the full 2.9.
  EXPECT_EQ(outcome.reason, "still moving after 2 s");
  EXPECT_NE(std::find(rig.session->log.begin(), rig.session->log.end(), "wait_until_idle(2.9)"),
            rig.session->log.end());
}

TEST(MoveTo, WithoutVerifyNoPositionIsRead) {
  MoveRig rig;
  EXPECT_EQ(rig.poses->move_to(2, {.verify = false}), (MoveOutcome{true, true, 4.0, std::nullopt}));
  // The move is the sole command: neither the stored pose nor the current position was asked for.
  EXPECT_THAT(rig.session->sent(), ElementsAre(move_name(*rig.session, 2)));
}

TEST(MoveTo, AnUnreadableStoredPoseReportsTheMoveComplete) {
  MoveRig rig;
  // No hook answers the read of slot 2, so there is no target to compare with, and even a landing
  // at 50 degrees passes.
  rig.session->poses = {RigPose{.pan_deg = 0.0}, RigPose{.pan_deg = 50.0}};
  EXPECT_TRUE(rig.poses->move_to(2).is_success());
}

// One move from pose 1 to pose 3, told by three positions. The reason may hold the placeholders
// {wanted}, {before} and {landed}, which the test replaces with the poses' text.
struct Ending {
  std::string name;
  RigPose wanted;   // the stored pose, read back from a slide-less head
  RigPose before;
  RigPose landed;
  // Whether the head already reports motion when the move is sent.
  bool busy;
  bool completed;
  std::string reason;  // empty: none
};

class MoveEndings : public ::testing::TestWithParam<Ending> {};

TEST_P(MoveEndings, CompareTheStoredStartingAndFinalPositions) {
  const Ending& c = GetParam();
  MoveRig rig;
  rig.session->stand_on(1);
  // The fake reports no standing pose while in motion, and the reason expected for the busy row
  // names no slot passed on the way.
  if (c.busy) rig.session->set_moving(true);
  // Pan and tilt are dereferenced unchecked, so every row must set both in wanted. A value of -1.0
  // reads back as an axis the head does not have, which keeps focus and the jib out of the pose
  // text.
  answer_slot_reads(*rig.session, 3,
                    LibHeadModuleMk2DigitalReadout{.pan_deg = *c.wanted.pan_deg,
                                                   .tilt_deg = *c.wanted.tilt_deg,
                                                   .focus_cm = -1.0,
                                                   .slider_cm = c.wanted.slide_cm.value_or(-1.0),
                                                   .jib_pan_deg = -1.0,
                                                   .jib_tilt_deg = -1.0});
  // The first reading is taken before the move and the second after it.
  rig.session->poses = {c.before, c.landed};
  const MoveOutcome outcome = rig.poses->move_to(3);
  EXPECT_TRUE(outcome.accepted);
  EXPECT_EQ(outcome.completed, c.completed);
  EXPECT_EQ(outcome.duration, 4.0);
  std::string reason = c.reason;
  for (const auto& [key, pose] : {std::pair{"{wanted}", c.wanted}, {"{before}", c.before}, {"{landed}", c.landed}}) {
    // Replaces the first occurrence of a placeholder, so a row may use each one once.
    if (auto at = reason.find(key); at != std::string::npos) reason.replace(at, std::string(key).size(), pose.text());
  }
  // A missing reason and an empty expected one both become "", which lets the arrived row share
  // this check.
  EXPECT_EQ(outcome.reason.value_or(""), reason);
}

// "arrived" lands 0.25 off on PAN, exactly at the tolerance. "lost_axis" fails although pan and
// tilt match. In "did_not_move" a PAN drift of 0.04 still counts as standing still, and TILT is
// 7.0 - 5.0 = 2.00 away. The slider row measures from the landing: 30.5 - 30.01 = 0.49, not the
// 0.50 before the move. The "stopped_short" rows travel from 10.0 to 28.5, leaving 1.50; they
// differ in the note at the end, either motion already reported or slot 2 passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveEndings,
    ::testing::Values(
        Ending{"arrived", {.pan_deg = 10.0, .tilt_deg = 5.0}, {.pan_deg = 0.0, .tilt_deg = 0.0},
               {.pan_deg = 10.25, .tilt_deg = 5.1}, false, true, ""},
        Ending{"lost_axis", {.pan_deg = 10.0, .tilt_deg = 5.0, .slide_cm = 30.0},
               {.pan_deg = 0.0, .tilt_deg = 0.0, .slide_cm = 10.0}, {.pan_deg = 10.0, .tilt_deg = 5.0}, false, false,
               "the SLIDE axis left the layout during the move: before {before}, after {landed}. The module carrying "
               "it is no longer responding, so that axis was not moved to the pose."},
        Ending{"did_not_move", {.pan_deg = 10.0, .tilt_deg = 7.0}, {.pan_deg = 10.0, .tilt_deg = 5.0},
               {.pan_deg = 10.04, .tilt_deg = 5.0}, false, false,
               "the equipment did not move: it was 2.00 degrees from the pose on the TILT axis and the device did not "
               "start the planned move. A planned move shorter than about 3 degrees may not start."},
        Ending{"slider_did_not_move", {.pan_deg = 10.0, .tilt_deg = 5.0, .slide_cm = 30.5},
               {.pan_deg = 10.0, .tilt_deg = 5.0, .slide_cm = 30.0}, {.pan_deg = 10.0, .tilt_deg = 5.0, .slide_cm = 30.01},
               false, false,
               "the equipment did not move: it was 0.49 cm from the pose on the SLIDE axis and the device did not "
               "start the planned move. A planned slider move shorter than about 1 cm may not start."},
        Ending{"stopped_short_busy", {.pan_deg = 10.0, .tilt_deg = 0.0, .slide_cm = 30.0},
               {.pan_deg = 10.0, .tilt_deg = 0.0, .slide_cm = 10.0}, {.pan_deg = 10.0, .tilt_deg = 0.0, .slide_cm = 28.5},
               true, false,
               "the device reported idle but the equipment is off by 1.50 cm on the SLIDE axis: pose {wanted}, "
               "position {landed}. The equipment moved but stopped short of the pose: the move was stopped, for example by "
               "move.stop(), or did not finish. When the move was sent, the device was already reporting motion, and "
               "a device in motion does not start a planned move. Call move.stop() first."},
        Ending{"stopped_short_via", {.pan_deg = 10.0, .tilt_deg = 0.0, .slide_cm = 30.0},
               {.pan_deg = 10.0, .tilt_deg = 0.0, .slide_cm = 10.0}, {.pan_deg = 10.0, .tilt_deg = 0.0, .slide_cm = 28.5},
               false, false,
               "the device reported idle but the equipment is off by 1.50 cm on the SLIDE axis: pose {wanted}, "
               "position {landed}. The equipment moved but stopped short of the pose: the move was stopped, for example by "
               "move.stop(), or did not finish. The head passed through the pose in slot 2 on the way; it stops at "
               "two consecutive poses stored in the same place."}),
    testsupport::named_by([](const Ending& c) { return c.name; }));

TEST(MoveTo, TheAxesOfTheLayoutLimitTheComparison) {
  // TILT ends 9 degrees from the stored pose, but it is not among the layout's axes, so the move
  // still succeeds.
  MoveRig rig(DeviceFamily::HEAD_MODULE, {.axes = [] { return std::vector<RigAxis>{RigAxis::PAN}; }});
  answer_slot_reads(*rig.session, 3,
                    {.pan_deg = 10.0, .tilt_deg = 9.0, .focus_cm = -1, .slider_cm = -1, .jib_pan_deg = -1,
                     .jib_tilt_deg = -1});
  rig.session->poses = {RigPose{.pan_deg = 0.0, .tilt_deg = 0.0}, RigPose{.pan_deg = 10.0, .tilt_deg = 0.0}};
  EXPECT_TRUE(rig.poses->move_to(3).is_success());
}

TEST(MoveTo, WithoutAStartReadingTheMoveMayNotHaveStarted) {
  MoveRig rig;
  answer_slot_reads(*rig.session, 3,
                    {.pan_deg = 10.0, .tilt_deg = 0.0, .focus_cm = -1, .slider_cm = -1, .jib_pan_deg = -1,
                     .jib_tilt_deg = -1});
  // The reading before the move fails. Landing 6 degrees short is still a miss, but nothing shows
  // whether the unit moved at all, so the reason says no more than that it may not have started.
  rig.session->poses = {std::nullopt, RigPose{.pan_deg = 4.0, .tilt_deg = 0.0}};
  const auto reason = rig.poses->move_to(3).reason.value_or("");
  EXPECT_NE(reason.find("position " + RigPose{.pan_deg = 4.0, .tilt_deg = 0.0}.text() +
                        ". The move may not have started."),
            std::string::npos)
      << reason;
}

TEST(MoveTo, TheRemotePositionLayoutWaitsForTheModulesToSettle) {
  MoveRig rig;
  rig.session->setup = DdvSetup::PAN_TILT_DOLLY_AND_SLIDER;
  // Readings: before; then the modules keep moving, then two agree.
  rig.session->poses = {RigPose{.slide_cm = 0.0},  RigPose{.slide_cm = 5.0},  RigPose{.slide_cm = 8.0},
                        RigPose{.slide_cm = 9.98}, RigPose{.slide_cm = 10.0}, RigPose{.slide_cm = 10.0}};
  // Turning verify off drops the comparison with the pose, not the wait for rest, which needs
  // position readings of its own.
  const MoveOutcome outcome = rig.poses->move_to(3, {.verify = false});
  EXPECT_TRUE(outcome.is_success());
  // No position read precedes the two moves. The five reads that follow pair up with the five
  // pauses of 0.5 s.
  EXPECT_THAT(rig.session->sent(),
              ElementsAre(move_name(*rig.session, 3), "headModule.remotePositionMove(->3)",
                          "headModule.numericControlRead(255)", "headModule.numericControlRead(255)",
                          "headModule.numericControlRead(255)", "headModule.numericControlRead(255)",
                          "headModule.numericControlRead(255)"));
  EXPECT_THAT(rig.clock.sleeps(), ElementsAre(0.5, 0.5, 0.5, 0.5, 0.5));
}

TEST(MoveTo, TheModulesWaitGetsOnlyTheTimeLeft) {
  MoveRig rig;
  rig.session->setup = DdvSetup::PAN_TILT_DOLLY_AND_SLIDER;
  double x = 0.0;
  rig.session->poses = {};
  // Each send pushes the next reading 1 cm further, so no two readings agree and the modules never
  // seem to settle.
  rig.session->on_send = [&](const DaderuvidCommand&) { rig.session->poses = {RigPose{.slide_cm = x += 1.0}}; };
  const MoveOutcome outcome = rig.poses->move_to(3, {.timeout = 5.0, .verify = false});
  EXPECT_EQ(outcome.reason, "still moving after 5 s");
  EXPECT_GE(outcome.duration, 5.0);
  // The idle wait uses 4 of the 5 seconds, leaving about one for the modules. Giving them a fresh
  // 5 s would end near 9 and break this bound.
  EXPECT_LT(outcome.duration, 6.0);
}

TEST(MoveTo, ARemotePositionGroupWaitsForTheEstimateThenForRest) {
  Rig rig(DeviceFamily::HEAD_MODULE, PoseKind::REMOTE_POSITION);
  // Both slots count as stored, but slot 0 is filled in the fake alone, so the controller has no
  // pose remembered for it.
  rig.session->slots[PoseKind::REMOTE_POSITION] = {0, 1};
  auto state = rig.session->state_ptr();
  // Stored at slide 30; the live readings after that follow the sends.
  rig.session->poses = {RigPose{.slide_cm = 30.0}};
  // Storing through the controller makes it remember the live reading, slide 30, as the pose to
  // compare with later.
  ASSERT_TRUE(rig.poses->store(1));
  // Slide 0 is the reading before the move; 20, 28.9 and 29.0 are what the wait for rest sees.
  rig.session->poses = {RigPose{.slide_cm = 0.0}, RigPose{.slide_cm = 20.0}, RigPose{.slide_cm = 28.9},
                        RigPose{.slide_cm = 29.0}};
  rig.session->on_send = [&](const DaderuvidCommand& command) {
    if (command.name == "headModule.remotePositionMoveDurationGet") {
      dynamic_cast<HeadModuleState&>(*state).remote_position_move_duration_sec.store(3.0);
    }
  };
  const MoveOutcome outcome = rig.poses->move_to(1);
  EXPECT_TRUE(outcome.accepted);
  EXPECT_FALSE(outcome.completed);
  // 30.0 - 29.0 leaves 1.00 cm, beyond the 0.25 allowed on SLIDE, so the move is accepted but not
  // completed.
  EXPECT_EQ(outcome.reason.value_or("").rfind("the device reported idle but the equipment is off by 1.00 cm", 0), 0u)
      << outcome.reason.value_or("");
  // The estimate of 3 s is slept through first, then polling goes on every 0.5 s. It ends when
  // 28.9 and 29.0, just 0.1 apart, count as rest.
  EXPECT_THAT(rig.clock.sleeps(), ElementsAre(3.0, 0.5, 0.5));
  // Without a remembered pose there is nothing to compare.
  EXPECT_TRUE(rig.poses->move_to(0).is_success());
}

}  // namespace
}  // namespace posetest
