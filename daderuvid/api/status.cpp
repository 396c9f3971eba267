#include "daderuvid/api/status.h"

#include <array>
#include <cmath>
#include <numbers>
#include <typeinfo>

#include "daderuvid/devices/hand_models.h"
#include "daderuvid/failures.h"
#include "daderuvid/motion/pose_from_state.h"
#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/protocol/dartint.h"
#include "daderuvid/session/queries.h"

namespace daderuvid {

namespace {

constexpr std::array<std::string_view, 4> ACTIVITY_NAMES{"IDLE", "MOVING", "TRANSITIONING", "TRACKING_TARGET"};
constexpr std::array<std::string_view, 4> ACTIVITY_VALUES{"idle", "moving", "transitioning", "tracking_target"};

template <class T>
constexpr std::string_view record_name() {
  if constexpr (std::is_same_v<T, HeadModuleState>) return "HeadModuleState";
  if constexpr (std::is_same_v<T, SlideModuleState>) return "SlideModuleState";
  if constexpr (std::is_same_v<T, JibState>) return "JibState";
  if constexpr (std::is_same_v<T, DollyState>) return "DollyState";
  if constexpr (std::is_same_v<T, DorazOvirState>) return "DorazOvirState";
  if constexpr (std::is_same_v<T, TripodState>) return "TripodState";
}

// Calls fn with the state's latest general status (null before the first one),
// whatever the family's record type.
template <class Fn>
auto with_status(const DeviceState& state, Fn&& fn) {
  if (auto* s = dynamic_cast<const HeadModuleState*>(&state)) return fn(s->general_status.load().get());
  if (auto* s = dynamic_cast<const SlideModuleState*>(&state)) return fn(s->general_status.load().get());
  if (auto* s = dynamic_cast<const JibState*>(&state)) return fn(s->general_status.load().get());
  if (auto* s = dynamic_cast<const DollyState*>(&state)) return fn(s->general_status.load().get());
  if (auto* s = dynamic_cast<const DorazOvirState*>(&state)) return fn(s->general_status.load().get());
  return fn(dynamic_cast<const TripodState&>(state).general_status.load().get());
}

bool equals_one(std::int64_t value) { return value == 1; }

template <class Record>
constexpr bool has_incline = requires(const Record& r) {
  r.incline_mode;
  r.incline_tilt_deg;
};
template <class Record>
constexpr bool has_incline_warning = requires(const Record& r) { r.incline_warning; };

}  // namespace

std::string_view activity_name(ActivityState state) { return ACTIVITY_NAMES.at(static_cast<std::size_t>(state)); }
std::string_view activity_value(ActivityState state) { return ACTIVITY_VALUES.at(static_cast<std::size_t>(state)); }

namespace detail {

template <class Wanted>
const Wanted& as(const DeviceState& state) {
  if (auto* wanted = dynamic_cast<const Wanted*>(&state)) return *wanted;
  throw StateError("expected " + std::string(record_name<Wanted>()) + " for DeviceFamily." +
                   std::string(family_name(state.family())) + ", got " + std::string(state.type_name()));
}

template const HeadModuleState& as<HeadModuleState>(const DeviceState&);
template const SlideModuleState& as<SlideModuleState>(const DeviceState&);
template const JibState& as<JibState>(const DeviceState&);
template const DollyState& as<DollyState>(const DeviceState&);
template const DorazOvirState& as<DorazOvirState>(const DeviceState&);
template const TripodState& as<TripodState>(const DeviceState&);

const std::vector<DdvSetup>& module_layouts() {
  static const std::vector<DdvSetup> layouts = [] {
    std::vector<DdvSetup> out;
    for (DdvSetup setup : DdvSetup::members()) {
      const std::string_view name = setup.name();
      if (name.find("SLIDE") != std::string_view::npos || name.find("SLIDER") != std::string_view::npos ||
          name.find("DOLLY") != std::string_view::npos || name.find("JIB") != std::string_view::npos) {
        out.push_back(setup);
      }
    }
    return out;
  }();
  return layouts;
}

bool is_module_layout(DdvSetup setup) {
  for (DdvSetup member : module_layouts()) {
    if (member == setup) return true;
  }
  return false;
}

std::optional<ActivityState> activity_of(const DeviceState& state) {
  const std::optional<MotionState> motion = motion_state_of(state);
  if (!motion) return std::nullopt;
  switch (*motion) {
    case MotionState::IDLE: return ActivityState::IDLE;
    case MotionState::MOVING: return ActivityState::MOVING;
    case MotionState::TRANSITIONING: return ActivityState::TRANSITIONING;
    case MotionState::TARGET_LOCKED: return ActivityState::TRACKING_TARGET;
  }
  return std::nullopt;
}

bool in_point_mode(const DeviceState& state) {
  const auto* head = dynamic_cast<const HeadModuleState*>(&state);
  if (!head) return false;
  const auto status = head->general_status.load();
  return status && status->ui_state == LibHeadModuleMk2UiState::TARGET_MODE;
}

bool status_frame_seen(const DeviceState& state) {
  return with_status(state, [](const auto* status) { return status != nullptr; });
}

std::optional<double> battery_of(const DeviceState& state) {
  if (state.family() == DeviceFamily::TRIPOD) return std::nullopt;
  return with_status(state, [](const auto* status) -> std::optional<double> {
    if (!status) return std::nullopt;
    return static_cast<double>(status->battery_level);
  });
}

std::optional<bool> calibrated_of(const DeviceState& state) {
  switch (state.family()) {
    case DeviceFamily::HEAD_MODULE: {
      const auto status = as<HeadModuleState>(state).general_status.load();
      if (!status) return std::nullopt;
      return equals_one(status->head_calibrated);
    }
    case DeviceFamily::SLIDE_MODULE: {
      const auto status = as<SlideModuleState>(state).general_status.load();
      if (!status) return std::nullopt;
      return equals_one(status->is_calibrated);
    }
    case DeviceFamily::JIB: {
      const auto status = as<JibState>(state).general_status.load();
      if (!status) return std::nullopt;
      return equals_one(status->is_calibrated);
    }
    default:
      return std::nullopt;
  }
}

std::optional<bool> focus_motor_of(const DeviceState& state) {
  if (state.family() == DeviceFamily::DORAZ_OVIR) return true;
  if (state.family() != DeviceFamily::HEAD_MODULE) return std::nullopt;
  const auto status = as<HeadModuleState>(state).general_status.load();
  if (!status) return std::nullopt;
  return equals_one(status->have_focus_module) || equals_one(status->have_doraz_ovir_pro);
}

std::optional<double> tripod_height_of(const DeviceState& state) {
  if (state.family() != DeviceFamily::TRIPOD) return std::nullopt;
  const auto status = as<TripodState>(state).general_status.load();
  if (!status) return std::nullopt;
  const std::int64_t h = status->tripod_height_perc;
  if (h < 0 || h > 100) return std::nullopt;
  return static_cast<double>(h);
}

std::optional<DdvSetup> layout_of(const DeviceState& state) {
  switch (state.family()) {
    case DeviceFamily::HEAD_MODULE: {
      const auto status = as<HeadModuleState>(state).general_status.load();
      if (!status) return std::nullopt;
      return status->configuration;
    }
    case DeviceFamily::SLIDE_MODULE: {
      const auto status = as<SlideModuleState>(state).general_status.load();
      if (!status) return std::nullopt;
      return status->configuration;
    }
    case DeviceFamily::JIB: {
      const auto status = as<JibState>(state).general_status.load();
      if (!status) return std::nullopt;
      return status->configuration;
    }
    case DeviceFamily::DOLLY: {
      const auto status = as<DollyState>(state).general_status.load();
      if (!status) return std::nullopt;
      return status->ddv_setup;
    }
    default:
      return std::nullopt;
  }
}

std::optional<bool> modules_responding_of(const DeviceState& state) {
  if (state.family() != DeviceFamily::HEAD_MODULE) return std::nullopt;
  const auto status = as<HeadModuleState>(state).general_status.load();
  if (!status) return std::nullopt;
  if (!is_module_layout(status->configuration)) return std::nullopt;
  return equals_one(status->remote_devices_connection_ok);
}

std::optional<double> progress_of(const DeviceState& state) {
  switch (state.family()) {
    case DeviceFamily::HEAD_MODULE: {
      const auto status = as<HeadModuleState>(state).general_status.load();
      if (!status) return std::nullopt;
      return status->keypose_move_ratio;
    }
    case DeviceFamily::DORAZ_OVIR: {
      const auto status = as<DorazOvirState>(state).general_status.load();
      if (!status) return std::nullopt;
      return status->move_percentage;
    }
    default:
      return std::nullopt;
  }
}

std::optional<Triple> acceleration_of(const DeviceState& state) {
  StateField<Triple>::Value value;
  if (auto* s = dynamic_cast<const HeadModuleState*>(&state)) value = s->acceleration_ms2.load();
  if (auto* s = dynamic_cast<const SlideModuleState*>(&state)) value = s->acceleration_ms2.load();
  if (auto* s = dynamic_cast<const JibState*>(&state)) value = s->acceleration_ms2.load();
  if (auto* s = dynamic_cast<const DollyState*>(&state)) value = s->acceleration_ms2.load();
  if (auto* s = dynamic_cast<const TripodState*>(&state)) value = s->acceleration_ms2.load();
  if (!value) return std::nullopt;
  return *value;
}

std::optional<double> tilt_of(const DeviceState& state) {
  return with_status(state, [](const auto* status) -> std::optional<double> {
    using Record = std::remove_cvref_t<decltype(*status)>;
    if constexpr (has_incline<Record>) {
      if (!status || status->incline_mode.value() == 0) return std::nullopt;
      return static_cast<double>(status->incline_tilt_deg);
    } else {
      return std::nullopt;
    }
  });
}

std::optional<bool> orientation_warning_of(const DeviceState& state) {
  return with_status(state, [](const auto* status) -> std::optional<bool> {
    using Record = std::remove_cvref_t<decltype(*status)>;
    if constexpr (has_incline_warning<Record>) {
      if (!status) return std::nullopt;
      return equals_one(status->incline_warning);
    } else {
      return std::nullopt;
    }
  });
}

}  // namespace detail

DeviceStatus DeviceStatus::from_state(const DeviceState& state, const StatusBuild& build) {
  const std::optional<AbsoluteReading> reading = absolute_reading_of(state);
  const std::optional<double> tilt = detail::tilt_of(state);
  const std::optional<Triple> accel = detail::acceleration_of(state);
  std::optional<Triple> place;
  if (state.family() == DeviceFamily::DOLLY) {
    if (const auto value = detail::as<DollyState>(state).floor_place.load()) place = *value;
  }
  const HeadModuleState* gimbal = nullptr;
  if (is_gimbal_module(state.model())) gimbal = &detail::as<HeadModuleState>(state);

  DeviceStatus out{.model = state.model().display_name(), .at = std::nullopt};
  if (const auto at = state.received_at.load()) out.at = *at;
  out.activity = build.driving ? std::optional(ActivityState::MOVING) : detail::activity_of(state);
  out.pose = reading ? reading->pose : RigPose::UNKNOWN;
  out.battery_percent = detail::battery_of(state);
  out.is_calibrated = detail::calibrated_of(state);
  out.has_focus_motor = detail::focus_motor_of(state);
  out.layout = build.layout ? build.layout : detail::layout_of(state);
  if (!detail::in_point_mode(state)) out.stored_pose_slots = stored_slots(state, PoseKind::KEYPOSE);
  out.modules_responding = detail::modules_responding_of(state);
  out.move_progress = detail::progress_of(state);
  out.position_is_trusted = reading ? reading->trusted : false;
  out.has_status_frame = detail::status_frame_seen(state);
  out.tilt_deg = tilt;
  if (tilt) out.is_level = std::fabs(*tilt) <= LEVEL_LIMIT_DEG;
  out.orientation_warning = detail::orientation_warning_of(state);
  if (accel) {
    out.accel_x_ms2 = (*accel)[0];
    out.accel_y_ms2 = (*accel)[1];
    out.accel_z_ms2 = (*accel)[2];
  }
  if (place) {
    out.dolly_x_cm = (*place)[0];
    out.dolly_y_cm = (*place)[1];
    out.dolly_heading_deg = (*place)[2] * 180.0 / std::numbers::pi;
  }
  out.tripod_height_percent = detail::tripod_height_of(state);
  if (gimbal) {
    if (const auto value = gimbal->gimbal_connected.load()) out.gimbal_connected = *value;
    if (const auto value = gimbal->gimbal_locked.load()) out.gimbal_locked = *value;
  }
  return out;
}

std::string DeviceStatus::text() const {
  std::string out = "DeviceStatus(" + model;
  const auto add = [&out](std::string_view part) {
    out += ", ";
    out += part;
  };
  if (activity) add(activity_name(*activity));
  if (layout) add(layout->name());
  for (RigAxis axis : RigAxis::members()) {
    if (const std::optional<double> value = pose[axis]) add(std::string(axis.name()) + " " + to_fixed(*value, 2));
  }
  if (battery_percent) {
    // A reading never holds a non-finite battery, but a hand-made record may:
    // show it rather than fail while logging.
    const double b = *battery_percent;
    add("battery " + (std::isfinite(b) ? fmt::format("{}", dart_round(b)) : to_fixed(b, 0)) + "%");
  }
  if (!stored_pose_slots.empty()) {
    std::string slots;
    for (std::size_t i = 0; i < stored_pose_slots.size(); ++i) {
      if (i > 0) slots += "/";
      slots += fmt::format("{}", stored_pose_slots[i]);
    }
    add("pose " + slots);
  }
  return out + ")";
}

}  // namespace daderuvid
