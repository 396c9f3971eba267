#pragma once
// Where a unit's axes stand, read from the latest decoded state of that unit:
// per family, the state fields that carry positions become an AbsoluteReading,
// without the axes the unit reports as not fitted or the rig does not have.
// Pure computation on the record it is given; each field is read once per call,
// so fields the frame intake replaces meanwhile may come from different frames.

#include <cstdint>
#include <optional>

#include "daderuvid/devices/registry.h"
#include "daderuvid/motion/rig_pose.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/session/state.h"

namespace daderuvid {

// The read-out index of a unit's live position, as opposed to a stored pose slot.
inline constexpr std::int64_t LIVE_POSITION_INDEX = 255;

struct ReadingOptions {
  // The read-out index the caller asked for. A reading from a numeric read-out
  // is trusted only when the read-out has this index and it is the live one.
  std::int64_t current_index = LIVE_POSITION_INDEX;
  // When the reading holds; absent: the state's last_update, else the clock.
  std::optional<double> at = std::nullopt;
  // Read when neither at nor last_update gives a time; empty: monotonic_now.
  NowFn clock = {};
};

// The reading of a head, slide module, jib or focus motor; absent when the
// state holds nothing to read a position from, and always for a dolly or
// tripod. StateError "<record> given, <expected> expected: the family tag and
// the state class do not match" when a record reports another class's family.
std::optional<AbsoluteReading> absolute_reading_of(const DeviceState& state, const ReadingOptions& options = {});

// Whether a head's rig includes a jib, by its general status: absent without a
// status; true for a layout whose name contains "JIB"; for NONE and
// POSSIBLE_CANBUS_MASTER true when the jib indicator or the set-up angle
// estimate is not zero; false for any other layout. status may be null.
std::optional<bool> head_has_jib(const LibHeadModuleMk2Status* status) noexcept;

}  // namespace daderuvid
