#pragma once
// Questions the device layer asks of a unit's state record without knowing its
// family's status layout: is the unit moving, how many stored pose slots of a
// kind it has, which of them hold a pose, at which one it stands, and a bounded
// wait until a test on the record holds. None keeps state or takes a lock; each
// reads the record's general status once, so it works on one whole status even
// while the reply intake replaces it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "daderuvid/session/state.h"
#include "daderuvid/timebase.h"

namespace daderuvid {

// A unit's motion, in declaration order.
enum class MotionState : std::uint8_t { IDLE, MOVING, TRANSITIONING, TARGET_LOCKED };

// "idle", "moving", "transitioning", "targetLocked".
std::string_view motion_state_value(MotionState state);
// False for IDLE only: a head holding its target lock counts as moving.
constexpr bool is_moving(MotionState state) noexcept { return state != MotionState::IDLE; }

// The kinds of stored pose slot, in declaration order.
enum class PoseKind : std::uint8_t { KEYPOSE, REMOTE_POSITION, TARGET };

// "keypose", "remotePosition", "target".
std::string_view pose_kind_value(PoseKind kind);

// The slot index that stands for no pose; the queries answer absence instead.
inline constexpr std::int64_t NO_POSE = 255;

// Empty before the first status, and for a focus motor.
std::optional<MotionState> motion_state_of(const DeviceState& state);
// By the record's family alone: 16 of each kind for a head, 12 key poses for a
// slide module, jib or dolly, 6 for a focus motor, 0 otherwise.
std::int64_t slot_count(const DeviceState& state, PoseKind kind);
// The slots whose flag in the latest status is set, ascending; empty without a
// status or where the family has no such slots.
std::vector<std::int64_t> stored_slots(const DeviceState& state, PoseKind kind);
// The stored pose an idle unit stands at; empty while it moves, without a
// status, for a focus motor or tripod, and for an index outside its slots.
std::optional<std::int64_t> current_pose(const DeviceState& state);

struct WaitOptions {
  double timeout = 30.0;              // seconds
  double interval = 0.2;              // seconds between rounds
  const Timebase* clock = nullptr;    // the default time base when null
};

// Tests the live record, refreshes it and tests again until the test holds
// (true) or the deadline has passed (false). A failure of refresh is swallowed
// and the wait goes on; a failure of test ends the wait. The last sleep is cut
// to the time left.
bool wait_for_state(const DeviceState& state, const std::function<void()>& refresh,
                    const std::function<bool(const DeviceState&)>& test, const WaitOptions& options = {});

}  // namespace daderuvid
