// The arithmetic of a focus stack: the depth of field of one photo, the circle
// of confusion it is measured against, the diffraction blur (Airy disk), the
// marked f-number at which that blur just reaches the circle of confusion, a
// three-level diffraction verdict, an f-number as text, and the evenly spaced
// slider positions from the near end to the far end.
//
// Magnification is the subject's size on the sensor over its real size (1.0 is
// 1:1); f-numbers are the ones marked on the lens (the working aperture close
// up is fnum x (1 + mag)); sensor sizes, depths and positions are millimetres,
// the circle of confusion and the Airy disk micrometres. Nothing here rounds.
//
// Pure functions without state, safe on any thread; nothing reads time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pivotta {

// The wavelength of light in the Airy disk, micrometres.
inline constexpr double STACK_WAVELENGTH_UM = 0.55;
// The marked apertures the plan line lists photos and verdicts for, in order.
inline constexpr std::array<double, 6> STACK_STOPS = {4.0, 5.6, 8.0, 11.0, 16.0, 22.0};

// Total depth of field 2 N c (m + 1) / m^2 in mm, with m at least 0.01 and c the
// sensor diagonal / 1500.
double stack_dof_mm(double mag, double fnum, double sensor_w, double sensor_h);
// The sensor diagonal / 1500, in micrometres.
double stack_coc_um(double sensor_w, double sensor_h);
// 2.44 x wavelength x fnum x (1 + m), in micrometres, with m at least 0.
double stack_airy_um(double mag, double fnum);
// The marked f-number whose Airy disk equals the circle of confusion (not
// snapped to a stop).
double stack_sweet_fnum(double mag, double sensor_w, double sensor_h);
// "sharp" (blur within the circle of confusion), "mild" (within 1.5 times it)
// or "limited"; a blur exactly on a threshold takes the better verdict.
std::string_view stack_diffraction(double mag, double fnum, double sensor_w, double sensor_h);
// "f/5.6", "f/8", "f/10" (a value below 10 that rounds to 10.0), "f/22".
std::string fstop(double v);

// How the positions are spaced: by a largest step, or by a number of photos
// (used when it is 2 or more; otherwise the step rule applies).
struct StackSpacing {
  double step_mm = 0.0;
  std::int64_t count = 0;
};

// The number of positions stack_positions gives, without the list: 1 when the
// ends are closer than 1e-6 mm, else the count, or at least 2 by the step (at
// least 0.001 mm; a span of k steps, give or take 1e-9, gives k + 1).
std::int64_t stack_position_count(double near_mm, double far_mm, StackSpacing spacing);
// Evenly spaced positions from near_mm to far_mm, both included, near end first
// (descending when far is below near).
std::vector<double> stack_positions(double near_mm, double far_mm, StackSpacing spacing);

}  // namespace pivotta
