#pragma once
// The Metashape step of the export: in the session's "export_metashape" folder,
// "reference.csv" with every photo's camera centre in metres (local coordinates
// in the turntable's frame; a row whose photo name the session reader refused
// gets none), the photos' masks in "masks" as <stem>_mask.png, and
// "README_Metashape.txt" telling the user how to load both.
//
// Runs on the export thread; no time is read.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/exports/camera_pose.h"

namespace pivotta {

class ExportJob;

// The step's folder in the session, and its masks folder inside it.
inline constexpr std::string_view METASHAPE_FOLDER = "export_metashape";
inline constexpr std::string_view METASHAPE_MASKS_FOLDER = "masks";

// One reference line: the label, the centre with five decimals, the accuracy
// with three. A label holding a comma or a double quote is quoted, inner quotes
// doubled.
std::string reference_line(const std::string& label, const Vec3& centre);

// The lines of README_Metashape.txt.
const std::vector<std::string>& metashape_readme();

void do_ms(ExportJob& job);

}  // namespace pivotta
