// The shooting order of a panorama: the row nearest the horizon first, then the
// rows above it up to the zenith, then the rows below it down to the nadir, the
// pan direction alternating from row to row so that the camera's cable never
// winds up. Beside it the small texts and tests the rest of the panorama uses:
// a row's label, whether any shot sees a direction, the links of a run's axes,
// and one step of an exposure bracket as text.
//
// Pure functions without state, safe on any thread. Nothing here reads time.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/run_waits.h"
#include "app/panorama/pano_plan.h"
#include "app/panorama/view_geometry.h"

namespace pivotta {

class ILink;

// The shot list of `rows` (highest first, as the planners give them). No rows
// give no shots; an `n` below 1 counts as 1.
std::vector<Shot> shot_list(const std::vector<Row>& rows);

// "-5° x8": the pitch signed and rounded to a whole degree (-0.4 gives -0), "° x", n.
std::string row_label(const Row& row);

// Whether the frame of any shot contains unit direction `d`.
bool seen_by_any_shot(const Dir& d, const std::vector<Shot>& shots, Extent half, Lens lens = Lens::rect);

// One axis of a panorama run: the link that drives it and its device axis name.
// RunAxes (app/core/run_waits.h): "YAW" and, when present, "PITCH", in that order.

// A number with its sign always written, in %g form: +0, -0, -2, +1.5, +0.333333.
std::string signed_g(double x);

// One step of a bracket (offset, shutter text, EV error): "-1 EV = 1/125".
struct BracketShutter;
std::string bracket_label(const BracketShutter& entry);

}  // namespace pivotta
