// Readings: the record, its text and JSON forms, and how each field is taken
// from a unit's decoded state, family by family.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "daderuvid/api/status.h"
#include "daderuvid/devices/hand_models.h"
#include "daderuvid/devices/models.h"
#include "daderuvid/failures.h"
#include "daderuvid/session/family.h"
#include "tests/support/case_names.h"

namespace daderuvid {
namespace {

// Builds a new state for the model's family and narrows it to the type the test expects. A wrong
// family gives a null pointer, so S must match the family of the model passed in.
template <class S>
std::shared_ptr<S> state_of(const DaderuvidDeviceModel& model) {
  auto state = std::dynamic_pointer_cast<S>(DeviceState::for_family(DeviceLibraries::of(model)));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. On a
  // mismatch the failure is recorded with the model's name, but the null pointer is still returned
  // to the caller.
  EXPECT_TRUE(state) << model.display_name();
  return state;
}

// A record with nothing but its model set. The default name must stay equal to what a reading of
// RIRE_VEDO_V3 carries, because a fresh head's reading is compared with this record as a whole.
DeviceStatus bare(std::string model = "RireVEDO V3") { return DeviceStatus{.model = std::move(model), .at = {}}; }

// ---------------------------------------------------------------- the record

TEST(DeviceStatusRecord, ABareRecordHoldsOnlyItsAlwaysSetFields) {
  const DeviceStatus s = bare();
  EXPECT_EQ(s.text(), "DeviceStatus(RireVEDO V3)");
  EXPECT_FALSE(s.is_moving());
  EXPECT_FALSE(s.is_known());
  const PlainValue dict = s.to_dict();
  std::vector<std::string> keys;
  // Keys are collected in iteration order and compared as a vector, so moving a field in the
  // dictionary fails the test just as adding or dropping one does.
  for (const auto& [key, value] : dict.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "model", "at", "activity", "pose", "slide_fraction", "battery_percent", "is_calibrated",
                      "has_focus_motor", "layout", "stored_pose_slots", "modules_responding", "move_progress",
                      "position_is_trusted", "has_status_frame", "tilt_deg", "is_level", "orientation_warning",
                      "accel_x_ms2", "accel_y_ms2", "accel_z_ms2", "dolly_x_cm", "dolly_y_cm", "dolly_heading_deg",
                      "tripod_height_percent", "gimbal_connected", "gimbal_locked"}));
  // An unknown pose is still a nested object with its six axes, each null. A reader of the JSON
  // can look up an axis without first checking that the pose exists.
  EXPECT_EQ(plain_json(dict.at("pose")),
            R"({"pan_deg": null, "tilt_deg": null, "slide_cm": null, "focus_cm": null, "jib_pan_deg": null, )"
            R"("jib_tilt_deg": null})");
  // No slots gives an empty list and an untrusted position gives false, while an unset battery
  // gives null. The three kinds of "nothing" must not be merged.
  EXPECT_EQ(plain_json(dict.at("stored_pose_slots")), "[]");
  EXPECT_EQ(dict.at("position_is_trusted"), false);
  EXPECT_TRUE(dict.at("battery_percent").is_null());
}

TEST(DeviceStatusRecord, EnumerationsRenderAsTextInJson) {
  DeviceStatus s = bare();
  s.activity = ActivityState::TRACKING_TARGET;
  // NONE is a real layout value, so it must come out as the text "none" and not as null, which is
  // what an unset layout means.
  s.layout = DdvSetup::NONE;
  s.stored_pose_slots = {0, 3};
  const std::string json = s.to_json();
  EXPECT_NE(json.find(R"("activity": "tracking_target")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("layout": "none")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("stored_pose_slots": [0, 3])"), std::string::npos) << json;
}

// One row of the text table: `set` changes a bare record, and `text` is the whole expected output,
// so a stray extra part fails as well as a missing one.
struct TextCase {
  const char* label;
  std::function<void(DeviceStatus&)> set;
  const char* text;
};

class DeviceStatusText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DeviceStatusText, ShowsWhatIsSetInItsOrder) {
  DeviceStatus s = bare();
  GetParam().set(s);
  EXPECT_EQ(s.text(), GetParam().text) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DeviceStatusText,
    ::testing::Values(
        TextCase{"the documented example",
                 [](DeviceStatus& s) {
                   s.activity = ActivityState::IDLE;
                   s.layout = DdvSetup::PAN_TILT;
                   // Two axes are set and the other four are left out of the text. 12.345 is
                   // stored slightly above its decimal value, so it shows as 12.35.
                   s.pose = RigPose{.pan_deg = 12.345, .tilt_deg = -3.0};
                   s.battery_percent = 87.5;
                   s.stored_pose_slots = {0, 2};
                 },
                 "DeviceStatus(RireVEDO V3, IDLE, PAN_TILT, PAN 12.35, TILT -3.00, battery 88%, pose 0/2)"},
        TextCase{"zeros are shown",
                 [](DeviceStatus& s) {
                   // Presence decides what is printed, not whether the value is non-zero. A test
                   // such as `if (*pan_deg)` in the text code would lose this axis, and the same
                   // goes for an empty battery at 0%.
                   s.pose = RigPose{.pan_deg = 0.0};
                   s.battery_percent = 0.0;
                 },
                 "DeviceStatus(RireVEDO V3, PAN 0.00, battery 0%)"},
        TextCase{"an exact half goes away from zero", [](DeviceStatus& s) { s.pose = RigPose{.pan_deg = 0.125}; },
                 "DeviceStatus(RireVEDO V3, PAN 0.13)"},
        TextCase{"the stored binary value decides", [](DeviceStatus& s) { s.pose = RigPose{.pan_deg = 2.675}; },
                 "DeviceStatus(RireVEDO V3, PAN 2.67)"},
        TextCase{"a negative zero keeps its sign",
                 [](DeviceStatus& s) { s.pose = RigPose{.slide_cm = -0.001, .jib_pan_deg = 4.0}; },
                 "DeviceStatus(RireVEDO V3, SLIDE -0.00, JIB_PAN 4.00)"},
        TextCase{"battery halves away from zero", [](DeviceStatus& s) { s.battery_percent = 62.5; },
                 "DeviceStatus(RireVEDO V3, battery 63%)"},
        TextCase{"battery below the half", [](DeviceStatus& s) { s.battery_percent = 62.4; },
                 "DeviceStatus(RireVEDO V3, battery 62%)"},
        TextCase{"a non-finite battery does not fail",
                 [](DeviceStatus& s) { s.battery_percent = std::numeric_limits<double>::quiet_NaN(); },
                 "DeviceStatus(RireVEDO V3, battery NaN%)"},
        TextCase{"NONE is a layout", [](DeviceStatus& s) { s.layout = DdvSetup::NONE; },
                 "DeviceStatus(RireVEDO V3, NONE)"},
        TextCase{"one slot", [](DeviceStatus& s) { s.stored_pose_slots = {0}; }, "DeviceStatus(RireVEDO V3, pose 0)"},
        TextCase{"several slots", [](DeviceStatus& s) { s.stored_pose_slots = {0, 2, 5}; },
                 "DeviceStatus(RireVEDO V3, pose 0/2/5)"},
        TextCase{"the activity by name", [](DeviceStatus& s) { s.activity = ActivityState::TRACKING_TARGET; },
                 "DeviceStatus(RireVEDO V3, TRACKING_TARGET)"}),
    testsupport::named_by([](const auto& c) { return c.label; }));

// An unset activity also counts as not moving, as the bare record shows. Here the set values are
// tried: IDLE gives false and the three others give true.
TEST(DeviceStatusRecord, EveryActivityButIdleIsMoving) {
  DeviceStatus s = bare();
  s.activity = ActivityState::IDLE;
  EXPECT_FALSE(s.is_moving());
  for (ActivityState a : {ActivityState::MOVING, ActivityState::TRANSITIONING, ActivityState::TRACKING_TARGET}) {
    s.activity = a;
    EXPECT_TRUE(s.is_moving()) << activity_name(a);
  }
  DeviceStatus known = bare();
  // The status flag alone makes a reading known. No activity, battery or pose is set here.
  known.has_status_frame = true;
  EXPECT_TRUE(known.is_known());
}

TEST(DeviceStatusRecord, EqualFieldsAreEqualAndACopyIsIndependent) {
  const DeviceStatus a = bare();
  DeviceStatus b = a;
  EXPECT_EQ(a, b);
  // with_axis returns the changed pose, so the result has to be assigned back. The check on `a`
  // afterwards shows that the copy shares no pose with its source.
  b.pose = b.pose.with_axis(RigAxis::PAN, 1.0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.pose, RigPose::UNKNOWN);
}

// ---------------------------------------------------------------- building from a state

TEST(DeviceStatusBuild, AFreshHeadStateGivesAnEmptyReading) {
  auto head = state_of<HeadModuleState>(RIRE_VEDO_V3());
  DeviceStatus s = DeviceStatus::from_state(*head);
  // Before any status arrives the fields stay empty instead of taking the defaults of a status
  // record, which would look like real readings. The comparison covers the whole record, `at`
  // included.
  EXPECT_EQ(s, bare());
  // The caller can say that it is driving the unit. That alone gives MOVING, even though no status
  // has been received.
  EXPECT_EQ(DeviceStatus::from_state(*head, {.driving = true}).text(), "DeviceStatus(RireVEDO V3, MOVING)");
  // The accelerometer sample is read whether or not a status has arrived.
  head->acceleration_ms2.store(Triple{0.1, -0.2, 9.8});
  s = DeviceStatus::from_state(*head);
  EXPECT_EQ(s.accel_x_ms2, 0.1);
  EXPECT_EQ(s.accel_z_ms2, 9.8);
  // A sample from the accelerometer is not a status, so storing one must not make the reading
  // count as known.
  EXPECT_FALSE(s.has_status_frame);
}

TEST(DeviceStatusBuild, AHeadStatusFillsTheHeadsFields) {
  auto head = state_of<HeadModuleState>(RIRE_VEDO_V3());
  // The arrival time is handed on unchanged as `at`. The half second is exact in a double, so
  // plain equality is enough below.
  head->received_at.store(1700000000.5);
  LibHeadModuleMk2Status status;
  status.battery_level = 73;
  status.head_calibrated = 1;
  // The two focus flags differ on purpose: one of them being set is enough for has_focus_motor to
  // be true. With both left at their defaults the answer is false, as a row of the HeadRules table
  // checks.
  status.have_focus_module = 0;
  status.have_doraz_ovir_pro = 1;
  status.configuration = DdvSetup::PAN_TILT_AND_SLIDE;
  status.remote_devices_connection_ok = 1;
  status.keypose_move_ratio = 0.37;
  // The valid flags are indexed by slot, and the reading lists the indexes of those that are set:
  // flags at 0 and 3 give {0, 3}.
  status.keypose_valid[0] = 1;
  status.keypose_valid[3] = 1;
  status.incline_mode = LibHeadModuleMk2InclineMode::FLAT;
  status.incline_tilt_deg = -3.25;
  status.incline_warning = 2;
  head->general_status.store(status);
  const DeviceStatus s = DeviceStatus::from_state(*head);
  EXPECT_EQ(s.at, 1700000000.5);
  // The test never sets a motion state, so this is what a status with its default state gives:
  // IDLE, not an empty activity.
  EXPECT_EQ(s.activity, ActivityState::IDLE);
  EXPECT_EQ(s.battery_percent, 73.0);
  EXPECT_EQ(s.is_calibrated, true);
  EXPECT_EQ(s.has_focus_motor, true);
  EXPECT_EQ(s.layout, DdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_EQ(s.stored_pose_slots, (std::vector<std::int64_t>{0, 3}));
  EXPECT_EQ(s.modules_responding, true);
  EXPECT_EQ(s.move_progress, 0.37);
  EXPECT_TRUE(s.has_status_frame);
  EXPECT_EQ(s.tilt_deg, -3.25);
  EXPECT_EQ(s.is_level, true);
  EXPECT_EQ(s.orientation_warning, false);  // 2 is not 1
  EXPECT_EQ(s.gimbal_connected, std::nullopt);

  // The caller's layout wins, NONE included; point mode lists no slots.
  status.ui_state = LibHeadModuleMk2UiState::TARGET_MODE;
  // The changed status is stored again before the next reading, because from_state works from what
  // the head's state holds and not from this local variable.
  head->general_status.store(status);
  const DeviceStatus in_point = DeviceStatus::from_state(*head, {.layout = DdvSetup::NONE});
  EXPECT_EQ(in_point.layout, DdvSetup::NONE);
  EXPECT_TRUE(in_point.stored_pose_slots.empty());
  // The vision variant of point mode does not hide the slots: the same two flags are still set, so
  // two slots come back. A check for "any target mode" would break this.
  status.ui_state = LibHeadModuleMk2UiState::TARGET_MODE_VISION;
  head->general_status.store(status);
  EXPECT_EQ(DeviceStatus::from_state(*head).stored_pose_slots.size(), 2u);
}

// One rule of the head family: `set` edits a default status and `check` looks at the reading made
// from it. Fields a row does not set keep their defaults, so a changed default can alter a row's
// result.
struct HeadRuleCase {
  const char* label;
  std::function<void(LibHeadModuleMk2Status&)> set;
  std::function<void(const DeviceStatus&)> check;
};

class HeadRules : public ::testing::TestWithParam<HeadRuleCase> {};

TEST_P(HeadRules, FollowTheStatusFields) {
  auto head = state_of<HeadModuleState>(RIRE_VEDO_V3());
  LibHeadModuleMk2Status status;
  GetParam().set(status);
  head->general_status.store(status);
  GetParam().check(DeviceStatus::from_state(*head));
}

// Several rows separate "no" from "does not apply". A layout of several modules that do not answer
// gives false, while a one-module layout, or one that is no module layout, gives an empty value.
INSTANTIATE_TEST_SUITE_P(
    Fields, HeadRules,
    ::testing::Values(
        HeadRuleCase{"modules of a one-module layout",
                     [](auto& s) {
                       s.configuration = DdvSetup::PAN_TILT;
                       // The connection flag is set, yet the result stays empty: PAN_TILT has no
                       // further module that could answer, so the flag is not consulted for it.
                       s.remote_devices_connection_ok = 1;
                     },
                     [](const DeviceStatus& r) { EXPECT_EQ(r.modules_responding, std::nullopt); }},
        HeadRuleCase{"modules: FOLLOW_FOCUS_ONLY is no module layout",
                     [](auto& s) { s.configuration = DdvSetup::FOLLOW_FOCUS_ONLY; },
                     [](const DeviceStatus& r) { EXPECT_EQ(r.modules_responding, std::nullopt); }},
        HeadRuleCase{"modules not answering", [](auto& s) { s.configuration = DdvSetup::PAN_TILT_AND_SLIDE; },
                     [](const DeviceStatus& r) { EXPECT_EQ(r.modules_responding, false); }},
        HeadRuleCase{"modules of a three-module layout",
                     [](auto& s) {
                       s.configuration = DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ;
                       s.remote_devices_connection_ok = 1;
                     },
                     [](const DeviceStatus& r) { EXPECT_EQ(r.modules_responding, true); }},
        HeadRuleCase{"no incline mode, no tilt",
                     [](auto& s) {
                       // The mode decides whether the angle means anything. 12.5 would be within
                       // the level limit, but with INVALID both the tilt and is_level stay empty.
                       s.incline_mode = LibHeadModuleMk2InclineMode::INVALID;
                       s.incline_tilt_deg = 12.5;
                     },
                     [](const DeviceStatus& r) {
                       EXPECT_EQ(r.tilt_deg, std::nullopt);
                       EXPECT_EQ(r.is_level, std::nullopt);
                     }},
        HeadRuleCase{"danger tilt is not level",
                     [](auto& s) {
                       // DANGER still carries a usable angle, so 40.0 is reported as the tilt
                       // while is_level becomes false. Only the INVALID row hides the number.
                       s.incline_mode = LibHeadModuleMk2InclineMode::DANGER;
                       s.incline_tilt_deg = 40.0;
                     },
                     [](const DeviceStatus& r) {
                       EXPECT_EQ(r.tilt_deg, 40.0);
                       EXPECT_EQ(r.is_level, false);
                     }},
        HeadRuleCase{"the limit itself is level",
                     [](auto& s) {
                       // The limit is 15 degrees, inclusive, and applies to the size of the angle:
                       // -15.0 is level, while 15.01 in the next row is not. The negative value
                       // also guards against a comparison that forgets the sign.
                       s.incline_mode = LibHeadModuleMk2InclineMode::SAFE;
                       s.incline_tilt_deg = -15.0;
                     },
                     [](const DeviceStatus& r) { EXPECT_EQ(r.is_level, true); }},
        HeadRuleCase{"just past the limit",
                     [](auto& s) {
                       s.incline_mode = LibHeadModuleMk2InclineMode::SAFE;
                       s.incline_tilt_deg = 15.01;
                     },
                     [](const DeviceStatus& r) { EXPECT_EQ(r.is_level, false); }},
        HeadRuleCase{"incline warning", [](auto& s) { s.incline_warning = 1; },
                     [](const DeviceStatus& r) { EXPECT_EQ(r.orientation_warning, true); }},
        HeadRuleCase{"no focus motor is no, not empty", [](auto&) {},
                     [](const DeviceStatus& r) { EXPECT_EQ(r.has_focus_motor, false); }},
        HeadRuleCase{"turning towards a point", [](auto& s) { s.state = LibHeadModuleMk2HeadState::TARGET_TRANSITION; },
                     [](const DeviceStatus& r) { EXPECT_EQ(r.activity, ActivityState::TRANSITIONING); }},
        HeadRuleCase{"locked on a point", [](auto& s) { s.state = LibHeadModuleMk2HeadState::TARGET_LOCKED; },
                     [](const DeviceStatus& r) { EXPECT_EQ(r.activity, ActivityState::TRACKING_TARGET); }},
        HeadRuleCase{"a planned move", [](auto& s) { s.state = LibHeadModuleMk2HeadState::KEYPOSE_MOVING; },
                     [](const DeviceStatus& r) { EXPECT_EQ(r.activity, ActivityState::MOVING); }}),
    testsupport::named_by([](const auto& c) { return c.label; }));

TEST(DeviceStatusBuild, TheGimbalFlagsBelongToTheGimbalHeadOnly) {
  // Both models use the same state type and get the same two flags stored, so the model alone
  // decides whether they reach the reading. For the other head they stay empty, not false.
  for (const DaderuvidDeviceModel* model : {&GIMBAL_MODULE_V1(), &RIRE_VEDO_V3()}) {
    auto head = state_of<HeadModuleState>(*model);
    head->gimbal_connected.store(true);
    head->gimbal_locked.store(false);
    const DeviceStatus s = DeviceStatus::from_state(*head);
    if (is_gimbal_module(*model)) {
      EXPECT_EQ(s.gimbal_connected, true);
      EXPECT_EQ(s.gimbal_locked, false);
    } else {
      EXPECT_EQ(s.gimbal_connected, std::nullopt);
      EXPECT_EQ(s.gimbal_locked, std::nullopt);
    }
  }
}

TEST(DeviceStatusBuild, ASlideModuleReportsItsOwnFieldsAndNoProgress) {
  auto slide = state_of<SlideModuleState>(SLIDE_MODULE_V3());
  LibSlideModuleStatus status;
  status.battery_level = 55;
  status.is_calibrated = 0;
  // Set on purpose to show that it is not passed on: a slide module's move_progress stays empty,
  // whereas a focus motor's field of the same name is reported.
  status.move_percentage = 0.5;
  status.configuration = DdvSetup::SLIDE_ONLY;
  status.incline_mode = LibSlideModuleInclineMode::SAFE;
  status.incline_tilt_deg = 7.5;
  status.incline_warning = 1;
  slide->general_status.store(status);
  const DeviceStatus s = DeviceStatus::from_state(*slide);
  EXPECT_EQ(s.battery_percent, 55.0);
  EXPECT_EQ(s.is_calibrated, false);
  EXPECT_EQ(s.move_progress, std::nullopt);
  EXPECT_EQ(s.layout, DdvSetup::SLIDE_ONLY);
  EXPECT_EQ(s.tilt_deg, 7.5);
  EXPECT_EQ(s.orientation_warning, true);
  EXPECT_EQ(s.modules_responding, std::nullopt);
  EXPECT_EQ(s.has_focus_motor, std::nullopt);
}

TEST(DeviceStatusBuild, AJibHasNoIncline) {
  auto jib = state_of<JibState>(VEV_ADA_V3());
  LibJibStatus status;
  status.is_calibrated = 1;
  status.configuration = DdvSetup::JIB_DARUVUZ_ONLY;
  // With a status stored, empty tilt and warning fields mean that the jib family does not supply
  // them, not that nothing has arrived yet.
  jib->general_status.store(status);
  const DeviceStatus s = DeviceStatus::from_state(*jib);
  EXPECT_EQ(s.is_calibrated, true);
  EXPECT_EQ(s.layout, DdvSetup::JIB_DARUVUZ_ONLY);
  EXPECT_EQ(s.tilt_deg, std::nullopt);
  EXPECT_EQ(s.orientation_warning, std::nullopt);
}

TEST(DeviceStatusBuild, ADollyReportsItsLayoutAndFloorPlaceButNoPose) {
  auto dolly = state_of<DollyState>(DUZAZ_IZ());
  // Read before a floor place is stored: the position is empty rather than 0, which would be a
  // valid place on the floor.
  EXPECT_EQ(DeviceStatus::from_state(*dolly).dolly_x_cm, std::nullopt);
  LibDollyStatus status;
  status.ddv_setup = DdvSetup::DOLLY_ONLY;
  dolly->general_status.store(status);
  // The triple holds x, y and heading, with the heading in radians. The reading gives degrees, so
  // pi/2 becomes 90, compared with a small tolerance because the conversion can round.
  dolly->floor_place.store(Triple{120.5, -30.0, std::numbers::pi / 2});
  const DeviceStatus s = DeviceStatus::from_state(*dolly);
  EXPECT_EQ(s.layout, DdvSetup::DOLLY_ONLY);
  EXPECT_EQ(s.dolly_x_cm, 120.5);
  EXPECT_EQ(s.dolly_y_cm, -30.0);
  EXPECT_DOUBLE_EQ(*s.dolly_heading_deg, 90.0);
  // The floor place has its own fields and must not leak into the pose, nor make the position
  // count as trusted.
  EXPECT_EQ(s.pose, RigPose::UNKNOWN);
  EXPECT_FALSE(s.position_is_trusted);
  EXPECT_EQ(s.is_calibrated, std::nullopt);
}

TEST(DeviceStatusBuild, AFocusMotorIsItsOwnFocusMotorAndReportsProgress) {
  auto focus = state_of<DorazOvirState>(DORAZ_OVIR_PRO());
  DeviceStatus s = DeviceStatus::from_state(*focus);
  // True before any status has arrived, so the answer comes from the family itself. For a head the
  // same field depends on its status.
  EXPECT_EQ(s.has_focus_motor, true);
  EXPECT_FALSE(s.has_status_frame);
  EXPECT_EQ(s.activity, std::nullopt);
  LibDorazOvirStatus status;
  status.move_percentage = 0.42;
  status.battery_level = 90.0;
  focus->general_status.store(status);
  s = DeviceStatus::from_state(*focus);
  EXPECT_EQ(s.move_progress, 0.42);
  EXPECT_EQ(s.battery_percent, 90.0);
  EXPECT_EQ(s.layout, std::nullopt);
  EXPECT_EQ(s.activity, std::nullopt);  // a focus motor has no motion state
}

TEST(DeviceStatusBuild, ATripodHasAColumnHeightAndNoBattery) {
  auto tripod = state_of<TripodState>(DORIRO_Z());
  // The height is a percentage from 0 to 100 and both ends are valid. 101 and 255 fall outside and
  // give an empty value; they are not clamped to 100.
  for (const auto& [byte, height] : std::vector<std::pair<std::int64_t, std::optional<double>>>{
           {0, 0.0}, {100, 100.0}, {101, std::nullopt}, {255, std::nullopt}}) {
    LibTripodStatus status;
    // A battery level is stored in each round so that the empty battery_percent below proves the
    // tripod's value is left out, not merely unset.
    status.battery_level = 50;
    status.tripod_height_perc = byte;
    tripod->general_status.store(status);
    const DeviceStatus s = DeviceStatus::from_state(*tripod);
    EXPECT_EQ(s.tripod_height_percent, height) << byte;
    EXPECT_EQ(s.battery_percent, std::nullopt);
    EXPECT_EQ(s.activity, ActivityState::IDLE);
  }
}

TEST(DeviceStatusRules, TheModuleLayoutsAreTheEighteenByName) {
  // The count catches a layout added to or dropped from the set unnoticed. Single-module layouts
  // such as JIB_DARUVUZ_ONLY belong to it, so membership alone does not mean that
  // modules_responding has a value.
  EXPECT_EQ(detail::module_layouts().size(), 18u);
  EXPECT_TRUE(detail::is_module_layout(DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ));
  EXPECT_TRUE(detail::is_module_layout(DdvSetup::JIB_DARUVUZ_ONLY));
  EXPECT_FALSE(detail::is_module_layout(DdvSetup::FOLLOW_FOCUS_ONLY));
  EXPECT_FALSE(detail::is_module_layout(DdvSetup::GROUP_MEMBER));
}

TEST(DeviceStatusRules, NarrowingToTheWrongRecordTypeFails) {
  auto slide = state_of<SlideModuleState>(SLIDE_MODULE_V3());
  try {
    (void)detail::as<HeadModuleState>(*slide);
    // Reached when the narrowing returns instead of throwing. Without this line the test would
    // pass with no error raised at all.
    ADD_FAILURE() << "no error";
  } catch (const StateError& e) {
    // The message names the wanted type, the family and the type actually found, and the
    // comparison is exact, so changing its wording means changing this test.
    EXPECT_STREQ(e.what(), "expected HeadModuleState for DeviceFamily.SLIDE_MODULE, got SlideModuleState");
  }
}

}  // namespace
}  // namespace daderuvid
