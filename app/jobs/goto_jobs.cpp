/*
 * Moves one axis to a target, either as a single move (job_goto) or as one frame of a sequence
 * (job_step). Both prefer the numeric move when the link allows it and otherwise steer through a
 * Mover. An exact steered move whose creep run-on is not yet learned is aimed off the target by
 * the model's bias and the link's lean, and its landing can be fed back to the link for later
 * moves. Each job returns a JSON result with the final position and its error, or throws Abort
 * when the target is refused.
 */
#include "app/jobs/goto_jobs.h"

#include <algorithm>
#include <cmath>

#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/jobs/job_support.h"
#include "app/jobs/move_limits.h"
#include "app/jobs/numeric_move.h"
#include "app/jobs/traces.h"
#include "app/motion/mover.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr double SPEED_MATCH = 1e-06;  // two joystick speeds closer than this are one
constexpr double MISS_ERRORS = 3.0;    // a first landing is learned from within this many tuned errors ...
constexpr double MISS_FLOOR = 1.0;     // ... or this, whichever is larger
constexpr double HOLD_STEPS = 3.0;     // a step within this many resolution steps is not moved
constexpr double STEER_COASTS = 2.5;   // a step beyond this many middle-speed carry-ons is steered
// The most nudges an exact step may take; other steps get one.
constexpr int EXACT_NUDGES = 3;

// Whether the link has learned run-on at the axis's creep speed from this side.
bool creep_learned(const Model& model, double side) {
  // Keys are compared with ==, so the creep speed is rounded first; an unrounded one could miss
  // its own entry.
  const double key = r3(model.spec.creep);
  const ExtraRef table = model.extra_table(side);
  return std::any_of(table->begin(), table->end(), [&](const auto& entry) { return entry.first == key; });
}

double side_of(double x) {
  return x >= 0.0 ? 1.0 : -1.0;
}

// Positive when the axis ended above the target; null when there is no final reading.
Json error_of(const std::optional<double>& final, double target) {
  return final ? r3_json(*final - target) : Json(nullptr);
}

}  // namespace

Json job_goto(ILink& link, UnitDevice& dev, const std::string& sdk, double target, bool precise,
              GotoJobOptions options) {
  const std::string label = link.label_for(sdk);
  const ModelRef model = link.model_for(sdk);
  const AxisSpec& spec = model->spec;

  if (numeric_ok(link, sdk)) {
    // The head's own move: refused before anything moves when it would leave
    // the safe travel; nothing is learned from it.
    if (const std::optional<Limits> lim = move_limits(link, sdk); lim && !within(target, *lim)) {
      throw Abort(safe_travel_text(label, target, spec.unit, *lim));
    }
    // An empty result falls through to the steered move below.
    if (std::optional<Json> r = numeric_goto(link, dev, sdk, target, label, model)) {
      const Json final = (*r)["final"];
      (*r)["target"] = r3(target);
      (*r)["error"] = final.is_number() ? r3_json(final.get<double>() - target) : Json(nullptr);
      (*r)["lean"] = 0.0;
      return *r;
    }
  }

  Mover m(link, dev, sdk, label, model, link.clock(), link.limits_for(sdk, std::nullopt));
  double side = side_of(options.approach);
  // An approach of 0 leaves the side to the current position: upwards when the target is at or
  // above it, or when there is no reading.
  if (options.approach == 0.0) {
    const std::optional<double> p = fresh_reading(m);
    side = !p || target >= *p ? 1.0 : -1.0;
  }
  double lean = 0.0;
  double bias = 0.0;
  // Once run-on at creep speed is learned for this side, both corrections stay 0 and the aim is
  // the target itself.
  if (precise && !creep_learned(*model, side)) {
    lean = link.lean(sdk, side);
    bias = model->bias_for(side);
  }
  // The expected miss is taken off beforehand: target 10 with bias 0.3 and lean 0.1 aims at 9.6.
  // Near an edge this can push the aim outside the limits though the target is inside, hence the
  // clamp.
  double aim = target - (bias + lean);
  // A target outside the limits keeps its aim: the mover refuses it.
  if (m.limits && within(target, *m.limits)) aim = clamp_into(aim, *m.limits);

  // The top speed is used only for a coarse move, and only when the model has a coast measured at
  // that speed.
  double fast = FAST_SPEED;
  if (!precise && std::any_of(model->coasts.begin(), model->coasts.end(), [](const auto& point) {
        return std::fabs(point.first - FAST_TOP) < SPEED_MATCH;
      })) {
    fast = FAST_TOP;
  }
  const std::filesystem::path folder = link.trace_dir();
  const bool traced = precise && !folder.empty();
  // The trace has to exist before go_to runs, as it is written out from the mover afterwards.
  if (traced) m.trace.emplace();

  // The aim may be shifted, so a precise move also passes the real target as `judge`.
  const GotoResult moved = m.go_to(aim, {.fast = fast,
                                         .creep = precise ? spec.creep : MID_SPEED,
                                         .one_direction = precise,
                                         .approach = side,
                                         .finish = precise,
                                         .reapproach = options.reapproach,
                                         .accept = options.accept,
                                         .judge = precise ? std::optional<double>(target) : std::nullopt,
                                         .short_tol = options.short_tol,
                                         .over_tol = options.over_tol});
  Json r = moved.to_json();
  // Done before the refusal below is thrown, so a refused precise move leaves a trace too.
  if (traced) {
    Json copy = r;
    copy["error"] = error_of(moved.final, target);
    write_move_trace(folder, label, target, aim, side, copy, *m.trace, *link.clock());
  }
  if (moved.reason == "outside the safe travel")
    throw Abort(safe_travel_text(label, target, spec.unit, *m.limits));

  r["target"] = r3(target);
  r["error"] = error_of(moved.final, target);
  if (precise && moved.final) {
    const double error = *r3(std::optional<double>(*moved.final - target));
    link.note_landing(sdk, error);
    if (moved.reason != "limit") {
      // Learning uses the first landing where there is one, because the final position may include
      // later corrections.
      const double e = moved.first ? *moved.first - target : error;
      const bool creep_tier = moved.first_speed && std::fabs(*moved.first_speed - spec.creep) < SPEED_MATCH;
      // Looked up again: the move's own stops may have taught run-on.
      const bool learned_now = creep_learned(*model, side);
      // With err_max 0.2 the tuned bound is 0.6, so the floor of 1.0 applies; with 0.5 it is 1.5.
      // A larger miss teaches nothing.
      if (creep_tier && !learned_now && std::fabs(e) <= std::max(MISS_ERRORS * model->err_max, MISS_FLOOR)) {
        link.learn_landing(sdk, side, e, *model);
      }
    }
  }
  r["lean"] = r3(lean);
  return r;
}

// The sign of `travel` is the sequence's direction, 0 meaning none; `final` marks the last frame,
// which is placed exactly even when `precise` is false.
Json job_step(ILink& link, UnitDevice& dev, const std::string& sdk, double target, double travel,
              bool precise, bool final, double gain) {
  const Clock& clock = *link.clock();
  const double started = clock.now();
  const std::string label = link.label_for(sdk);
  const ModelRef model = link.model_for(sdk);
  const AxisSpec& spec = model->spec;
  Mover m(link, dev, sdk, label, model, link.clock(), link.limits_for(sdk, std::nullopt));

  std::optional<double> p = fresh_reading(m);
  if (!p) throw Abort(label + ": no position reading");
  // Checked before the hold test, so a frame outside the safe travel aborts even if the axis is
  // already close to it.
  if (const std::optional<Limits> safe = move_limits(link, sdk); safe && !within(target, *safe)) {
    throw Abort(label + ": this frame (" + pyfmt::fixed(target, 2) + std::string(spec.unit) +
                ") is outside the safe travel");
  }

  Json r = Json::object();
  r["target"] = r3(target);
  r["held"] = false;
  r["nudged"] = false;
  r["gain"] = nullptr;
  // Where the frame ended, its error and its time, set together.
  const auto end_at = [&](const std::optional<double>& at) {
    r["final"] = r3_json(at);
    r["error"] = error_of(at, target);
    r["seconds"] = r3(clock.now() - started);
  };

  // With eps 0.05 and res 0.03 the hold band is 0.09.
  const double hold = std::max(spec.eps, HOLD_STEPS * spec.res);
  double rem = target - *p;
  // Already past this frame's target in the direction of travel.
  const bool ahead = travel != 0.0 && rem * travel < 0.0;
  // A middle frame is held inside the band, or at any distance once passed, since the travel
  // continues that way. The last frame is held only when slightly passed; if it is short by any
  // amount it still moves.
  const bool held = final
                        ? ahead && std::fabs(rem) <= std::max(hold, std::min(model->err_max, PRECISE_ACCEPT))
                        : std::fabs(rem) <= hold || ahead;
  if (held) {
    r["held"] = true;
    end_at(p);
    return r;
  }

  // On the last frame rem can be exactly 0 here, which counts as the negative side.
  const double side = rem > 0.0 ? 1.0 : -1.0;
  const bool exact = precise || final;
  if (numeric_ok(link, sdk)) {
    if (const std::optional<Json> nr = numeric_goto(link, dev, sdk, target, label, model)) {
      const Json at = (*nr)["final"];
      end_at(at.is_number() ? std::optional<double>(at.get<double>()) : std::nullopt);
      r["how"] = "numeric";
      return r;
    }
  }

  // A short step that need not be exact skips steering and goes straight to a nudge: with a coast
  // of 0.4 and hold 0.09, that is anything up to 1.09.
  if (exact || std::fabs(rem) > STEER_COASTS * model->coast(MID_SPEED) + hold) {
    const bool corr = exact && !creep_learned(*model, side);
    const double lean = corr ? link.lean(sdk, side) : 0.0;
    double aim = corr ? target - (model->bias_for(side) + lean) : target;
    if (m.limits) aim = clamp_into(aim, *m.limits);
    // `finish` is off here; the nudges below close what remains.
    const GotoResult moved = m.go_to(aim, {.fast = FAST_SPEED,
                                           .creep = exact ? spec.creep : MID_SPEED,
                                           .one_direction = exact,
                                           .approach = side,
                                           .finish = false,
                                           .judge = exact ? std::optional<double>(target) : std::nullopt});
    p = moved.final;
    // Without any reading rem becomes 0 and p stays empty, so learning and nudging are skipped and
    // the result reports null.
    if (!p) p = settled_reading(m);
    rem = p ? target - *p : 0.0;
    if (p && corr) link.learn_landing(sdk, side, (moved.first ? *moved.first : *p) - target, *model);
  }

  // rem * side is positive while the axis is still short. With side 1 and hold 0.09, rem 0.2 is
  // nudged on any frame, but rem -0.2, an overshoot, only on the last.
  if (p && (rem * side > hold || (final && std::fabs(rem) > hold))) {
    double g = gain;
    for (int k = 0; k < (exact ? EXACT_NUDGES : 1); ++k) {
      const NudgeResult nd = m.nudge(target, {.gain = g});
      r["nudged"] = true;
      // A gain returned by one nudge drives the next and is reported to the caller; r["gain"]
      // stays null if none was returned.
      if (nd.gain) {
        g = *nd.gain;
        r["gain"] = g;
      }
      // Updated before the no-movement exit, so the result carries the latest reading. p is only
      // ever replaced by a real value, which keeps the *p below valid.
      if (nd.final) p = nd.final;
      if (!nd.moved || *nd.moved == 0.0) break;
      rem = target - *p;
      // A frame that is not the last stops once reached or passed; the last one
      // goes on nudging back.
      if (std::fabs(rem) <= PRECISE_ACCEPT || (!final && rem * side <= 0.0)) break;
    }
  }
  end_at(p);
  return r;
}

}  // namespace pivotta
