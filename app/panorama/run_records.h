// What the panorama run writes and says, as pure functions: the bracket's note
// and warning, the frame row of one logged frame, the log's whole text for a
// rewrite, and the fields of a panorama photo's sidecar.
//
// Pure functions, safe on any thread. Nothing here reads time: stamps come in
// as text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/panorama/brackets.h"
#include "app/panorama/pano_plan.h"
#include "app/runs/xmp_sidecar.h"

namespace pivotta {

// "Bracket from 1/125: -2 EV = 1/500  +0 EV = 1/125  +2 EV = 1/30".
std::string bracket_note(const std::string& base, const std::vector<BracketShutter>& shutters);
// "The camera can't reach -2, +2 EV exactly from 1/125 -- nearest speeds used."
// for the steps more than 0.4 EV off; none when every step is near enough.
std::optional<std::string> bracket_warning(const std::string& base, const std::vector<BracketShutter>& shutters);

// The frame row of frame `bracket` (from 1) of shot `s`: the photo's name and
// path, the offset as "+0", "-2", the shutter set, the planned yaw reduced into
// 0 .. 360 and the pitch with three decimals, the measured yaw (empty without
// one) and the pitch shot at.
FrameRow frame_row(const Shot& s, std::int64_t bracket, const std::optional<std::filesystem::path>& photo,
                   double offset, const std::optional<std::string>& shutter, std::optional<double> yaw_now,
                   double pitch_now, const std::string& time);

// The log's header and `frames` as the file holds them.
std::string log_text(const std::vector<FrameRow>& frames);

// The sidecar fields of a logged frame's photo: Tool, Pass "panorama", PanoRow,
// PanoPos, Bracket, BracketEV, Shutter and YawDeg (left out when empty),
// PitchDeg and CapturedAt, the texts as the log holds them.
SidecarFields pano_sidecar_fields(const FrameRow& row);

}  // namespace pivotta
