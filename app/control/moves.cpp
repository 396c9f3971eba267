/*
 * Works out typed moves and words what came of them. plan_move turns the request into a change as
 * the user sees it, then into a delta in the unit's own direction; move_end converts the unit's
 * start and final readings back and compares them with the amount asked. Both flip TILT by
 * tilt_down_sign, so a move needs the same tilt reference at its start and its end. The unwind
 * functions decide on and word the turn back of a wound axis.
 */
#include "app/control/moves.h"

#include <cmath>

#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/control/readings.h"
#include "app/jobs/small_jobs.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// A change smaller than this asks nothing of the unit.
constexpr double MOVE_MIN = 1e-09;
// The landing tolerance of a slide move's end line, in centimetres.
constexpr double SLIDE_LANDING_TOL = 0.1;

int decimals_of(const std::string& logical) { return logical == "SLIDE" ? 3 : 2; }

std::string signed_text(double v, const std::string& logical) {
  return pyfmt::fixed_signed(v, decimals_of(logical)) + std::string(axis_unit(logical));
}

// A missing key, a value of another type and a result that is no object all read as none, so
// callers have one case to handle.
std::optional<double> number(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Takes the change as the user sees it, where up is positive, not the unit's delta.
std::string direction(const std::string& logical, double change) {
  if (logical != "TILT") return "";
  return change > 0.0 ? " (up)" : " (down)";
}

}  // namespace

// The first number agrees with decimals_of, so the field and the messages use the same number of
// places.
MoveField move_field(const std::optional<std::string>& logical) {
  if (!logical) return MoveField{};
  if (*logical == "SLIDE") return MoveField{3, -100.0, 100.0, 0.5, std::string(axis_unit("SLIDE"))};
  return MoveField{2, -720.0, 720.0, 1.0, std::string(axis_unit(*logical))};
}

// Walks LOGICAL rather than the map, so the axes come out in that fixed order.
std::vector<std::string> move_axes(const ByKey<AxisPlace>& axis_map) {
  std::vector<std::string> out;
  for (std::string_view axis : LOGICAL) {
    if (axis_map.find(std::string(axis)) != axis_map.end()) out.emplace_back(axis);
  }
  return out;
}

MovePlan plan_move(const MoveAsk& ask) {
  MovePlan plan;
  const std::string& axis = ask.logical;
  const bool tilt = axis == "TILT";
  if (tilt && !tilt_ref_ok(ask.tilt_ref)) {
    plan.warning =
        "MOVE: set the tilt LIMITS first (the TILT row on this tab) -- the tool will not tilt by a typed amount without "
        "them.";
    return plan;
  }
  // TILT is read against its taught reference, so a zero point is put aside for it.
  const std::optional<double> zero = tilt ? std::nullopt : ask.zero;
  const double now = *axis_view(axis, ask.raw, zero, ask.tilt_ref);
  double change = ask.value;
  if (ask.to) {
    // At 170 and asked for -170, the plain difference is -340; without a zero point it wraps to
    // 20, while with one the full -340 stays.
    change = ask.value - now;
    // Without a zero point a head takes the shorter way, at most half a turn.
    if ((axis == "PAN" || axis == "TURN") && !zero) change = wrap180(change);
  }
  // Written as a negation so that a NaN also ends here, with no move and no warning.
  if (!(std::fabs(change) >= MOVE_MIN)) return plan;
  plan.go = true;
  plan.change = change;
  // With a down sign of 1, a change of +5 (up) becomes a delta of -5.
  plan.delta = tilt ? -tilt_down_sign(ask.tilt_ref) * change : change;
  const std::string dir = direction(axis, change);
  if (ask.to) {
    plan.line = "Moving " + axis + " to " + signed_text(ask.value, axis) + " (from " + signed_text(now, axis) + ", " +
                signed_text(change, axis) + dir + "), precisely.";
  } else {
    plan.line = "Moving " + axis + " by " + signed_text(change, axis) + dir + ", precisely.";
  }
  return plan;
}

std::string move_error(const Json& result) {
  if (!result.is_object()) return "";
  const auto it = result.find("error");
  if (it == result.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

MoveEnd move_end(const MovePending& p, const Json& result, const Json& tilt_ref) {
  const std::string head = p.to_value ? "MOVE TO" : "MOVE BY";
  const std::string& axis = p.logical;
  if (result.is_object()) {
    // A reported error goes before the readings, even when both are there.
    if (const auto e = result.find("error"); e != result.end() && e->is_string()) {
      return {head + " " + axis + ": " + e->get<std::string>(), std::string(C_RED), false};
    }
  }
  const std::optional<double> start = number(result, "start");
  const std::optional<double> final = number(result, "final");
  if (!start || !final) return {head + " " + axis + ": finished, but no final reading.", std::string(C_WARN), false};
  double moved = *final - *start;
  // Undoes the flip of plan_move: with a down sign of 1, readings from 10 to 5 are 5 up. p.amount
  // must count up as positive too.
  if (axis == "TILT") moved = -tilt_down_sign(tilt_ref) * moved;
  const double off = moved - p.amount;
  const double tol = axis == "SLIDE" ? SLIDE_LANDING_TOL : PRECISE_ACCEPT;
  // A landing outside the tolerance changes only the colour; the result still ends in true, as
  // both readings were there.
  const std::string colour(std::fabs(off) <= tol ? C_TEAL : C_WARN);
  const double seconds = number(result, "seconds").value_or(0.0);
  const std::string secs = pyfmt::fixed(seconds, 0);
  std::string line;
  if (p.to_value) {
    // The reading shown is the target plus the miss, not the raw final value, so it stands in the
    // same frame as the number asked: asked 30 and 0.1 short reads 29.9.
    line = "MOVE TO " + axis + ": asked " + signed_text(*p.to_value, axis) + ", reads " +
           signed_text(*p.to_value + off, axis) + " by the unit's own reading (" + signed_text(off, axis) + " off) in " +
           secs + " s.";
  } else {
    line = "MOVE BY " + axis + ": asked " + signed_text(p.amount, axis) + ", moved " + signed_text(moved, axis) +
           " by the unit's own reading (" + signed_text(off, axis) + " off) in " + secs + " s.";
  }
  return {line, colour, true};
}

// Counts either direction alike; exactly UNWIND_HALF_TURN is not yet due.
bool unwind_due(double turned) { return std::fabs(turned) > UNWIND_HALF_TURN; }

std::string unwind_question(const std::string& logical, double turned) {
  return "Turn " + logical + " back " + pyfmt::fixed(std::fabs(turned), 0) +
         "° the way it came, to where it was when the tool connected? Check that nothing is in the way.\n\n"
         "Stored positions (P1-P6) set while it was wound still point at the wound angle: set them again afterwards.";
}

std::string unwind_line(const std::string& logical, double turned) {
  return "Unwinding " + logical + ": " + pyfmt::fixed(std::fabs(turned), 0) + "° back the way it came.";
}

// The error text "stopped" is no failure and gives no message, just like a result without an
// error.
std::optional<std::string> unwind_failure(const std::string& display, const Json& result) {
  const std::string error = move_error(result);
  if (error.empty() || error == "stopped") return std::nullopt;
  return display + ": UNWIND move did not finish -- " + error;
}

}  // namespace pivotta
