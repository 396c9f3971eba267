/*
 * Turns the pads' deflections into speeds for the units. The pad events only write JogState;
 * jog_tick reads it together with the window's inputs and answers with nothing, a release_all or a
 * send. Two flags carry over between ticks: stop_latched blocks sending until both pads are free,
 * and jog_was_active remembers that a release is still owed.
 */
#include "app/control/jog.h"

#include <algorithm>
#include <cmath>

#include "app/core/tilt_ref.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// A deflection must pass this before Shift chooses an axis.
constexpr double SHIFT_CHOOSE = 0.08;

}  // namespace

void JogState::xy_moved(double px, double py) {
  x = px;
  y = py;
  xy_held = true;
}

void JogState::xy_released() {
  x = 0.0;
  y = 0.0;
  xy_held = false;
  shift_axis.reset();
}

void JogState::s_moved(double px) {
  s = px;
  s_held = true;
}

void JogState::s_released() {
  s = 0.0;
  s_held = false;
}

// Clearing jog_was_active keeps the next tick with free pads from answering release_all. With no
// pad held there is nothing to latch.
void JogState::stop() {
  stop_latched = held();
  jog_was_active = false;
}

bool JogState::release() {
  const bool was = jog_was_active;
  jog_was_active = false;
  if (held()) stop_latched = true;
  return was;
}

JogAction jog_tick(JogState& st, const JogInputs& in) {
  JogAction out;
  if (!st.held()) {
    st.stop_latched = false;
    if (st.jog_was_active) {
      st.jog_was_active = false;
      out.kind = JogAction::Kind::release_all;
    }
    return out;
  }
  // jog_was_active stays as it is here, so letting go after a busy spell still brings the release.
  if (st.stop_latched || in.busy) return out;

  static const ByKey<AxisPlace> none;
  const ByKey<AxisPlace>& map = in.axis_map != nullptr ? *in.axis_map : none;
  const auto has = [&map](const char* axis) { return map.find(axis) != map.end(); };

  const std::string horizontal = has("TURN") ? "TURN" : "PAN";
  double x = st.x;
  double y = st.y;
  std::string lock = in.lock;
  // With one of the two axes missing, a lock could silence the only one left, so it is dropped.
  if (!(has(horizontal.c_str()) && has("TILT"))) lock = "xy";
  if (lock == "x") y = 0.0;
  if (lock == "y") x = 0.0;

  if (in.shift) {
    // The choice is made once and stays until Shift or the pad is let go: x 0.05 and y 0.09 choose
    // 'y', and x is dropped from then on. A tie goes to 'x'.
    if (!st.shift_axis && std::max(std::fabs(x), std::fabs(y)) > SHIFT_CHOOSE) {
      st.shift_axis = std::fabs(x) >= std::fabs(y) ? 'x' : 'y';
    }
    if (st.shift_axis == 'x') y = 0.0;
    if (st.shift_axis == 'y') x = 0.0;
  } else {
    st.shift_axis.reset();
  }

  // Pushing up tilts the camera up however the head is mounted, once the
  // reference tells which way is down.
  const double tsign = tilt_ref_ok(in.tilt_ref) ? -tilt_down_sign(in.tilt_ref) : 1.0;
  const std::pair<std::string, double> wanted[] = {
      {horizontal, x * in.top}, {"TILT", y * in.top * tsign}, {"SLIDE", st.s * in.top}};

  ByKey<AxisSpeeds> per_unit;
  for (const auto& [logical, speed] : wanted) {
    const auto place = map.find(logical);
    if (place == map.end()) continue;
    per_unit[place->second.mac][place->second.sdk] = daderuvid::pyfmt::round(speed, 4);
  }
  out.kind = JogAction::Kind::send;
  for (const std::string& mac : in.links) {
    if (!in.linked.contains(mac)) continue;
    const auto it = per_unit.find(mac);
    // A linked unit with none of the wanted axes still gets an entry, with no speeds in it.
    out.sends.emplace_back(mac, it == per_unit.end() ? AxisSpeeds{} : it->second);
  }
  st.jog_was_active = true;
  return out;
}

double slider_fraction(int percent) { return percent / 100.0; }

std::string percent_label(int percent) { return std::to_string(percent) + " %"; }

}  // namespace pivotta
