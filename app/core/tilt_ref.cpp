/*
 * Works out from the taught angles which way a tilt head turns and what pitch a raw angle means.
 * Every difference from level goes through wrap180(), so points on either side of the 360 degree
 * seam still compare correctly. tilt_dir() makes the decision that the other tilt functions build
 * on.
 */
#include "app/core/tilt_ref.h"

#include <cmath>
#include <limits>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

double wrap180(double d) {
  if (!std::isfinite(d)) return std::numeric_limits<double>::quiet_NaN();
  if (d >= -180.0 && d <= 180.0) return d;
  // The remainder is exact, so this is the value that subtracting (or adding)
  // whole turns one at a time reaches, without its endless loop on huge values.
  double r = std::fmod(d, 360.0);
  // fmod keeps the sign of d, so one turn is enough: 350 becomes -10 and -350 becomes 10.
  if (r > 180.0) r -= 360.0;
  if (r < -180.0) r += 360.0;
  // Adding turns to a negative angle ends on +0.0, never -0.0.
  return r == 0.0 ? 0.0 : r;
}

namespace {

std::optional<double> number_at(const Json& ref, const char* key) {
  const auto it = ref.find(key);
  if (it == ref.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

std::optional<double> tilt_dir(const Json& ref) {
  if (!ref.is_object()) return std::nullopt;
  const std::optional<double> level = number_at(ref, "level");
  const std::optional<double> lowest = number_at(ref, "lowest");
  if (!level || !lowest) return std::nullopt;
  const double d_lo = wrap180(*lowest - *level);
  if (std::fabs(d_lo) < TILT_REF_MIN) return std::nullopt;
  if (const std::optional<double> highest = number_at(ref, "highest")) {
    const double d_hi = wrap180(*highest - *level);
    // A highest equal to level gives 0 and passes, leaving the decision to the lowest.
    if (d_hi * d_lo > 0.0) return std::nullopt;
    // Highest lies opposite to lowest, hence the reversed signs.
    if (std::fabs(d_lo) < TILT_DIR_MIN && std::fabs(d_hi) >= TILT_DIR_MIN) return d_hi > 0.0 ? -1.0 : 1.0;
  }
  if (std::fabs(d_lo) >= TILT_DIR_MIN) return d_lo > 0.0 ? 1.0 : -1.0;
  return std::nullopt;
}

bool tilt_ref_ok(const Json& ref) {
  return tilt_dir(ref).has_value();
}

double tilt_down_sign(const Json& ref) {
  return tilt_dir(ref).value_or(1.0);
}

double pitch_of(const Json& ref, double head_raw) {
  const std::optional<double> level = ref.is_object() ? number_at(ref, "level") : std::nullopt;
  if (!level) throw ValueError("the tilt reference has no level");
  // With direction +1.0 and level 10, a head angle of 30 gives -20, looking down.
  return -tilt_down_sign(ref) * wrap180(head_raw - *level);
}

Json ref_in_frame(const Json& stored, double sign) {
  if (!stored.is_object()) return Json::object();
  if (sign > 0.0) return stored;
  Json out = stored;
  for (const char* key : {"level", "lowest", "highest"}) {
    if (const auto it = out.find(key); it != out.end() && it->is_number()) {
      *it = daderuvid::pyfmt::round(-it->get<double>(), 3);
    }
  }
  return out;
}

}  // namespace pivotta
