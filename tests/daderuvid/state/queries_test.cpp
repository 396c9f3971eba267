/*
 * Checks the questions a caller can ask of a device's state record, and the wait built on top of
 * them. Tests store a status in general_status, and the queries derive the motion state, the
 * stored slots and the current pose from it; without a status they give no value or an empty list.
 * Slot counts need no status, as they follow from the family and the kind of pose. The wait
 * alternates between a caller's test and a caller's refresh until the test holds or the time runs
 * out, and a virtual clock makes its sleeps countable.
 */
#include "daderuvid/session/queries.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "state_fixture.h"
#include "tests/support/virtual_clock.h"

namespace daderuvid {
namespace {

using statetest::model_of;

// Stores a whole new status, so anything set earlier falls back to its default. Returning the same
// head lets the call sit inside the query being tested.
HeadModuleState& with_head_status(HeadModuleState& head, LibHeadModuleMk2HeadState state, std::int64_t aim = 0) {
  LibHeadModuleMk2Status status;
  status.state = state;
  status.current_keypose_aim_index = aim;
  head.general_status.store(status);
  return head;
}

TEST(MotionState, ValuesAndMoving) {
  EXPECT_EQ(motion_state_value(MotionState::TARGET_LOCKED), "targetLocked");
  EXPECT_EQ(pose_kind_value(PoseKind::REMOTE_POSITION), "remotePosition");
  EXPECT_FALSE(is_moving(MotionState::IDLE));
  EXPECT_TRUE(is_moving(MotionState::MOVING));
  EXPECT_TRUE(is_moving(MotionState::TRANSITIONING));
  // Holding a target counts as moving, so a caller waiting for rest must not take a locked head as
  // finished.
  EXPECT_TRUE(is_moving(MotionState::TARGET_LOCKED));
}

TEST(MotionStateOf, HeadStates) {
  const std::pair<LibHeadModuleMk2HeadState, MotionState> rows[] = {
      {LibHeadModuleMk2HeadState::IDLE, MotionState::IDLE},
      {LibHeadModuleMk2HeadState::TARGET_LOCKED, MotionState::TARGET_LOCKED},
      {LibHeadModuleMk2HeadState::TARGET_TRANSITION, MotionState::TRANSITIONING},
      {LibHeadModuleMk2HeadState::FOCUS_BACKLASH_CALIBRATION, MotionState::MOVING},
      {LibHeadModuleMk2HeadState::KEYPOSE_MOVING, MotionState::MOVING},
      {LibHeadModuleMk2HeadState::LENS_LOADING_SEARCH_MACRO, MotionState::MOVING},
  };
  for (const auto& [head_state, expected] : rows) {
    HeadModuleState head(model_of(DeviceFamily::HEAD_MODULE));
    // A new head per row makes sure that no status is left over from the row before.
    EXPECT_FALSE(motion_state_of(head).has_value());
    EXPECT_EQ(motion_state_of(with_head_status(head, head_state)), expected) << head_state.name();
  }
}

TEST(MotionStateOf, OtherFamiliesAreIdleOrMoving) {
  SlideModuleState slide(model_of(DeviceFamily::SLIDE_MODULE));
  JibState jib(model_of(DeviceFamily::JIB));
  DollyState dolly(model_of(DeviceFamily::DOLLY));
  TripodState tripod(model_of(DeviceFamily::TRIPOD));
  DorazOvirState focus(model_of(DeviceFamily::DORAZ_OVIR));
  for (const DeviceState* s : std::initializer_list<const DeviceState*>{&slide, &jib, &dolly, &tripod, &focus}) {
    EXPECT_FALSE(motion_state_of(*s).has_value()) << s->type_name();
  }
  slide.general_status.store(LibSlideModuleStatus{});
  jib.general_status.store(LibJibStatus{});
  dolly.general_status.store(LibDollyStatus{});
  tripod.general_status.store(LibTripodStatus{});
  focus.general_status.store(LibDorazOvirStatus{});
  // The focus motor is left out here because it has no motion state even after a status has
  // arrived, as checked just below.
  for (const DeviceState* s : std::initializer_list<const DeviceState*>{&slide, &jib, &dolly, &tripod}) {
    EXPECT_EQ(motion_state_of(*s), MotionState::IDLE) << s->type_name();
  }
  EXPECT_FALSE(motion_state_of(focus).has_value());

  LibSlideModuleStatus sliding;
  sliding.state = LibSlideModuleSliderState::MANUAL_SLIDE;
  slide.general_status.store(sliding);
  LibJibStatus positioning;
  positioning.state = LibJibState::POSITIONING;
  jib.general_status.store(positioning);
  LibDollyStatus stopping;
  stopping.state = LibDollyDollyState::STOPPING;
  dolly.general_status.store(stopping);
  LibTripodStatus leveling;
  leveling.state = LibTripodTripodState::LEVELING;
  tripod.general_status.store(leveling);
  for (const DeviceState* s : std::initializer_list<const DeviceState*>{&slide, &jib, &dolly, &tripod}) {
    EXPECT_EQ(motion_state_of(*s), MotionState::MOVING) << s->type_name();
  }
}

TEST(SlotCount, ByFamilyAndKindAlone) {
  struct Row {
    DeviceFamily family;
    std::int64_t keypose, remote, target;
  };
  // Keyposes exist for all families but the tripod; remote positions and targets exist for the
  // head alone.
  const Row rows[] = {{DeviceFamily::HEAD_MODULE, 16, 16, 16}, {DeviceFamily::SLIDE_MODULE, 12, 0, 0},
                      {DeviceFamily::JIB, 12, 0, 0},           {DeviceFamily::DOLLY, 12, 0, 0},
                      {DeviceFamily::DORAZ_OVIR, 6, 0, 0},     {DeviceFamily::TRIPOD, 0, 0, 0}};
  for (const Row& row : rows) {
    // No status is stored, so the counts cannot depend on what the device has reported. A caller
    // gets the limits before the first reply.
    const auto state = DeviceState::for_family(DeviceLibraries::of(model_of(row.family)));
    EXPECT_EQ(slot_count(*state, PoseKind::KEYPOSE), row.keypose) << family_value(row.family);
    EXPECT_EQ(slot_count(*state, PoseKind::REMOTE_POSITION), row.remote) << family_value(row.family);
    EXPECT_EQ(slot_count(*state, PoseKind::TARGET), row.target) << family_value(row.family);
  }
}

TEST(StoredSlots, SetFlagsInAscendingOrder) {
  HeadModuleState head(model_of(DeviceFamily::HEAD_MODULE));
  EXPECT_TRUE(stored_slots(head, PoseKind::KEYPOSE).empty());
  LibHeadModuleMk2Status status;
  // The flags cover the first and last of the 16 slots plus one between. Each kind of pose reads
  // its own flag array, so the three answers must not mix.
  status.keypose_valid[0] = 1;
  status.keypose_valid[3] = 1;
  status.keypose_valid[15] = 1;
  status.remote_pos_valid[2] = 1;
  status.target_valid[7] = 1;
  head.general_status.store(status);
  EXPECT_EQ(stored_slots(head, PoseKind::KEYPOSE), (std::vector<std::int64_t>{0, 3, 15}));
  EXPECT_EQ(stored_slots(head, PoseKind::REMOTE_POSITION), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(stored_slots(head, PoseKind::TARGET), (std::vector<std::int64_t>{7}));

  SlideModuleState slide(model_of(DeviceFamily::SLIDE_MODULE));
  LibSlideModuleStatus slide_status;
  // Slides keep their flags in locations_valid, yet they are asked for as keyposes. Slot 11 is the
  // last of the 12.
  slide_status.locations_valid[11] = 1;
  slide.general_status.store(slide_status);
  EXPECT_EQ(stored_slots(slide, PoseKind::KEYPOSE), (std::vector<std::int64_t>{11}));
  EXPECT_TRUE(stored_slots(slide, PoseKind::REMOTE_POSITION).empty());

  DorazOvirState focus(model_of(DeviceFamily::DORAZ_OVIR));
  LibDorazOvirStatus focus_status;
  // Any non-zero flag counts as stored, so the 2 in the last place gives slot 5 just as a 1 would.
  focus_status.keypose_valid = {0, 1, 0, 0, 0, 2};
  focus.general_status.store(focus_status);
  EXPECT_EQ(stored_slots(focus, PoseKind::KEYPOSE), (std::vector<std::int64_t>{1, 5}));

  DollyState dolly(model_of(DeviceFamily::DOLLY));
  LibDollyStatus dolly_status;
  dolly_status.keypose_valid[4] = 1;
  dolly.general_status.store(dolly_status);
  EXPECT_EQ(stored_slots(dolly, PoseKind::KEYPOSE), (std::vector<std::int64_t>{4}));

  TripodState tripod(model_of(DeviceFamily::TRIPOD));
  // Even with a status the answer is empty, since a tripod has no slots.
  tripod.general_status.store(LibTripodStatus{});
  EXPECT_TRUE(stored_slots(tripod, PoseKind::KEYPOSE).empty());
}

TEST(CurrentPose, OnlyAnIdleUnitWithinItsSlots) {
  struct Row {
    LibHeadModuleMk2HeadState state;
    std::int64_t aim;
    std::optional<std::int64_t> pose;
  };
  // The aim must lie in 0 to 15: 16 is one past the last slot, and NO_POSE and -1 must not come
  // out as slot numbers. The last two rows have a valid aim, but the head is not idle, so the aim
  // is not yet where it stands.
  const Row rows[] = {{LibHeadModuleMk2HeadState::IDLE, 15, 15},
                      {LibHeadModuleMk2HeadState::IDLE, 0, 0},
                      {LibHeadModuleMk2HeadState::IDLE, 16, std::nullopt},
                      {LibHeadModuleMk2HeadState::IDLE, NO_POSE, std::nullopt},
                      {LibHeadModuleMk2HeadState::IDLE, -1, std::nullopt},
                      {LibHeadModuleMk2HeadState::TARGET_LOCKED, 3, std::nullopt},
                      {LibHeadModuleMk2HeadState::KEYPOSE_MOVING, 3, std::nullopt}};
  for (const Row& row : rows) {
    HeadModuleState head(model_of(DeviceFamily::HEAD_MODULE));
    EXPECT_EQ(current_pose(with_head_status(head, row.state, row.aim)), row.pose) << row.aim;
  }
  HeadModuleState bare(model_of(DeviceFamily::HEAD_MODULE));
  EXPECT_FALSE(current_pose(bare).has_value());

  SlideModuleState slide(model_of(DeviceFamily::SLIDE_MODULE));
  LibSlideModuleStatus at_end;
  // With 12 slots the valid indices end at 11, so 12 gives no pose although the slide is idle.
  at_end.slider_end_index = 12;
  slide.general_status.store(at_end);
  EXPECT_FALSE(current_pose(slide).has_value());
  at_end.slider_end_index = 11;
  slide.general_status.store(at_end);
  EXPECT_EQ(current_pose(slide), 11);

  JibState jib(model_of(DeviceFamily::JIB));
  LibJibStatus jib_status;
  jib_status.slider_end_index = 2;
  jib.general_status.store(jib_status);
  EXPECT_EQ(current_pose(jib), 2);

  DollyState dolly(model_of(DeviceFamily::DOLLY));
  LibDollyStatus dolly_status;
  dolly_status.keypose_aim_index = 5;
  dolly.general_status.store(dolly_status);
  EXPECT_EQ(current_pose(dolly), 5);
  // The aim index is still 5, so it is the state alone that takes the pose away.
  dolly_status.state = LibDollyDollyState::FREE_MOVING;
  dolly.general_status.store(dolly_status);
  EXPECT_FALSE(current_pose(dolly).has_value());

  DorazOvirState focus(model_of(DeviceFamily::DORAZ_OVIR));
  // The focus motor has six slots but no motion state, so it never counts as idle and gives no
  // pose.
  focus.general_status.store(LibDorazOvirStatus{});
  EXPECT_FALSE(current_pose(focus).has_value());
}

// The clock only moves when the wait sleeps.
struct WaitProbe {
  daderuvid::testing::VirtualClock clock;
  // Built from the clock, so it must be declared after it: members are initialised in the order of
  // declaration. The waits get a raw pointer from it, which stays valid as long as the probe does.
  TimebaseRef time = clock.timebase();
  int refreshes = 0;
  int tests = 0;
};

TEST(WaitForState, HoldingAtOnceNeedsNoRefresh) {
  WaitProbe p;
  HeadModuleState head(model_of(DeviceFamily::HEAD_MODULE));
  // The test runs before the first refresh, so a state that already holds costs no traffic and no
  // sleep.
  EXPECT_TRUE(wait_for_state(
      head, [&] { ++p.refreshes; }, [&](const DeviceState&) { return ++p.tests > 0; }, {.clock = p.time.get()}));
  EXPECT_EQ(p.refreshes, 0);
  EXPECT_TRUE(p.clock.sleeps().empty());
}

TEST(WaitForState, ZeroTimeoutTestsRefreshesTestsAndGivesUpWithoutSleeping) {
  WaitProbe p;
  HeadModuleState head(model_of(DeviceFamily::HEAD_MODULE));
  EXPECT_FALSE(wait_for_state(
      head, [&] { ++p.refreshes; },
      [&](const DeviceState&) {
        ++p.tests;
        return false;
      },
      {.timeout = 0.0, .clock = p.time.get()}));
  // The order is test, refresh, test, give up. Even a timeout of zero gets one refresh and a look
  // at its result.
  EXPECT_EQ(p.tests, 2);
  EXPECT_EQ(p.refreshes, 1);
  EXPECT_TRUE(p.clock.sleeps().empty());
}

TEST(WaitForState, FailingRefreshesRunUntilTheDeadlineAndTheLastSleepIsCut) {
  WaitProbe p;
  HeadModuleState head(model_of(DeviceFamily::HEAD_MODULE));
  // A refresh that throws is treated like one that brought no change: the error is dropped and the
  // wait goes on.
  EXPECT_FALSE(wait_for_state(
      head,
      [&] {
        ++p.refreshes;
        throw std::runtime_error("no reply");
      },
      [&](const DeviceState&) { return false; }, {.timeout = 1.0, .interval = 0.3, .clock = p.time.get()}));
  ASSERT_EQ(p.clock.sleeps().size(), 4u);
  EXPECT_DOUBLE_EQ(p.clock.sleeps()[0], 0.3);
  // Three full intervals lead to 0.9, so the last sleep is cut to the 0.1 that remains. Refreshes
  // happen at 0, 0.3, 0.6, 0.9 and 1.0, which makes five. The comparison has a tolerance because
  // 1.0 minus the sum of the intervals is not exact in binary.
  EXPECT_NEAR(p.clock.sleeps().back(), 0.1, 1e-9);
  EXPECT_EQ(p.refreshes, 5);
}

TEST(WaitForState, TheLiveRecordIsTestedAfterEachRefresh) {
  WaitProbe p;
  HeadModuleState head(model_of(DeviceFamily::HEAD_MODULE));
  const auto idle = [](const DeviceState& s) { return motion_state_of(s) == MotionState::IDLE; };
  with_head_status(head, LibHeadModuleMk2HeadState::KEYPOSE_MOVING);
  EXPECT_TRUE(wait_for_state(
      head,
      [&] {
        // The refresh changes the same record that the wait was given, and the next test must see
        // it, so the wait may not work on a copy made at the start.
        if (++p.refreshes == 3) with_head_status(head, LibHeadModuleMk2HeadState::IDLE);
      },
      idle, {.clock = p.time.get()}));
  EXPECT_EQ(p.refreshes, 3);
  // Sleeps fall between refreshes, not before the first or after the last: three refreshes, two
  // sleeps.
  EXPECT_EQ(p.clock.sleeps().size(), 2u);
}

TEST(WaitForState, AFailingTestEndsTheWait) {
  WaitProbe p;
  HeadModuleState head(model_of(DeviceFamily::HEAD_MODULE));
  // Unlike an error in the refresh, an error in the test reaches the caller at once, with its type
  // unchanged.
  EXPECT_THROW(wait_for_state(
                   head, [] {}, [](const DeviceState&) -> bool { throw std::logic_error("bad test"); },
                   {.clock = p.time.get()}),
               std::logic_error);
}

}  // namespace
}  // namespace daderuvid
