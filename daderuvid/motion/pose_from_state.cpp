#include "daderuvid/motion/pose_from_state.h"

#include <memory>
#include <string>

#include "daderuvid/failures.h"

namespace daderuvid {

namespace {

// A reading from a read-out is only as good as the read-out's index: a stored
// slot's position, or one asked for under another index, is not where the unit
// stands now.
bool trusted(std::int64_t readout_index, std::int64_t current_index) noexcept {
  return readout_index == current_index && current_index == LIVE_POSITION_INDEX;
}

// The state as the record class of its family. The classes report their own
// family, so a mismatch means a record that claims another class's family.
template <class Wanted>
const Wanted& as(const DeviceState& state, std::string_view wanted_name) {
  if (const auto* wanted = dynamic_cast<const Wanted*>(&state)) return *wanted;
  throw StateError(std::string(state.type_name()) + " given, " + std::string(wanted_name) +
                   " expected: the family tag and the state class do not match");
}

std::optional<AbsoluteReading> head_reading(const HeadModuleState& state, std::int64_t current_index, double at) {
  const auto readout = state.numeric_readout.load();
  const auto status = state.general_status.load();

  // A fitted motor whose lens is not calibrated has no usable focus; unknown
  // without a status.
  std::optional<bool> focus_fitted;
  if (status) focus_fitted = status->have_focus_module == 1 && status->lens_calibrated == 1;
  std::optional<double> status_focus;
  if (status && *focus_fitted) status_focus = status->current_focus_distance_cm;
  const std::optional<bool> jib = head_has_jib(status.get());

  if (!readout) {
    if (!status_focus) return std::nullopt;
    return AbsoluteReading{.pose = RigPose::from_raw({.focus_cm = status_focus}), .at = at, .trusted = true};
  }

  const LibHeadModuleMk2DigitalReadout& r = readout->value;
  // The two jib axes are taken or dropped together.
  const bool jib_usable = jib != false && r.jib_pan_deg != AXIS_NOT_FITTED && r.jib_tilt_deg != AXIS_NOT_FITTED;
  std::optional<double> focus;
  if (focus_fitted != false) focus = status_focus ? *status_focus : r.focus_cm;

  RigPose pose = RigPose::from_raw({
      .pan_deg = r.pan_deg,
      .tilt_deg = r.tilt_deg,
      .slide_cm = r.slider_cm,
      .focus_cm = focus,
      .jib_pan_deg = jib_usable ? std::optional<double>(r.jib_pan_deg) : std::nullopt,
      .jib_tilt_deg = jib_usable ? std::optional<double>(r.jib_tilt_deg) : std::nullopt,
  });
  // A head always has pan and tilt, so -1.0 there is a real angle, not the marker.
  pose.pan_deg = r.pan_deg;
  pose.tilt_deg = r.tilt_deg;
  return AbsoluteReading{.pose = pose, .at = at, .trusted = trusted(readout->index, current_index)};
}

// The slide module and the jib: a read-out position and the relative position
// of the general status, either of which may be missing.
template <class Readout>
std::optional<AbsoluteReading> travel_reading(const std::shared_ptr<const Readout>& readout,
                                              std::optional<double> relative, const RigPose& readout_pose,
                                              std::int64_t current_index, double at) {
  if (!readout && !relative) return std::nullopt;
  return AbsoluteReading{
      .pose = readout ? readout_pose : RigPose::UNKNOWN,
      .at = at,
      .slide_fraction = relative,
      .trusted = readout ? trusted(readout->index, current_index) : true,
  };
}

std::optional<AbsoluteReading> slide_reading(const SlideModuleState& state, std::int64_t current_index, double at) {
  const auto readout = state.numeric_readout.load();
  const auto status = state.general_status.load();
  const std::optional<double> relative = status ? std::optional<double>(status->position_relative) : std::nullopt;
  const RigPose pose = readout ? RigPose::from_raw({.slide_cm = readout->value}) : RigPose::UNKNOWN;
  return travel_reading(readout, relative, pose, current_index, at);
}

std::optional<AbsoluteReading> jib_reading(const JibState& state, std::int64_t current_index, double at) {
  const auto readout = state.numeric_readout.load();
  const auto status = state.general_status.load();
  const std::optional<double> relative = status ? std::optional<double>(status->poisiton_relative) : std::nullopt;
  const RigPose pose =
      readout ? RigPose::from_raw(
                    {.slide_cm = readout->slide_cm, .jib_pan_deg = readout->jib_pan_deg, .jib_tilt_deg = readout->jib_tilt_deg})
              : RigPose::UNKNOWN;
  return travel_reading(readout, relative, pose, current_index, at);
}

std::optional<AbsoluteReading> focus_reading(const DorazOvirState& state, std::int64_t current_index, double at) {
  const auto readout = state.numeric_readout.load();
  if (!readout) return std::nullopt;
  return AbsoluteReading{
      .pose = RigPose::from_raw({.focus_cm = readout->focus_cm}),
      .at = at,
      .trusted = trusted(readout->index, current_index),
  };
}

double stamp_of(const DeviceState& state, const ReadingOptions& options) {
  if (options.at) return *options.at;
  if (const auto last_update = state.last_update.load()) return *last_update;
  return options.clock ? options.clock() : monotonic_now();
}

}  // namespace

std::optional<bool> head_has_jib(const LibHeadModuleMk2Status* status) noexcept {
  if (status == nullptr) return std::nullopt;
  const DdvSetup layout = status->configuration;
  if (layout.name().find("JIB") != std::string_view::npos) return true;
  if (layout != DdvSetup::NONE && layout != DdvSetup::POSSIBLE_CANBUS_MASTER) return false;
  // A head that has not settled on a layout tells of a jib by its indicator
  // or a set-up angle estimate.
  return status->vev_ada_a0_ind != 0 || status->vevada_setup_angle_deg_estimation != 0.0;
}

std::optional<AbsoluteReading> absolute_reading_of(const DeviceState& state, const ReadingOptions& options) {
  const double at = stamp_of(state, options);
  switch (state.family()) {
    case DeviceFamily::HEAD_MODULE:
      return head_reading(as<HeadModuleState>(state, "HeadModuleState"), options.current_index, at);
    case DeviceFamily::SLIDE_MODULE:
      return slide_reading(as<SlideModuleState>(state, "SlideModuleState"), options.current_index, at);
    case DeviceFamily::JIB:
      return jib_reading(as<JibState>(state, "JibState"), options.current_index, at);
    case DeviceFamily::DORAZ_OVIR:
      return focus_reading(as<DorazOvirState>(state, "DorazOvirState"), options.current_index, at);
    case DeviceFamily::DOLLY:
    case DeviceFamily::TRIPOD:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace daderuvid
