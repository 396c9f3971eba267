/*
 * Builds the point-mode and rig calibration commands, all of them through the head's codec. Each
 * method checks for a head first, then joins a label for the command with a builder that passes
 * the arguments on. Slots and indices go through without a range check here, so their limits are
 * the caller's concern; only the shift speeds are adjusted on the way.
 */
#include "daderuvid/session/commands/point.h"

#include <fmt/format.h>

namespace daderuvid {

using commands_detail::codec_builder;
using commands_detail::data_command;

DaderuvidCommand PointCommands::head_reference() const {
  require_head("headCalibrate");
  return data_command("headModule.headCalibrate", codec_builder(libs(), libs().head_module(), DDV_CALL(head_calibrate)));
}

DaderuvidCommand PointCommands::zidur_o_camera(LibHeadModuleMk2ZidurOCalibration position) const {
  require_head("zidurOCalibration");
  return data_command(fmt::format("headModule.zidurOCalibration({})", position.name()),
                      codec_builder(libs(), libs().head_module(), DDV_CALL(zidur_o_calibration, position)));
}

DaderuvidCommand PointCommands::jib_arm(std::int64_t length_index, std::int64_t rod_index) const {
  require_head("vevadaCalibrateWithoutSetupAngle");
  // Both numbers are step indices, not lengths. By the scale given in the header, a length index
  // of 3 means 74 + 3 x 10 = 104 mm and a rod index of 2 means 70.5 + 2 x 9 = 88.5 mm.
  return data_command(
      fmt::format("headModule.vevadaCalibrateWithoutSetupAngle({}, {})", length_index, rod_index),
      codec_builder(libs(), libs().head_module(),
                    DDV_CALL(vevada_calibrate_without_setup_angle, length_index, rod_index)));
}

DaderuvidCommand PointCommands::slider_placement(LibHeadModuleMk2SlideModulePlacementType placement) const {
  require_head("remoteSlideModuleCalibrate");
  return data_command(fmt::format("headModule.remoteSlideModuleCalibrate({})", placement.name()),
                      codec_builder(libs(), libs().head_module(), DDV_CALL(remote_slide_module_calibrate, placement)));
}

DaderuvidCommand PointCommands::global_point(LibHeadModuleMk2GlobalPointLearning step) const {
  require_head("globalPointCalibrate");
  return data_command(fmt::format("headModule.globalPointCalibrate({})", step.name()),
                      codec_builder(libs(), libs().head_module(), DDV_CALL(global_point_calibrate, step)));
}

DaderuvidCommand PointCommands::learn(std::int64_t slot, LibHeadModuleMk2TargetLearnArgument argument) const {
  require_head("targetLearn");
  // The caller chooses only the slot and the argument. The id is the same for every slot, so it
  // cannot tell two learnt points apart, and the direct distance is sent as 0.0 cm.
  const std::int64_t unique_id = UNIQUE_ID;
  const double direct_distance_cm = 0.0;
  return data_command(fmt::format("headModule.targetLearn({}, {})", slot, argument.name()),
                      codec_builder(libs(), libs().head_module(),
                                    DDV_CALL(target_learn, slot, argument, unique_id, direct_distance_cm)));
}

DaderuvidCommand PointCommands::transition_abort() const {
  require_head("targetTransitionAbort");
  return data_command("headModule.targetTransitionAbort",
                      codec_builder(libs(), libs().head_module(), DDV_CALL(target_transition_abort)));
}

DaderuvidCommand PointCommands::disengage() const {
  require_head("targetDisengage");
  return data_command("headModule.targetDisengage",
                      codec_builder(libs(), libs().head_module(), DDV_CALL(target_disengage)));
}

// The trailing underscore is needed because delete is a C++ keyword.
DaderuvidCommand PointCommands::delete_(std::int64_t slot) const {
  require_head("targetDelete");
  return data_command(fmt::format("headModule.targetDelete({})", slot),
                      codec_builder(libs(), libs().head_module(), DDV_CALL(target_delete, slot)));
}

DaderuvidCommand PointCommands::shift(double pan, double tilt) const {
  require_head("targetShift");
  // Both parameters are overwritten before the builder is made, so the packet carries the held
  // values. Building first would let a speed outside -1..1 through. The label shows neither value.
  pan = held_speed(pan, "pan");
  tilt = held_speed(tilt, "tilt");
  return data_command("headModule.targetShift",
                      codec_builder(libs(), libs().head_module(), DDV_CALL(target_shift, pan, tilt)));
}

#undef DDV_CALL

}  // namespace daderuvid
