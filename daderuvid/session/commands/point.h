#pragma once
// Point-mode commands of a head: the calibration steps that tell the head how
// the rig is built, teaching and clearing a point slot, and acting on the point
// the head holds (shift its aim, abort a move to it, let go of it). Every
// operation wants a head; none awaits a reply.

#include <cstdint>

#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/session/commands/family.h"

namespace daderuvid {

class PointCommands : public FamilyCommands {
 public:
  // The unique id that every learnt point is given.
  static constexpr std::int64_t UNIQUE_ID = 12345;

  using FamilyCommands::FamilyCommands;

  DaderuvidCommand head_reference() const;
  DaderuvidCommand zidur_o_camera(LibHeadModuleMk2ZidurOCalibration position) const;
  // Arm length index (74 mm + 10 mm each) and rod index (70.5 mm + 9 mm each).
  DaderuvidCommand jib_arm(std::int64_t length_index, std::int64_t rod_index) const;
  DaderuvidCommand slider_placement(LibHeadModuleMk2SlideModulePlacementType placement) const;
  DaderuvidCommand global_point(LibHeadModuleMk2GlobalPointLearning step) const;
  DaderuvidCommand learn(std::int64_t slot, LibHeadModuleMk2TargetLearnArgument argument) const;
  DaderuvidCommand transition_abort() const;
  DaderuvidCommand disengage() const;
  DaderuvidCommand delete_(std::int64_t slot) const;
  // Speed fractions, held inside -1..1.
  DaderuvidCommand shift(double pan, double tilt) const;
};

}  // namespace daderuvid
