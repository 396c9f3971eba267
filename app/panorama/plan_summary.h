// A panorama plan told to the user before it is shot: its rows in one line, a
// rough run time, and the share of the sphere its frames see with the lowest and
// highest covered pitch.
//
// Pure functions without state, safe on any thread. pano_seconds reads the pan
// axis's model (its rate at the positioning speed); nothing here reads time.
#pragma once

#include <string>
#include <vector>

#include "app/panorama/pano_plan.h"
#include "app/panorama/view_geometry.h"

namespace pivotta {

class Model;

// "3 rows: +45° x8  +0° x12  -45° x8, plus a zenith shot at +90°": the ordinary
// rows, `note` unchanged, then the single shots.
std::string rows_text(const std::vector<Row>& rows, const std::string& note = "");

// Seconds: pan and tilt travel at the pan axis's positioning rate (at least 0.5
// degrees a second), plus approach, settle and frames at every position.
double pano_seconds(const std::vector<Shot>& shots, std::int64_t frames, double settle, bool watch, const Model& model);

struct Coverage {
  double fraction = 0.0;  // of the whole sphere, a whole number of samples over the count
  double lowest = 90.0;   // lowest covered pitch, degrees
  double highest = -90.0;

  friend bool operator==(const Coverage&, const Coverage&) = default;
};

// Covered share of `samples` nearly equal-area directions (a golden-angle
// spiral). A count of 0 or less gives (0.0, 90.0, -90.0).
Coverage coverage(const std::vector<Shot>& shots, Extent fov, int samples = 3000, Lens lens = Lens::rect);

}  // namespace pivotta
