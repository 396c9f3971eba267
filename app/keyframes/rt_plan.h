// The real-time plan: a keyed move cut into segments, one per pair of
// neighbouring keys, and for each segment and axis how the axis covers it (still,
// a steady joystick glide, the unit's own move to the next key's stored pose, or
// riding in its linked rig's one move), with the settings of those moves and the
// least time the segment can take. The problems that block or warn, and key
// times stretched so that every segment has its least time.
//
// Pure functions over the caller's keys and models, safe on any thread (the
// MOTION tab plans on the GUI thread, a run on its own); they change none of
// their arguments. Nothing here reads time.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/values.h"
#include "app/keyframes/motion_key.h"
#include "app/motion/axis_model.h"

namespace pivotta {

// One axis a real-time move may plan: its logical name, the model of its
// device axis, its tuning profile (what earlier runs learned of its stored-pose
// timing included) and the device axis. The model is the caller's and must
// outlive the call.
struct RtUnit {
  std::string axis;
  const Model& model;
  Json profile = Json::object();
  std::string sdk;
};

// How an axis covers a segment.
enum class RtHow { STILL, GLIDE, POSE, WITH_RIG };
// "still", "glide", "pose", "with rig".
std::string_view how_name(RtHow how) noexcept;

struct RtAxisPlan {
  RtHow how = RtHow::STILL;
  double dist = 0.0;   // signed: the later key's value minus the earlier's
  double speed = 0.0;  // glide: joystick speed; pose: relative speed of the unit's move
  double accel = 0.0;  // the acceleration share of the unit's move
  double k = 1.0;      // the unit's timing factor for this direction
  double lat = 0.0;    // the unit's start delay (the rig's for a rig axis)
  std::string sdk;
  bool rig = false;
  std::optional<double> sent;  // the relative speed a run actually sent

  // Exactly the entries of its kind, in order: still how, dist; glide adds
  // speed; pose and with rig add speed, accel, k, lat, sdk, rig; then sent when
  // a run set it.
  Json to_json() const;

  friend bool operator==(const RtAxisPlan&, const RtAxisPlan&) = default;
};

struct RtSegment {
  std::int64_t i = 0;  // the segment runs from key i to key i + 1
  double T = 0.0;      // planned seconds: the key times' difference, at least 0.1
  double accel = 0.0;  // the ramp share of the segment
  std::vector<std::pair<std::string, RtAxisPlan>> axes;  // in the order of the units
  double min_T = 0.0;                                    // the least seconds the segment can take

  // i, T, accel, axes, min_T.
  Json to_json() const;

  friend bool operator==(const RtSegment&, const RtSegment&) = default;
};

using RtPlan = std::vector<RtSegment>;

// The plan of `keys` (in time order) for the axes of `units` (in planning
// order); `rig` names the logical axes a linked rig moves together in its head's
// one move. An axis gets a record in a segment only when both keys set it.
RtPlan rt_plan(const MotionKeys& keys, const std::vector<RtUnit>& units,
               const std::set<std::string, std::less<>>& rig = {});

struct RtProblems {
  std::vector<std::string> warnings;
  std::vector<std::string> blocks;

  friend bool operator==(const RtProblems&, const RtProblems&) = default;
};

// What stops the plan from being played (a segment too fast for the gear, a
// unit's move slower than it can run) and what the user should know (more than
// half a turn, a glide), in plan order.
RtProblems rt_problems(const RtPlan& plan);

// Copies of the keys whose times move later so that every segment lasts at
// least its least time times `margin`; every key that ends a segment of the plan
// has its time rounded to 2 decimals. std::out_of_range for a plan that names a
// key beyond `keys`.
MotionKeys rt_stretch(const MotionKeys& keys, const RtPlan& plan, double margin = 1.1);

}  // namespace pivotta
