/*
 * Works out the optics and slider positions of a focus stack from plain numbers. The sensor
 * diagonal gives the blur limit that the diffraction verdict and the sharpest f-number are
 * measured against. The position list takes its length from the position count, so a caller can
 * ask for the count alone and get the same number.
 */
#include "app/stack/optics.h"

#include <algorithm>
#include <cmath>

#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr double AIRY_FACTOR = 2.44;
constexpr double COC_DIVISOR_MM = 1500.0;
constexpr double MIN_MAG_DOF = 0.01;
constexpr double MILD_FACTOR = 1.5;
constexpr double MIN_STEP_MM = 0.001;
constexpr double ROUNDING_ALLOWANCE = 1e-9;
constexpr double EMPTY_SPAN_MM = 1e-6;

}  // namespace

// Millimetres / 1500 x 1000 is / 1.5 in micrometres: a 36 x 24 sensor has a diagonal of 43.27 mm
// and gives 28.8.
double stack_coc_um(double sensor_w, double sensor_h) { return std::hypot(sensor_w, sensor_h) / 1.5; }

double stack_dof_mm(double mag, double fnum, double sensor_w, double sensor_h) {
  const double m = std::max(MIN_MAG_DOF, mag);
  const double c = std::hypot(sensor_w, sensor_h) / COC_DIVISOR_MM;
  return 2.0 * fnum * c * (m + 1.0) / (m * m);
}

double stack_airy_um(double mag, double fnum) {
  const double m = std::max(0.0, mag);
  return AIRY_FACTOR * STACK_WAVELENGTH_UM * fnum * (1.0 + m);
}

double stack_sweet_fnum(double mag, double sensor_w, double sensor_h) {
  const double n0 = stack_coc_um(sensor_w, sensor_h) / (AIRY_FACTOR * STACK_WAVELENGTH_UM);
  return n0 / (1.0 + std::max(0.0, mag));
}

std::string_view stack_diffraction(double mag, double fnum, double sensor_w, double sensor_h) {
  const double a = stack_airy_um(mag, fnum);
  const double t = stack_coc_um(sensor_w, sensor_h);
  if (a <= t) return "sharp";
  if (a <= MILD_FACTOR * t) return "mild";
  return "limited";
}

std::string fstop(double v) {
  if (v < 10.0) {
    std::string text = "f/" + pyfmt::fixed(v, 1);
    // Turns "f/8.0" into "f/8"; 9.96 is first rounded to "10.0" and so ends as "f/10".
    for (std::size_t at = text.find(".0"); at != std::string::npos; at = text.find(".0")) text.erase(at, 2);
    return text;
  }
  return "f/" + pyfmt::fixed(v, 0);
}

std::int64_t stack_position_count(double near_mm, double far_mm, StackSpacing spacing) {
  const double span = std::fabs(far_mm - near_mm);
  if (span < EMPTY_SPAN_MM) return 1;
  if (spacing.count >= 2) return spacing.count;
  const double s = std::max(MIN_STEP_MM, spacing.step_mm);
  // Without the allowance a quotient of 3.0000000000000004 would round up to 4 steps and add a
  // fifth photo.
  const double steps = std::ceil(span / s - ROUNDING_ALLOWANCE);
  // A span of millions of steps is the caller's to refuse; the count itself
  // stays a finite whole number.
  const double n = std::min(steps + 1.0, 9.0e15);
  return std::max<std::int64_t>(2, static_cast<std::int64_t>(n));
}

std::vector<double> stack_positions(double near_mm, double far_mm, StackSpacing spacing) {
  const std::int64_t n = stack_position_count(near_mm, far_mm, spacing);
  if (n == 1) return {near_mm};
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(n));
  const double diff = far_mm - near_mm;
  const double last = static_cast<double>(n - 1);
  // Multiplying out from near_mm keeps rounding errors from piling up along the list. From 10 to 4
  // with 4 positions gives 10, 8, 6, 4; n is at least 2 here, so last is not zero.
  for (std::int64_t i = 0; i < n; ++i) out.push_back(near_mm + (diff * static_cast<double>(i)) / last);
  return out;
}

}  // namespace pivotta
