#pragma once
// A reading of one connected unit: an immutable snapshot built from the unit's
// latest decoded state, without radio traffic. Every field the unit does not
// report (or has not reported yet) is empty, never zero or false; only model,
// pose (all axes empty), stored_pose_slots (empty) and the two flags
// position_is_trusted and has_status_frame (false) always hold a value.
//
//   DeviceStatus s = DeviceStatus::from_state(session.state(), {.layout = layout, .driving = false});
//   s.text();     // DeviceStatus(RireVEDO V3, IDLE, PAN_TILT, PAN 12.35, TILT -3.00, battery 88%, pose 0/2)
//   s.to_json();  // {"model": "RireVEDO V3", "at": 1712.5, "activity": "idle", ...}
//
// The family rules that pick each field out of a family's status records live
// in detail:: so that they can be tested one by one; only from_state calls them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "daderuvid/api/record_json.h"
#include "daderuvid/motion/rig_pose.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/session/state.h"

namespace daderuvid {

// What a unit is doing, in declaration order.
enum class ActivityState : std::uint8_t { IDLE, MOVING, TRANSITIONING, TRACKING_TARGET };

// "IDLE", "MOVING", "TRANSITIONING", "TRACKING_TARGET".
std::string_view activity_name(ActivityState state);
// "idle", "moving", "transitioning", "tracking_target": the JSON text.
std::string_view activity_value(ActivityState state);
// Every member but IDLE counts as moving (a head locked on a target too).
constexpr bool is_moving(ActivityState state) noexcept { return state != ActivityState::IDLE; }

template <>
struct EnumJson<ActivityState> {
  static std::string text(ActivityState state) { return std::string(activity_value(state)); }
};

// How from_state is called: the layout the caller already holds for the unit
// (when given it wins over what the state reports, NONE included) and whether
// manual drive is active (then the activity is MOVING whatever the unit says).
struct StatusBuild {
  std::optional<DdvSetup> layout = std::nullopt;
  bool driving = false;
};

// The 26 fields in declaration order. model and at are always given by the
// builder; every other field has the default of an unreported value.
struct DeviceStatus {
  std::string model;                 // display name of the unit's model
  std::optional<double> at;          // wall-clock seconds of the latest applied frame
  std::optional<ActivityState> activity = std::nullopt;
  RigPose pose = RigPose::UNKNOWN;   // degrees, cm for slide and focus
  std::optional<double> slide_fraction = std::nullopt;
  std::optional<double> battery_percent = std::nullopt;
  std::optional<bool> is_calibrated = std::nullopt;
  std::optional<bool> has_focus_motor = std::nullopt;
  std::optional<DdvSetup> layout = std::nullopt;
  std::vector<std::int64_t> stored_pose_slots = {};  // ascending, counted from 0
  std::optional<bool> modules_responding = std::nullopt;
  std::optional<double> move_progress = std::nullopt;  // a fraction: 1.0 is done
  bool position_is_trusted = false;
  bool has_status_frame = false;
  std::optional<double> tilt_deg = std::nullopt;
  std::optional<bool> is_level = std::nullopt;        // |tilt_deg| <= LEVEL_LIMIT_DEG
  std::optional<bool> orientation_warning = std::nullopt;
  std::optional<double> accel_x_ms2 = std::nullopt;
  std::optional<double> accel_y_ms2 = std::nullopt;
  std::optional<double> accel_z_ms2 = std::nullopt;
  std::optional<double> dolly_x_cm = std::nullopt;
  std::optional<double> dolly_y_cm = std::nullopt;
  std::optional<double> dolly_heading_deg = std::nullopt;
  std::optional<double> tripod_height_percent = std::nullopt;
  std::optional<bool> gimbal_connected = std::nullopt;  // the gimbal head model only
  std::optional<bool> gimbal_locked = std::nullopt;     // the gimbal head model only

  // The largest tilt, either way, that still counts as level.
  static constexpr double LEVEL_LIMIT_DEG = 15.0;

  // A new reading of the state as it is now; reads memory only. StateError when
  // a state's record type disagrees with its family (never for the session's own
  // records).
  static DeviceStatus from_state(const DeviceState& state, const StatusBuild& build = {});

  // False while activity is empty.
  bool is_moving() const noexcept { return activity && daderuvid::is_moving(*activity); }
  // Whether a complete reading has arrived: has_status_frame.
  bool is_known() const noexcept { return has_status_frame; }

  // "DeviceStatus(<model>[, <ACTIVITY>][, <LAYOUT>][, <AXIS> <value to 2 places>]...
  // [, battery <n>%][, pose 0/2/5])". A non-finite battery shows as NaN,
  // Infinity or -Infinity instead of failing.
  std::string text() const;

  static constexpr auto json_fields() {
    return std::tuple{json_field("model", &DeviceStatus::model),
                      json_field("at", &DeviceStatus::at),
                      json_field("activity", &DeviceStatus::activity),
                      json_field("pose", &DeviceStatus::pose),
                      json_field("slide_fraction", &DeviceStatus::slide_fraction),
                      json_field("battery_percent", &DeviceStatus::battery_percent),
                      json_field("is_calibrated", &DeviceStatus::is_calibrated),
                      json_field("has_focus_motor", &DeviceStatus::has_focus_motor),
                      json_field("layout", &DeviceStatus::layout),
                      json_field("stored_pose_slots", &DeviceStatus::stored_pose_slots),
                      json_field("modules_responding", &DeviceStatus::modules_responding),
                      json_field("move_progress", &DeviceStatus::move_progress),
                      json_field("position_is_trusted", &DeviceStatus::position_is_trusted),
                      json_field("has_status_frame", &DeviceStatus::has_status_frame),
                      json_field("tilt_deg", &DeviceStatus::tilt_deg),
                      json_field("is_level", &DeviceStatus::is_level),
                      json_field("orientation_warning", &DeviceStatus::orientation_warning),
                      json_field("accel_x_ms2", &DeviceStatus::accel_x_ms2),
                      json_field("accel_y_ms2", &DeviceStatus::accel_y_ms2),
                      json_field("accel_z_ms2", &DeviceStatus::accel_z_ms2),
                      json_field("dolly_x_cm", &DeviceStatus::dolly_x_cm),
                      json_field("dolly_y_cm", &DeviceStatus::dolly_y_cm),
                      json_field("dolly_heading_deg", &DeviceStatus::dolly_heading_deg),
                      json_field("tripod_height_percent", &DeviceStatus::tripod_height_percent),
                      json_field("gimbal_connected", &DeviceStatus::gimbal_connected),
                      json_field("gimbal_locked", &DeviceStatus::gimbal_locked)};
  }

  DADERUVID_JSONABLE(DeviceStatus)

  friend bool operator==(const DeviceStatus&, const DeviceStatus&) = default;
};

namespace detail {

// The layouts in which a head works with other modules: every DdvSetup whose
// name contains SLIDE, DOLLY or JIB (18 members).
const std::vector<DdvSetup>& module_layouts();
bool is_module_layout(DdvSetup setup);

// The family rules; each reads the state's latest general status once.
std::optional<ActivityState> activity_of(const DeviceState& state);
bool in_point_mode(const DeviceState& state);
bool status_frame_seen(const DeviceState& state);
std::optional<double> battery_of(const DeviceState& state);
std::optional<bool> calibrated_of(const DeviceState& state);
std::optional<bool> focus_motor_of(const DeviceState& state);
std::optional<double> tripod_height_of(const DeviceState& state);
std::optional<DdvSetup> layout_of(const DeviceState& state);
std::optional<bool> modules_responding_of(const DeviceState& state);
std::optional<double> progress_of(const DeviceState& state);
std::optional<Triple> acceleration_of(const DeviceState& state);
std::optional<double> tilt_of(const DeviceState& state);
std::optional<bool> orientation_warning_of(const DeviceState& state);

// The state as the wanted record type; StateError "expected <Wanted> for
// DeviceFamily.<FAMILY>, got <Actual>" otherwise.
template <class Wanted>
const Wanted& as(const DeviceState& state);

}  // namespace detail

}  // namespace daderuvid
