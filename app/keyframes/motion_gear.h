// How the MOTION tab's connected gear splits for a move the units play: the
// axes a linked rig moves as one, and for every axis the unit model, tuning
// profile and device axis the real-time planner times it by. Without any
// assigned axis the first key's axes stand for untuned units, so a move can be
// planned without gear.
//
// Pure function of what the panel reads from its owner on the GUI thread; no
// Qt, nothing here reads time.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/core/values.h"
#include "app/keyframes/motion_plan.h"

namespace pivotta {

// One assigned axis as the owner knows it, in the owner's axis order.
struct AssignedAxis {
  std::string axis;                // logical axis
  std::string sdk;                 // device axis
  Json profile = Json::object();   // the owner's learned profile of it (the rig's timing on a rig)
  bool rig = false;                // its link is a linked rig
};

// The planner's view with the models it refers to. Not copyable: the view's
// units refer into `models`.
struct MotionGear {
  std::deque<Model> models;
  MotionUnits view;

  MotionGear() = default;
  MotionGear(const MotionGear&) = delete;
  MotionGear& operator=(const MotionGear&) = delete;
};

std::unique_ptr<MotionGear> motion_gear(const std::vector<AssignedAxis>& assigned, const MotionKeys& keys);

}  // namespace pivotta
