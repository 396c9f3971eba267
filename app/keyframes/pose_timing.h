// The timing model of the units' own moves to a stored pose, on which a
// real-time move is played: the slots and limits of such moves, the ramp share of
// a segment from the ease of its keys, the mapping between acceleration share
// and physical acceleration, how long a move of a distance takes, what a unit's
// earlier runs taught about its timing, and the speed and acceleration settings
// that make a move last a given time.
//
// The measured table and the share-to-acceleration curve are the simulator's
// (app/core/pose_hw.h), so planning and simulated units agree. Read-only
// constants and pure functions, safe on any thread (the MOTION tab plans on the
// GUI thread, a run on its own); nothing here reads time.
//
// Units: distances in degrees (pan, tilt) or centimetres (slide), speeds in
// those per second, accelerations per second squared, times in seconds. A
// relative speed and an acceleration share run from 0 to 1 (the larger the
// share, the gentler the ramps).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "app/core/choices.h"
#include "app/core/pose_hw.h"
#include "app/core/values.h"
#include "app/keyframes/motion_key.h"
#include "app/motion/axis_model.h"

namespace pivotta {

// The pose slots (P1-P6) holding a real-time move's keys, key Kn in entry n - 1;
// their number is the most keys such a move may have.
inline constexpr std::array<std::int64_t, 6> RT_SLOTS{0, 1, 2, 3, 4, 5};
// The slots (P7-P12) that keys of earlier releases may still occupy.
inline constexpr std::array<std::int64_t, 6> LEGACY_RT_SLOTS{6, 7, 8, 9, 10, 11};

// Per device axis, the smallest distance made as a stored-pose move; a shorter
// one glides on the joystick. RT_MIN_MOVE_OTHER for an axis not listed.
inline constexpr std::array<std::pair<std::string_view, double>, 3> RT_MIN_MOVE{{
    {"pan", 4.0},
    {"tilt", 4.0},
    {"slide", 0.3},
}};
inline constexpr double RT_MIN_MOVE_OTHER = 3.0;
double rt_min_move(std::string_view sdk) noexcept;

inline constexpr double RT_MAX_SPEED = 0.9;    // highest relative speed sent
inline constexpr double RT_MIN_SPEED = 0.002;  // lowest relative speed a unit can run
inline constexpr double RT_ACC_MIN = 0.1;      // lowest acceleration share, a unit alone
inline constexpr double RT_ACC_MAX = 0.5;      // highest acceleration share
inline constexpr double RIG_ACC_MIN = 0.25;    // lowest acceleration share, a linked rig

// The MOTION tab's real-time engines.
inline constexpr ChoiceTable RT_ENGINES({{"units", "The units' own moves (smooth)"}});

// How close a stored-pose move must come to count as arrived, where it differs
// from the precise-positioning tolerance (the other axes use that tolerance).
inline constexpr std::array<std::pair<std::string_view, double>, 1> POSE_REACHED{{{"slide", 0.05}}};
// Within this distance of its target a watched stored-pose move counts as near
// its end.
inline constexpr std::array<std::pair<std::string_view, double>, 3> POSE_NEAR{{
    {"slide", 0.15},
    {"pan", 0.3},
    {"tilt", 0.3},
}};

// The entry of `sdk` in one of the tables above; none when it has none.
template <std::size_t N>
constexpr std::optional<double> axis_figure(const std::array<std::pair<std::string_view, double>, N>& table,
                                            std::string_view sdk) noexcept {
  for (const auto& [name, value] : table) {
    if (name == sdk) return value;
  }
  return std::nullopt;
}

// The ramp share of the segment between two keys: each key gives 0.05 when
// linear, 0.15 when smooth, else half its ease weight within 0.05..0.45; the
// mean, rounded to 3 decimals (halves to even on the exact double).
double rt_accel(const MotionKey& k0, const MotionKey& k1);

// The measured row of a device axis: the rig table for a linked rig, the slide
// row for "slide" and the pan row for any other axis.
const PoseHwRow& pose_hw(std::string_view sdk, bool rig = false) noexcept;
// (A text literal would otherwise pick the core's pose_hw(bool).)
inline const PoseHwRow& pose_hw(const char* sdk, bool rig = false) noexcept {
  return pose_hw(std::string_view(sdk), rig);
}

// The acceleration at an acceleration share: the simulator's curve.
double pose_accel(std::string_view sdk, double share, bool rig = false);
// The share that gives an acceleration (below 1e-9 taken as 1e-9), not clamped.
double pose_share(std::string_view sdk, double accel, bool rig = false);
// Seconds from the start of motion to rest for a move of |dist| at a relative
// speed and acceleration share (speed and acceleration floored at 1e-6).
double pose_seconds(double dist, double speed, double share, std::string_view sdk, bool rig = false);

// A unit's learned timing: `k`, the actual duration of its stored-pose moves
// over this model's prediction, and `lat`, its start delay in seconds.
struct PoseTiming {
  double k = 1.0;
  double lat = 0.0;

  friend constexpr bool operator==(const PoseTiming&, const PoseTiming&) = default;
};

// The factor that the profile's "pose_k3" holds for the direction of
// `direction` ("+" for 0 or more, "-" below), 1.0 when absent, 0 or unreadable;
// the start delay "pose_lat", else the model's latency when absent, 0 or
// unreadable, clamped to 0.3..1.6. A profile that is not an object counts as
// empty. Hand-edited entries of the wrong kind take these defaults.
PoseTiming rt_unit_model(const Model& model, const Json& prof, double direction);

// The settings of one stored-pose move: relative speed (not clamped), the
// acceleration share, and the shortest time the move can take in real seconds.
struct RtSettings {
  double speed = 0.0;
  double share = 0.0;
  double min_t = 0.0;

  friend constexpr bool operator==(const RtSettings&, const RtSettings&) = default;
};

struct RtSettingsOptions {
  double k = 1.0;    // the unit's learned timing factor (counts at least 0.2)
  bool rig = false;  // the axis belongs to a linked rig
};

// The settings for a move of |dist| that should take `T` seconds, ramping up
// over the first `ramp` share of it (clamped to 0.05..0.45) and down over the
// last, so that every unit of a segment sets off, eases and arrives together.
RtSettings rt_settings(double dist, double T, double ramp, std::string_view sdk,
                       RtSettingsOptions options = {});

}  // namespace pivotta
