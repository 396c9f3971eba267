#pragma once
// A turntable session of a flat, randomly textured plate (30 cm square, lying on
// the turntable, centred on its axis) photographed by a camera that stays where
// it is while the plate turns by each logged turn_deg. The photos are rendered
// from the plate's physical turn with a homography (cv::warpPerspective), not
// from the exports' camera poses, so a sign or frame error in those poses shows
// as a model that does not fit its own photos.
//
// One thread; no time is read.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/exports/camera_pose.h"

namespace pivotta::testing {

struct PlateScene {
  int stops = 12;
  int width = 800;       // pixels
  int height = 600;
  double focal = 50.0;   // mm
  double sensor = 36.0;  // mm, sensor width
  double plate = 0.30;   // m, side of the square
  Geo geo{.distance = 50.0, .height = 50.0, .pitch = -45.0};
  int black_mask = 4;        // the 1-based photo whose mask is all black (the masks folder); 0: none
  bool blanks = false;       // photo names with blanks in them
  std::uint64_t seed = 2024;
};

// Writes the session (record, log, photos, the one mask) into `folder`.
void write_plate_session(const std::filesystem::path& folder, const PlateScene& scene);

// The photo name of the n-th (1-based) photo.
std::string plate_photo(const PlateScene& scene, int n);

}  // namespace pivotta::testing
