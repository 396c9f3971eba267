// The rows of a panorama: from the field of view as mounted, the wanted overlap,
// the camera's pitch limits and the zenith and nadir choices, each row's camera
// pitch, its pan positions round the full circle and its kind. plan_grid fills
// the whole usable pitch range; fixed_rows places a number of rows chosen by
// hand on the camera's tilt, moved as a block to stay inside the limits. Both
// list the rows top to bottom, no two closer than 0.5 degrees in pitch.
// needs_highest and nadir_possible are the tab's checks before a run.
//
// Pure functions without state, safe on any thread. Nothing here reads time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/core/values.h"
#include "app/panorama/pano_plan.h"
#include "app/panorama/view_geometry.h"

namespace pivotta {

// The pan positions of an ordinary row at `pitch` (before rounding): one for a
// view 179 degrees or more wide each side, else enough that neighbours overlap
// by `ov` (already clamped).
std::int64_t row_positions(double pitch, Extent fov, double ov, Lens lens);

// The rows of an automatic grid. ValueError when H or V is not a finite number
// above 0.
std::vector<Row> plan_grid(Extent fov, double overlap, double pmin, double pmax, bool zenith, bool nadir,
                           Lens lens = Lens::rect);

// `n` rows the usual overlap apart centred on `centre` (or spread evenly over the
// limits when they do not fit), zenith and nadir entries as asked. ValueError as
// plan_grid.
std::vector<Row> fixed_rows(Extent fov, double overlap, double pmin, double pmax, std::int64_t n, double centre,
                            bool zenith, bool nadir, Lens lens = Lens::rect);

// Whether the plan shoots upwards (a zenith, or a row above UP_NEEDS_HIGHEST)
// while the tilt reference holds no numeric "highest": the highest tilt shows
// which way is up before the camera tilts there. `top` is the pitch of the
// plan's highest row; `ref` may be absent. The plan's pitch limits do not count:
// without a highest tilt the upper one is the straight-up pole, and a plan that
// stays low must not be blocked for it.
bool needs_highest(bool zenith, double top, const std::optional<Json>& ref);
// The same for a plan and its rows (any order; none: only the zenith counts).
bool needs_highest(const PanoPlan& plan, const std::vector<Row>& rows, const std::optional<Json>& ref);

// Whether the lowest pitch allowed reaches NADIR_MAX_PITCH.
bool nadir_possible(double pmin);

}  // namespace pivotta
