#include "daderuvid/session/queries.h"

#include <algorithm>
#include <span>

namespace daderuvid {

namespace {

constexpr std::array<std::string_view, 4> MOTION_VALUES{"idle", "moving", "transitioning", "targetLocked"};
constexpr std::array<std::string_view, 3> POSE_KIND_VALUES{"keypose", "remotePosition", "target"};

template <class Status, class Test>
std::optional<MotionState> idle_or_moving(const StateField<Status>& field, Test is_idle) {
  const auto status = field.load();
  if (!status) return std::nullopt;
  return is_idle(*status) ? MotionState::IDLE : MotionState::MOVING;
}

template <std::size_t N>
std::vector<std::int64_t> set_positions(const std::array<std::int64_t, N>& flags) {
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < N; ++i) {
    if (flags[i] != 0) out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

}  // namespace

std::string_view motion_state_value(MotionState state) { return MOTION_VALUES[static_cast<std::size_t>(state)]; }

std::string_view pose_kind_value(PoseKind kind) { return POSE_KIND_VALUES[static_cast<std::size_t>(kind)]; }

std::optional<MotionState> motion_state_of(const DeviceState& state) {
  if (const auto* head = dynamic_cast<const HeadModuleState*>(&state)) {
    const auto status = head->general_status.load();
    if (!status) return std::nullopt;
    switch (status->state) {
      case LibHeadModuleMk2HeadState::IDLE:
        return MotionState::IDLE;
      case LibHeadModuleMk2HeadState::TARGET_LOCKED:
        return MotionState::TARGET_LOCKED;
      case LibHeadModuleMk2HeadState::TARGET_TRANSITION:
        return MotionState::TRANSITIONING;
      default:
        return MotionState::MOVING;
    }
  }
  if (const auto* slide = dynamic_cast<const SlideModuleState*>(&state)) {
    return idle_or_moving(slide->general_status,
                          [](const LibSlideModuleStatus& s) { return s.state == LibSlideModuleSliderState::IDLE; });
  }
  if (const auto* jib = dynamic_cast<const JibState*>(&state)) {
    return idle_or_moving(jib->general_status, [](const LibJibStatus& s) { return s.state == LibJibState::IDLE; });
  }
  if (const auto* dolly = dynamic_cast<const DollyState*>(&state)) {
    return idle_or_moving(dolly->general_status,
                          [](const LibDollyStatus& s) { return s.state == LibDollyDollyState::IDLE; });
  }
  if (const auto* tripod = dynamic_cast<const TripodState*>(&state)) {
    return idle_or_moving(tripod->general_status,
                          [](const LibTripodStatus& s) { return s.state == LibTripodTripodState::IDLE; });
  }
  return std::nullopt;
}

std::int64_t slot_count(const DeviceState& state, PoseKind kind) {
  if (dynamic_cast<const HeadModuleState*>(&state)) return 16;
  if (kind != PoseKind::KEYPOSE) return 0;
  if (dynamic_cast<const SlideModuleState*>(&state) || dynamic_cast<const JibState*>(&state) ||
      dynamic_cast<const DollyState*>(&state)) {
    return 12;
  }
  if (dynamic_cast<const DorazOvirState*>(&state)) return 6;
  return 0;
}

std::vector<std::int64_t> stored_slots(const DeviceState& state, PoseKind kind) {
  if (const auto* head = dynamic_cast<const HeadModuleState*>(&state)) {
    const auto status = head->general_status.load();
    if (!status) return {};
    switch (kind) {
      case PoseKind::KEYPOSE:
        return set_positions(status->keypose_valid);
      case PoseKind::REMOTE_POSITION:
        return set_positions(status->remote_pos_valid);
      case PoseKind::TARGET:
        return set_positions(status->target_valid);
    }
    return {};
  }
  if (kind != PoseKind::KEYPOSE) return {};
  if (const auto* slide = dynamic_cast<const SlideModuleState*>(&state)) {
    const auto status = slide->general_status.load();
    return status ? set_positions(status->locations_valid) : std::vector<std::int64_t>{};
  }
  if (const auto* jib = dynamic_cast<const JibState*>(&state)) {
    const auto status = jib->general_status.load();
    return status ? set_positions(status->locations_valid) : std::vector<std::int64_t>{};
  }
  if (const auto* dolly = dynamic_cast<const DollyState*>(&state)) {
    const auto status = dolly->general_status.load();
    return status ? set_positions(status->keypose_valid) : std::vector<std::int64_t>{};
  }
  if (const auto* focus = dynamic_cast<const DorazOvirState*>(&state)) {
    const auto status = focus->general_status.load();
    return status ? set_positions(status->keypose_valid) : std::vector<std::int64_t>{};
  }
  return {};
}

std::optional<std::int64_t> current_pose(const DeviceState& state) {
  // Read the status once, so the motion test and the index come from one frame.
  std::optional<std::int64_t> index;
  std::optional<bool> idle;
  if (const auto* head = dynamic_cast<const HeadModuleState*>(&state)) {
    const auto status = head->general_status.load();
    if (!status) return std::nullopt;
    idle = status->state == LibHeadModuleMk2HeadState::IDLE;
    index = status->current_keypose_aim_index;
  } else if (const auto* dolly = dynamic_cast<const DollyState*>(&state)) {
    const auto status = dolly->general_status.load();
    if (!status) return std::nullopt;
    idle = status->state == LibDollyDollyState::IDLE;
    index = status->keypose_aim_index;
  } else if (const auto* slide = dynamic_cast<const SlideModuleState*>(&state)) {
    const auto status = slide->general_status.load();
    if (!status) return std::nullopt;
    idle = status->state == LibSlideModuleSliderState::IDLE;
    index = status->slider_end_index;
  } else if (const auto* jib = dynamic_cast<const JibState*>(&state)) {
    const auto status = jib->general_status.load();
    if (!status) return std::nullopt;
    idle = status->state == LibJibState::IDLE;
    index = status->slider_end_index;
  } else {
    return std::nullopt;
  }
  if (!*idle) return std::nullopt;
  if (*index < 0 || *index >= slot_count(state, PoseKind::KEYPOSE)) return std::nullopt;
  return index;
}

bool wait_for_state(const DeviceState& state, const std::function<void()>& refresh,
                    const std::function<bool(const DeviceState&)>& test, const WaitOptions& options) {
  const Timebase& clock = options.clock ? *options.clock : default_timebase();
  const double deadline = clock.now() + options.timeout;
  while (true) {
    if (test(state)) return true;
    try {
      if (refresh) refresh();
    } catch (...) {
      // A failed refresh is retried on the next round; only the deadline ends the wait.
    }
    if (test(state)) return true;
    if (clock.now() >= deadline) return false;
    clock.sleep(std::min(options.interval, std::max(0.0, deadline - clock.now())));
  }
}

}  // namespace daderuvid
