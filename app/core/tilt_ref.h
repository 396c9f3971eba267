// Tilt-reference maths. A tilt head reports a raw head angle that may grow or
// fall as the camera looks down; the user teaches a reference (the unit store
// entry's "tilt_ref": the head angle at "level", the "lowest" the camera may look
// down to and optionally the "highest"). These pure functions tell whether the
// reference can be used, which way is down, and the camera pitch of a head angle.
// Safe on any thread; nothing here reads time.
#pragma once

#include <optional>

#include "app/core/values.h"

namespace pivotta {

// An angle difference folded by whole turns into -180 .. 180, both ends kept as
// they are (190 gives -170, 540 gives 180, -540 gives -180). Not a number for a
// non-finite value.
double wrap180(double d);

// +1.0 when the head angle grows as the camera looks down, -1.0 when it falls;
// none while the taught points cannot tell (a lowest closer than TILT_DIR_MIN to
// level that the highest does not settle, lowest and highest on one side of
// level, a lowest closer than TILT_REF_MIN), or `ref` is not an object with
// numeric "level" and "lowest".
std::optional<double> tilt_dir(const Json& ref);
// The reference is safe to use: tilt_dir tells the direction.
bool tilt_ref_ok(const Json& ref);
// tilt_dir, or +1.0 when it cannot tell.
double tilt_down_sign(const Json& ref);
// The camera pitch of a head angle, positive looking up, from the taught level.
// ValueError when `ref` has no numeric "level".
double pitch_of(const Json& ref, double head_raw);

// The record as a link reads it: the stored map itself for `sign` +1.0; for -1.0
// a copy with each numeric "level", "lowest" and "highest" negated and rounded
// to 3 decimals. A value that is not a map gives an empty one.
Json ref_in_frame(const Json& stored, double sign);

}  // namespace pivotta
