// Joystick playback of one axis along its sampled curve, and the arguments a
// run builds for it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/jobs/job_support.h"
#include "app/keyframes/directions.h"
#include "app/keyframes/rt_jobs.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr double PLAY_WAIT_S = 0.02;      // the wait for the start looks this often
constexpr double SPACING_ALONE_S = 0.1;   // the spacing of a single sample
constexpr double PLAY_STOP_SETTLE_S = 1.0;
constexpr double TOL_EPS = 10.0;          // the tolerance: at least this many eps,
constexpr double TOL_SPAN = 0.15;         // else this share of the curve's span
constexpr double TOL_SPAN_MIN = 1e-6;

// An empty run has no mean error, so rms and max are null rather than 0. Errors of 3 and -4 give
// rms 3.536 and max 4.
Json play_result(const std::vector<double>& errs, std::optional<double> final) {
  Json out = Json::object();
  if (errs.empty()) {
    out["rms"] = nullptr;
    out["max"] = nullptr;
  } else {
    double squares = 0.0;
    double largest = 0.0;
    for (const double e : errs) {
      squares += e * e;
      largest = std::max(largest, std::fabs(e));
    }
    out["rms"] = r3(std::sqrt(squares / static_cast<double>(errs.size())));
    out["max"] = r3(largest);
  }
  out["final"] = r3_json(final);
  return out;
}

}  // namespace

// Picks the sample nearest to t, held within the curve: with 0.05 s spacing, t = 0.12 is 2.4 steps
// and gives sample 2.
std::size_t play_index(double t, double dt_s, std::size_t n) {
  if (n == 0) return 0;
  // nearbyint rounds an exact half to the even neighbour in the default mode.
  const double i = std::nearbyint(t / dt_s);
  // The negated test also sends a NaN to sample 0, and the upper end is compared as a double so
  // that the cast never sees a value out of range.
  if (!(i > 0.0)) return 0;
  const double last = static_cast<double>(n - 1);
  return i >= last ? n - 1 : static_cast<std::size_t>(i);
}

Json job_play(ILink& link, UnitDevice& dev, const std::string& sdk, const PlayArgs& args) {
  const std::string label = link.label_for(sdk);
  const ModelRef model = link.model_for(sdk);
  Mover m(link, dev, sdk, label, model, link.clock(), link.limits_for(sdk, std::nullopt));
  const Clock& clock = *link.clock();
  const PlaySamples& s = args.samples;
  // The first two samples set the spacing for the whole curve, so the samples must be evenly
  // spaced and start at time 0.
  const double dt_s = s.size() >= 2 ? s[1].t - s[0].t : SPACING_ALONE_S;
  const double end_t = s.empty() ? 0.0 : s.back().t;
  const auto at = [&](double t) -> const PlaySample& { return s[play_index(t, dt_s, s.size())]; };

  std::vector<double> errs;
  std::optional<double> behind_since;
  double last_new = clock.now();
  std::optional<double> last_at;

  bool stopped = false;
  // The flag is set before the call, so the stop is sent at most once, and a stop that fails does
  // not replace the exception on its way out.
  const auto stop_once = [&] {
    if (stopped) return;
    stopped = true;
    try_or([&] { dev.stop(PLAY_STOP_SETTLE_S); });
  };

  try {
    while (clock.now() < args.t_start) {
      if (link.stop_requested()) throw Abort("stopped");
      link.report_maybe(dev);
      clock.sleep(PLAY_WAIT_S);
    }
    // No samples: nothing to play, ended at once as a single sample at time 0.
    while (!s.empty()) {
      if (link.stop_requested()) throw Abort("stopped");
      const double tick = clock.now();
      const double t = tick - args.t_start;
      if (t >= end_t) break;
      const double want = at(t).value;
      // The velocity is read `lead` seconds ahead, because the axis answers a command late; the
      // position wanted is the one for now.
      const double v_ahead = at(t + args.lead).velocity;
      const std::optional<double> p = m.pos();
      const std::optional<double> stamp = try_or([&] { return dev.status().at; }, std::optional<double>{});
      // The first stamp differs from the empty last_at, so it restarts the staleness count however
      // long the wait for the start was.
      if (stamp != last_at) {
        last_at = stamp;
        last_new = tick;
      }
      if (tick - last_new > STALE_S) {
        throw Abort(label + ": no position readings for " + pyfmt::fixed(STALE_S, 1) + " s");
      }
      // Without a position the error counts as 0 and the axis follows the curve's velocity alone.
      const double err = p ? want - *p : 0.0;
      errs.push_back(err);
      if (std::fabs(err) > args.tol) {
        if (!behind_since) behind_since = tick;
        // Only an unbroken lag aborts: one pass back within the tolerance clears behind_since.
        if (tick - *behind_since > PLAY_ABORT_S) {
          throw Abort(label + " could not keep up with the move (" + pyfmt::fixed(std::fabs(err), 2) +
                      " off the curve)");
        }
      } else {
        behind_since.reset();
      }
      const double v_cmd = v_ahead + PLAY_KP * err;
      // The cap applies to the magnitude, and the direction comes from v_cmd, which a large error
      // can turn against the curve.
      double speed = std::copysign(std::min(PLAY_MAX_SPEED, speed_for(*model, v_cmd)), v_cmd);
      // At a limit the axis is held at zero speed while the loop goes on, so the curve can still
      // lead it back.
      if (m.at_limit(p, speed)) speed = 0.0;
      dev.joystick(joystick_for(sdk, speed));
      link.report_maybe(dev);
      // Only the rest of the period is slept; a pass that overran it goes straight on.
      clock.sleep(std::max(0.0, 1.0 / PLAY_HZ - (clock.now() - tick)));
    }
  } catch (...) {
    stop_once();
    throw;
  }
  stop_once();
  return play_result(errs, m.pos());
}

PlaySamples play_samples(const AxisCurve& curve, double length) {
  PlaySamples out;
  if (!(length >= 0.0) || !std::isfinite(length)) return out;
  // Both ends count: a length of 2.5 steps gives 3 samples, at 0, 1 and 2 steps, and a length of 0
  // gives one.
  const auto n = static_cast<std::size_t>(std::trunc(length / PLAY_SAMPLE_S)) + 1;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) * PLAY_SAMPLE_S;
    const std::optional<double> value = curve.value(t);
    // One time without a value discards the whole curve, so a partly defined one is never played.
    if (!value) return {};
    out.push_back({t, *value, curve.velocity(t)});
  }
  return out;
}

double play_t_start(double now) {
  return now + PLAY_START_AHEAD_S;
}

double play_lead(double plan_lead, const Model& model) {
  // A plan lead of exactly 0 means none was set, and the model's latency stands in.
  return plan_lead != 0.0 ? plan_lead : model.latency;
}

double play_tol(const PlaySamples& samples, const Model& model) {
  double span = 0.0;
  if (!samples.empty()) {
    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end(),
                                              [](const PlaySample& a, const PlaySample& b) { return a.value < b.value; });
    span = hi->value - lo->value;
  }
  // With eps 0.1, a span of 20 gives 3.0 and a span of 2 gives 1.0, where the eps floor takes
  // over.
  return std::max(TOL_EPS * model.spec.eps, TOL_SPAN * std::max(TOL_SPAN_MIN, span));
}

}  // namespace pivotta
