/*
 * Readings for the jobs go through an axis's mover: fresh_reading asks the unit first and then
 * shares reading_pos, while settled_reading waits for rest before it looks at the raw reading. The
 * remaining helpers only compare, clamp or format values.
 */
#include "app/jobs/job_support.h"

#include <algorithm>

#include "app/core/helpers.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

std::optional<double> reading_pos(Mover& m) {
  const std::optional<double> raw = m.raw();
  if (!raw) return std::nullopt;
  return m.link().unwrapped(m.sdk, raw);
}

std::optional<double> fresh_reading(Mover& m) {
  m.fresh_pos();
  return reading_pos(m);
}

std::optional<double> settled_reading(Mover& m, double timeout) {
  const std::optional<double> settled = m.settled_pos(timeout);
  // Tested after the wait, so the position the mover returned is dropped when the latest raw
  // reading is empty.
  if (!m.raw()) return std::nullopt;
  return settled;
}

Json r3_json(std::optional<double> x) {
  return x ? Json(r3(*x)) : Json(nullptr);
}

bool within(double x, const Limits& travel) {
  return travel.low <= x && x <= travel.high;
}

double clamp_into(double x, const Limits& travel) {
  return std::min(std::max(x, travel.low), travel.high);
}

std::string safe_travel_text(std::string_view label, double target, std::string_view unit,
                             const Limits& travel) {
  return std::string(label) + ": " + pyfmt::fixed(target, 2) + std::string(unit) +
         " is outside its safe travel (" + pyfmt::fixed(travel.low, 2) + " to " +
         pyfmt::fixed(travel.high, 2) + ") -- a taught tilt limit or a slider end";
}

}  // namespace pivotta
