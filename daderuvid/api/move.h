#pragma once
// The two public value records of moves to stored poses, and the constants the
// stored-pose group's moves, read-back and arrival checks share.
//
// MoveStyle says how a move is driven; it is checked only when a move is made
// from it (request()), so an out-of-range style can be built and held.
// MoveOutcome is what the blocking move returns.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "daderuvid/api/record_json.h"
#include "daderuvid/motion/rig_pose.h"
#include "daderuvid/session/command_set.h"
#include "daderuvid/session/family.h"

namespace daderuvid {

struct MoveStyle {
  double speed = 0.5;          // fraction of the maximum speed: above 0, at most 1
  double acceleration = 0.25;  // share of the move spent accelerating and again decelerating: 0 to 1
  bool loop = false;           // go back and forth between two poses until told to stop

  // The session's move request to slot aim_index, planned from slot `start`
  // when given, else from where the equipment stands. Checks speed first, then
  // acceleration, with the fraction guard under the command name "MoveStyle";
  // a refusal is CommandError bad_argument, its message ending " (MoveStyle)".
  MoveRequest request(std::int64_t aim_index, std::optional<std::int64_t> start = std::nullopt) const;

  bool operator==(const MoveStyle&) const = default;
};

// The style a move uses when its caller gives none: all defaults.
MoveStyle style_or_default(const std::optional<MoveStyle>& style);

struct MoveOutcome {
  bool accepted = false;                          // the device took the move order
  bool completed = false;                         // the equipment arrived at the pose
  double duration = 0.0;                          // seconds, as the move measured it
  std::optional<std::string> reason = std::nullopt;  // why it is not a success; none on success

  bool is_success() const noexcept { return accepted && completed; }

  // "MoveOutcome(ok, 1234 ms)" (whole milliseconds, truncated) on success;
  // otherwise "MoveOutcome(timed out: <reason>)" when accepted, or
  // "MoveOutcome(refused: <reason>)" when not, without ": <reason>" when there
  // is none.
  std::string text() const;

  static constexpr auto json_fields() {
    return std::tuple{json_field("accepted", &MoveOutcome::accepted), json_field("completed", &MoveOutcome::completed),
                      json_field("duration", &MoveOutcome::duration), json_field("reason", &MoveOutcome::reason)};
  }

  DADERUVID_JSONABLE(MoveOutcome)

  friend bool operator==(const MoveOutcome&, const MoveOutcome&) = default;
};

// ---------------------------------------------------------------- shared by the pose group and its checks

// A largest difference between two poses and the axis it is on (enumerator
// name, "SLIDE").
struct PoseGap {
  double error = 0.0;  // degrees, or centimetres for the slide
  std::string axis;

  bool operator==(const PoseGap&) const = default;
};

// The axes the arrival checks compare, in this order; FOCUS is never compared.
inline constexpr std::array<RigAxis, 5> ARRIVAL_AXES{RigAxis::PAN, RigAxis::TILT, RigAxis::SLIDE, RigAxis::JIB_PAN,
                                                     RigAxis::JIB_TILT};
// The arrival tolerance of an axis (0.25 for pan, tilt and slide, 0.4 for the
// jib's axes); none for FOCUS.
std::optional<double> arrival_tolerance(RigAxis axis);
// The largest change between two readings that still counts as no movement.
inline constexpr double READ_NOISE = 0.05;
// The hint added when the equipment did not move, by unit word ("degrees" or
// "cm"); empty for another word.
std::string_view short_move_hint(std::string_view unit);
inline constexpr std::string_view STOPPED_SHORT =
    "The equipment moved but stopped short of the pose: the move was stopped, for example by move.stop(), or did not "
    "finish.";
// The RigPose field name of an axis ("pan_deg", "slide_cm" ...).
std::string_view pose_field_name(RigAxis axis);
// Why a family stores no poses ("a tripod does not store poses"); none for the
// families that do.
std::optional<std::string_view> no_poses_text(DeviceFamily family);

}  // namespace daderuvid
