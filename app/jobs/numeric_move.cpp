/*
 * Places an axis by sending the head a value and watching the readings until the axis rests.
 * numeric_goto runs the sequence: a fresh reading, a joystick lead-in when the target is far, then
 * up to two rounds of sending a value and waiting. The value is worked out again after the lead-in
 * and before a second round, because it rests on the reading current at that moment. Trace rows
 * gather along the way and are written only if the move ends without an exception.
 */
#include "app/jobs/numeric_move.h"

#include <cmath>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/jobs/job_support.h"
#include "app/jobs/traces.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr int ATTEMPTS = 2;             // the first numeric move and one more
constexpr double BUDGET_EXTRA_S = 8.0;  // added to a move's distance over its rate
constexpr double MOVED_STEPS = 2.0;     // a change of this many resolution steps is movement
constexpr double NEAR_STILL_S = 0.8;    // within the tolerance and still this long: arrived
constexpr double OFF_STILL_S = 3.0;     // outside it and still this long: given up
constexpr double NO_MOVE_S = 6.0;       // ... at the earliest when no movement was seen
constexpr double WAIT_PAUSE_S = 0.15;
constexpr double AFTER_WAIT_S = 0.3;
constexpr double STOP_SETTLE_S = 1.0;
constexpr double LEADIN_BUDGET_S = 60.0;
constexpr double LEADIN_CYCLE_S = 0.1;
constexpr double PROGRESS = 1e-06;
constexpr double NO_PROGRESS_S = 4.0;
constexpr double REST_S = 6.0;  // the axis comes to rest after a lead-in within this

// A position in a trace row: 3 decimals in the shortest form, "None" without.
std::string trace_pos(std::optional<double> p) {
  return p ? pyfmt::repr(r3(*p)) : "None";
}

std::string wall_text(const Clock& clock) {
  return pyfmt::fixed(clock.wall(), 3);
}

void stop_quietly(UnitDevice& dev) {
  try_or([&] { dev.stop(STOP_SETTLE_S); });
}

}  // namespace

double figure(const AxisFigures& figures, std::string_view sdk) {
  for (const auto& [name, value] : figures) {
    if (name == sdk) return value;
  }
  throw KeyError("no device axis named '" + std::string(sdk) + "'");
}

double numeric_budget(std::string_view sdk, double distance) {
  // A pan of 90 degrees gets 90 / 12.0 + 8.0 = 15.5 s, whichever way it goes.
  return std::fabs(distance) / figure(NUMERIC_RATE, sdk) + BUDGET_EXTRA_S;
}

std::optional<std::vector<double>> numeric_legs(Mover& m, const std::string& sdk, double target) {
  const std::optional<double> raw = m.raw();
  if (!raw) return std::nullopt;
  const std::optional<double> p = m.link().unwrapped(m.sdk, raw);
  if (!p) return std::nullopt;
  if (sdk == "slide") return std::vector<double>{target};
  // Adds the distance left to the raw reading, which keeps the counted turns out of the value: raw
  // 170, unwrapped 530 and target 550 give 190.
  return std::vector<double>{*raw + (target - *p)};
}

void send_numeric(UnitDevice& dev, const std::string& sdk, double value) {
  dev.numeric_move(sdk, pyfmt::round(value, 3));
}

std::optional<double> numeric_wait(MoverLink& link, UnitDevice& dev, Mover& m, double want, double tol,
                                   double limit_s, const std::string& label) {
  const Clock& clock = *m.clock();
  const double res = m.spec.res;
  const double t0 = clock.now();
  std::optional<double> last = fresh_reading(m);
  // Time of the last movement seen; both standstill tests below measure from it.
  double since = t0;
  bool moved = false;
  for (;;) {
    if (link.stop_requested()) {
      stop_quietly(dev);
      throw Abort("stopped");
    }
    link.report_maybe(dev);
    if (clock.now() - t0 > limit_s) {
      stop_quietly(dev);
      throw Abort(label + " did not finish its move in time");
    }
    const std::optional<double> p = fresh_reading(m);
    const double now = clock.now();
    // Compared with the last position that counted as movement, not with the previous reading, so
    // a slow creep adds up until it passes the threshold and restarts the standstill time.
    if (p && (!last || std::fabs(*p - *last) > MOVED_STEPS * res)) {
      since = now;
      // A first reading after a missing one is no movement.
      moved = moved || last.has_value();
      last = p;
    }
    // A missing reading counts as not near and leaves `since` alone, so a long run of missing
    // readings ends the wait through the off-target test.
    const bool near = p && std::fabs(*p - want) <= tol;
    if (near && now - since >= NEAR_STILL_S) break;
    // Until movement is seen the head has 6.0 s to start; once it has moved, 3.0 s of standing
    // still outside the tolerance is enough.
    if (!near && now - since >= OFF_STILL_S && (moved || now - t0 >= NO_MOVE_S)) break;
    clock.sleep(WAIT_PAUSE_S);
  }
  clock.sleep(AFTER_WAIT_S);
  // The caller gets a new reading taken after the extra pause, not the one that ended the loop.
  return fresh_reading(m);
}

void numeric_leadin(MoverLink& link, UnitDevice& dev, Mover& m, const std::string& sdk, double target,
                    std::vector<TraceRow>& rows) {
  const Clock& clock = *m.clock();
  const std::optional<double> here = reading_pos(m);
  if (!here || std::fabs(target - *here) <= figure(LEADIN_FROM, sdk)) return;
  const double window = figure(LEADIN_WINDOW, sdk);
  // The clamp can bring the goal close: pan at 70, a target of 90 and a high limit of 74 leave
  // only 4, which is inside the 5.0 window, so the joystick is not used.
  if (m.limits) {
    target = clamp_into(target, *m.limits);
    if (std::fabs(target - *here) <= window) return;
  }
  const double sign = target > *here ? 1.0 : -1.0;
  const double speed = sign * figure(LEADIN_SPEED, sdk);
  rows.push_back({"lead-in", pyfmt::fixed_signed(speed, 3), wall_text(clock), trace_pos(here), "sent",
                  "joystick to within " + pyfmt::repr(window)});

  const double t0 = clock.now();
  double last = *here;
  double last_change = t0;
  std::string reason = "budget";
  try {
    while (clock.now() - t0 < LEADIN_BUDGET_S) {
      if (link.stop_requested()) throw Abort("stopped");
      const double tick = clock.now();
      dev.joystick(joystick_for(sdk, speed));
      if (const std::optional<double> p = reading_pos(m)) {
        if (std::fabs(*p - last) > PROGRESS) {
          last = *p;
          last_change = tick;
        }
        // The distance is signed by the direction of travel, so an axis that has run past the
        // target also ends the lead-in: going up to 50, a reading of 52 leaves -2.
        if ((target - *p) * sign <= window) {
          reason = "near";
          break;
        }
      }
      if (tick - last_change > NO_PROGRESS_S) {
        reason = "no progress";
        break;
      }
      link.report_maybe(dev);
      // Sleeps only for what is left of the cycle, and not at all when the work took longer than
      // 0.1 s.
      clock.sleep(std::max(0.0, LEADIN_CYCLE_S - (clock.now() - tick)));
    }
  } catch (...) {
    // However the lead-in ends, the axis is stopped first.
    stop_quietly(dev);
    throw;
  }
  // Near, no progress and budget all end here, and the numeric move follows in each case. The axis
  // is stopped and settled first so that the next value is computed from a reading at rest.
  stop_quietly(dev);
  m.settled_pos(REST_S);
  rows.push_back({"lead-in", "", wall_text(clock), trace_pos(reading_pos(m)), "", reason});
}

std::optional<Json> numeric_goto(ILink& link, UnitDevice& dev, const std::string& sdk, double target,
                                 const std::string& label, ModelRef model) {
  Mover m(link, dev, sdk, label, std::move(model), link.clock(), link.limits_for(sdk, std::nullopt));
  const Clock& clock = *link.clock();
  if (!fresh_reading(m)) return std::nullopt;
  std::optional<std::vector<double>> legs = numeric_legs(m, sdk, target);
  const double tol = figure(NUMERIC_TOL, sdk);
  const double t0 = clock.now();
  std::vector<TraceRow> rows;
  if (!legs) return std::nullopt;

  const std::optional<double> here = reading_pos(m);
  if (here && std::fabs(target - *here) > figure(LEADIN_FROM, sdk)) {
    numeric_leadin(link, dev, m, sdk, target, rows);
    // The lead-in may have moved the axis, so the value from before it no longer matches the
    // readings.
    legs = numeric_legs(m, sdk, target);
    if (!legs) return std::nullopt;
  }

  std::optional<double> first;
  std::optional<double> p = reading_pos(m);
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    for (const double value : *legs) {
      // The readings the value was computed from, read again.
      const std::optional<double> raw0 = m.raw();
      const std::optional<double> p0 = raw0 ? m.link().unwrapped(sdk, raw0) : std::nullopt;
      if (!raw0 || !p0) throw Abort(label + ": no position reading");
      // Reverses the sum in numeric_legs to give the wait its goal in unwrapped units: raw 170,
      // unwrapped 530 and value 190 give 550. The slide's value is already in those units.
      const double want = sdk == "slide" ? value : *p0 + (value - *raw0);
      rows.push_back(
          {"numeric", "", wall_text(clock), trace_pos(p0), "sent", "value " + pyfmt::fixed(value, 3)});
      send_numeric(dev, sdk, value);
      p = numeric_wait(link, dev, m, want, tol, numeric_budget(sdk, want - *p0), label);
      rows.push_back({"numeric", "", wall_text(clock), trace_pos(p), "", "settled"});
    }
    // Keeps the landing of the first round that gave a position; a retry changes only `p`.
    if (!first) first = p;
    if (p && std::fabs(*p - target) <= tol) break;
    if (attempt + 1 < ATTEMPTS) {
      // The second round starts from where the axis settled. Without a reading the loop ends, and
      // the record says "numeric off".
      legs = numeric_legs(m, sdk, target);
      if (!legs) break;
    }
  }

  const bool arrived = p && std::fabs(*p - target) <= tol;
  Json out = Json::object();
  out["final"] = r3_json(p);
  out["first"] = r3_json(first);
  out["reason"] = arrived ? "target" : "numeric off";
  out["how"] = "numeric";
  out["seconds"] = r3(clock.now() - t0);

  const std::filesystem::path folder = link.trace_dir();
  if (!folder.empty()) {
    // The error goes into a copy made for the trace; the record returned to the caller does not
    // carry it.
    Json traced = out;
    traced["error"] = p ? r3_json(*p - target) : Json(nullptr);
    write_move_trace(folder, label, target, target, 1.0, traced, rows, clock);
  }
  return out;
}

}  // namespace pivotta
