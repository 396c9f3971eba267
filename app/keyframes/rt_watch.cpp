// The watch of a unit's own move to a stored pose, and the rows it adds to the
// move trace.
#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/jobs/job_support.h"
#include "app/jobs/traces.h"
#include "app/keyframes/rt_jobs.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr double LIMIT_MIN_S = 20.0;        // the time limit: at least this,
constexpr double LIMIT_PER_EXPECT = 3.0;    // else this many expected times
constexpr double LIMIT_EXTRA_S = 10.0;      // plus this
constexpr double ESTIMATE_SAME = 1e-6;      // two estimates closer than this are one figure
constexpr double QUIET_S = 2.5;             // no new value for this long, past the expected end: ask
constexpr double QUIET_PAST_S = 0.5;
constexpr double GAP_S = 1.2;               // a gap between reading stamps longer than this is recorded
constexpr double NEAR_AFTER_EST_S = 0.6;    // near counts from the estimate plus this
constexpr double STILL_NEAR_S = 0.8;        // stillness that ends a move at or near the pose
constexpr double STILL_OTHER_S = 3.0;       // stillness that ends any other move ...
constexpr double STILL_PAST_EXPECT_S = 1.5;  // ... once this long past its expected time
constexpr double NEVER_STARTED_S = 6.0;
constexpr double MOVED_RES = 3.0;           // moved from the start: beyond this many resolution steps
constexpr double STILL_RES = 2.0;           // still between passes: within this many

const char* const PHASE = "unit move";

// What the watch gathers over its passes.
struct Watched {
  Samples samples;
  std::optional<double> t_move;
  std::optional<double> t_end;
  bool reached = false;
  bool near_end = false;
  std::optional<double> est;  // accepted
  Samples stalls;             // (gap start after the command, gap length)
  std::vector<std::string> others;
  std::vector<Samples> other_samples;
};

// The unit's estimate asks: at most one per pass, at the first pass after each
// ask time, until one is accepted or none is left.
class EstimateAsks {
 public:
  explicit EstimateAsks(PoseEstimate sig) : sig_(sig) {}

  void pass(ILink& link, UnitDevice& dev, double since_cmd, std::optional<double>& est) {
    if (est || given_up_ || tries_.empty() || since_cmd <= tries_.front()) return;
    tries_.pop_front();
    std::optional<double> answer = try_or([&] { return dev.estimated_duration(); }, std::optional<double>{});
    if (answer && !(std::isfinite(*answer) && *answer > 0.0)) answer.reset();
    // A linked rig answers with the previous move's figure for a moment after
    // a new move is sent.
    const std::optional<PoseEstimate> before = link.last_estimate();
    const bool stale = answer && before && std::fabs(*answer - before->seconds) < ESTIMATE_SAME &&
                       !same_move(*before, sig_);
    if (answer && !stale) {
      est = answer;
      PoseEstimate kept = sig_;
      kept.seconds = *answer;
      link.set_last_estimate(kept);
    } else if (tries_.empty()) {
      given_up_ = true;
    }
  }

 private:
  static bool same_move(const PoseEstimate& a, const PoseEstimate& b) {
    return a.slot == b.slot && a.speed == b.speed && a.accel == b.accel;
  }

  PoseEstimate sig_;
  std::deque<double> tries_{0.6, 2.0, 4.0};
  bool given_up_ = false;
};

Json pairs_json(const Samples& samples) {
  Json out = Json::array();
  for (const auto& [t, p] : samples) out.push_back(Json::array({t, p}));
  return out;
}

std::string accel_text(double accel) {
  return "accel " + pyfmt::fixed(accel, 2);
}

std::vector<TraceRow> trace_rows(const WatchArgs& a, const Watched& w, double w0) {
  const std::string speed = pyfmt::fixed_signed(a.speed, 3);
  std::string reason = accel_text(a.accel);
  if (w.est) reason += " unit estimate " + pyfmt::fixed(*w.est, 2) + " s";
  if (!w.others.empty()) reason += " linked rig";
  std::vector<TraceRow> rows;
  rows.push_back({PHASE, speed, pyfmt::fixed(w0, 3), a.p0 ? pyfmt::repr(r3(*a.p0)) : "None", "sent", reason});
  for (const auto& [start, length] : w.stalls) {
    rows.push_back(
        {PHASE, speed, pyfmt::fixed(w0 + start, 3), "", "gap", "no new reading for " + pyfmt::fixed(length, 2) + " s"});
  }
  std::optional<double> last_p;
  for (const auto& [t, p] : w.samples) {
    if (last_p && *last_p == p) continue;
    last_p = p;
    rows.push_back({PHASE, speed, pyfmt::fixed(w0 + t, 3), pyfmt::repr(p), "", accel_text(a.accel)});
  }
  return rows;
}

std::string why_of(const WatchArgs& a, const Watched& w) {
  if (w.reached) return "reached";
  if (w.near_end) return "ended near the key";
  if (!w.t_move) return "never started";
  if (!a.target) return "ended";
  return "stopped short";
}

void stop_unit(UnitDevice& dev) {
  try_or([&] { dev.stop(POSE_STOP_SETTLE_S); });
}

// The passes of the watch until the move has ended.
void watch_passes(ILink& link, UnitDevice& dev, const std::string& sdk, Mover& m, const std::string& label,
                  const Model& model, const WatchArgs& a, Watched& w) {
  const Clock& clock = *link.clock();
  const double limit = a.t_cmd + std::max(LIMIT_MIN_S, LIMIT_PER_EXPECT * a.expect_s + LIMIT_EXTRA_S);
  const double res = model.spec.res;
  const double tol = pose_reached(sdk);
  const double near_edge = pose_near(sdk);
  EstimateAsks asks({.slot = a.slot, .speed = pyfmt::round(a.speed, 4), .accel = pyfmt::round(a.accel, 3)});

  std::optional<double> last = a.p0;
  std::optional<double> still_since;
  double last_val_t = clock.now();
  const double w_cmd = clock.wall() - (clock.now() - a.t_cmd);
  double seen_at = w_cmd;
  const auto since = [&](double t) { return r3(t - a.t_cmd); };

  while (true) {
    if (link.stop_requested()) throw Abort("stopped");
    const double now = clock.now();
    if (now > limit) throw Abort(label + " did not finish its move in time");
    link.report_maybe(dev);
    asks.pass(link, dev, now - a.t_cmd, w.est);

    std::optional<double> p = m.pos();
    if (p && p != last) {
      last_val_t = now;
    } else if (w.t_move && now - last_val_t > QUIET_S && now - a.t_cmd > w.est.value_or(a.expect_s) + QUIET_PAST_S) {
      const std::optional<double> pf = m.fresh_pos();
      last_val_t = now;
      if (pf) p = pf;
    }

    // A reading that cannot be had counts as none: no other axes, no stamp.
    const std::optional<daderuvid::DeviceStatus> status = try_or([&] { return dev.status(); });
    for (std::size_t i = 0; status && i < w.others.size(); ++i) {
      const std::string& o = w.others[i];
      const std::optional<double> q = link.unwrapped(o, pose_value(*status, sdk_axis(o).field));
      if (q) w.other_samples[i].emplace_back(since(now), r3(*q));
    }
    const std::optional<double> at = status ? status->at : std::nullopt;
    if (at && *at != seen_at) {
      if (*at - seen_at > GAP_S) w.stalls.emplace_back(r3(seen_at - w_cmd), r3(*at - seen_at));
      seen_at = *at;
    }

    if (!p) {
      clock.sleep(WATCH_PASS_S);
      continue;
    }
    w.samples.emplace_back(since(now), r3(*p));
    if (!w.t_move && a.p0 && std::fabs(*p - *a.p0) > MOVED_RES * res) w.t_move = now - a.t_cmd;

    if (w.t_move) {
      bool at_key = a.target && std::fabs(*p - *a.target) <= tol;
      bool near = !at_key && a.target && w.est && std::fabs(*p - *a.target) <= near_edge &&
                  now - a.t_cmd >= *w.est + NEAR_AFTER_EST_S;
      if (last && std::fabs(*p - *last) <= STILL_RES * res) {
        if (!still_since) still_since = now;
        if (near && now - *still_since >= STILL_NEAR_S) {
          const std::optional<double> pf = m.fresh_pos();
          if (pf && std::fabs(*pf - *p) > STILL_RES * res) {
            // Still moving after all: the still stretch starts again.
            const double t2 = clock.now();
            w.samples.emplace_back(since(t2), r3(*pf));
            last = pf;
            still_since.reset();
            last_val_t = t2;
            clock.sleep(WATCH_PASS_S);
            continue;
          }
          if (pf && std::fabs(*pf - *a.target) <= tol) {
            at_key = true;
            near = false;
          }
        }
        const double still = now - *still_since;
        const bool ended = at_key || near ? still >= STILL_NEAR_S
                                          : still >= STILL_OTHER_S && now - a.t_cmd >= a.expect_s + STILL_PAST_EXPECT_S;
        if (ended) {
          w.t_end = *still_since - a.t_cmd;
          w.reached = at_key;
          w.near_end = near;
          return;
        }
      } else {
        still_since.reset();
      }
    } else if (now - a.t_cmd > NEVER_STARTED_S) {
      const std::optional<double> pf = m.fresh_pos();
      if (!pf || !a.p0 || std::fabs(*pf - *a.p0) <= MOVED_RES * res) return;
      w.t_move = now - a.t_cmd;
      w.samples.emplace_back(since(clock.now()), r3(*pf));
      p = pf;
    }
    last = p;
    clock.sleep(WATCH_PASS_S);
  }
}

}  // namespace

Json watch_pose_move(ILink& link, UnitDevice& dev, const std::string& sdk, Mover& m, const std::string& label,
                     const Model& model, const WatchArgs& args) {
  Watched w;
  if (link.rig()) {
    for (const auto& [axis, logical] : link.axes()) {
      if (axis != sdk) w.others.push_back(axis);
    }
  }
  w.other_samples.resize(w.others.size());
  try {
    watch_passes(link, dev, sdk, m, label, model, args, w);
  } catch (const Abort&) {
    stop_unit(dev);
    throw;
  }
  if (args.target && !w.reached && !w.near_end) stop_unit(dev);
  const std::optional<double> final = m.fresh_pos();
  const std::string why = why_of(args, w);
  double max_gap = 0.0;
  for (const auto& [start, length] : w.stalls) max_gap = std::max(max_gap, length);

  const Clock& clock = *link.clock();
  const std::filesystem::path folder = link.trace_dir();
  if (!folder.empty()) {
    const double w0 = clock.wall() - (clock.now() - args.t_cmd);
    const double tgt = args.target ? *args.target : final.value_or(0.0);
    const double side = tgt >= args.p0.value_or(0.0) ? 1.0 : -1.0;
    Json summary = Json::object();
    summary["final"] = r3_json(final);
    summary["error"] = final && args.target ? Json(r3(*final - tgt)) : Json(nullptr);
    summary["reason"] = why;
    write_move_trace(folder, label, tgt, tgt, side, summary, trace_rows(args, w, w0), clock);
  }

  Json other = Json::object();
  for (std::size_t i = 0; i < w.others.size(); ++i) other[w.others[i]] = pairs_json(w.other_samples[i]);
  Json out = Json::object();
  out["t_move"] = r3_json(w.t_move);
  out["t_end"] = r3_json(w.t_end);
  out["final"] = r3_json(final);
  out["samples"] = pairs_json(w.samples);
  out["t_cmd"] = args.t_cmd;
  out["reached"] = w.reached;
  out["why"] = why;
  out["max_gap"] = max_gap;
  out["est"] = r3_json(w.est);
  out["other_samples"] = std::move(other);
  return out;
}

}  // namespace pivotta
