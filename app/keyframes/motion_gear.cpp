/*
 * Pairs each assigned axis with its model and profile for the planner, or, with nothing assigned,
 * gives the first key's axes untuned models.
 */
#include "app/keyframes/motion_gear.h"

namespace pivotta {

std::unique_ptr<MotionGear> motion_gear(const std::vector<AssignedAxis>& assigned, const MotionKeys& keys) {
  auto gear = std::make_unique<MotionGear>();
  for (const AssignedAxis& a : assigned) {
    const Json profile = a.profile.is_object() ? a.profile : Json::object();
    // The units refer to these models, so they must not move as more are added; a deque's
    // emplace_back keeps such references valid.
    gear->models.emplace_back(a.sdk, profile);
    gear->view.units.push_back(RtUnit{a.axis, gear->models.back(), profile, a.sdk});
    if (a.rig) gear->view.rig.insert(a.axis);
  }
  if (assigned.empty() && !keys.empty()) {
    for (const auto& [axis, value] : keys.front().v) {
      const std::string sdk = axis == "SLIDE" ? "slide" : "pan";
      gear->models.emplace_back(sdk);
      gear->view.units.push_back(RtUnit{axis, gear->models.back(), Json::object(), sdk});
    }
  }
  return gear;
}

}  // namespace pivotta
