/*
 * Turns timed keys into a plan that says, for each segment and axis, whether the axis stays still,
 * glides on the joystick or makes the unit's own move to a stored pose, and with which settings.
 * rt_plan pairs neighbouring keys; plan_axis settles one axis at a time and raises the segment's
 * shared least time, then relabel_rig picks the axis that carries a linked rig. rt_problems words
 * what blocks the finished plan or deserves a warning, and rt_stretch uses the same least times to
 * move keys later. Stretching leaves the plan as it was, so a new one must be made from the
 * returned keys.
 */
#include "app/keyframes/rt_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "app/core/constants.h"
#include "app/keyframes/directions.h"
#include "app/keyframes/pose_timing.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {
namespace {

namespace pyfmt = daderuvid::pyfmt;

// A segment never plans less time than this.
constexpr double MIN_T_PLANNED = 0.1;
// A least time this little above the planned one still fits.
constexpr double FIT_SLACK = 1e-6;
constexpr double HALF_TURN = 180.0;
// Keeps the division in plan_axis away from zero when the model gives no rate at the playback cap.
constexpr double RATE_FLOOR = 1e-6;

// The start delay of a linked rig's one move: that of its head's first
// turning axis, a pan axis before any other.
std::optional<double> rig_start_delay(const std::vector<RtUnit>& units,
                                      const std::set<std::string, std::less<>>& rig) {
  // Two passes put pan axes first and otherwise keep the caller's order. The pointers refer into
  // `units` and are used only within this call.
  std::vector<const RtUnit*> order;
  for (const RtUnit& u : units) {
    if (u.sdk == "pan") order.push_back(&u);
  }
  for (const RtUnit& u : units) {
    if (u.sdk != "pan") order.push_back(&u);
  }
  for (const RtUnit* u : order) {
    // The direction of 1.0 has no effect: it selects the factor k, and only the delay is used
    // here.
    if (rig.contains(u->axis) && u->sdk != "slide") return rt_unit_model(u->model, u->profile, 1.0).lat;
  }
  return std::nullopt;
}

// `min_T` belongs to the whole segment: an axis may raise it but not lower it, so it ends as the
// largest need among the axes.
RtAxisPlan plan_axis(const RtUnit& u, double d, double T, double ramp, bool in_rig,
                     std::optional<double> rig_lat, double& min_T) {
  RtAxisPlan rec;
  rec.dist = d;
  const double size = std::fabs(d);
  const AxisSpec& spec = u.model.spec;
  // With res 0.1 and eps 0.15 a distance of up to 0.2 counts as still. Such an axis leaves min_T
  // alone.
  if (size <= std::max(2.0 * spec.res, spec.eps)) {
    rec.how = RtHow::STILL;
    return rec;
  }
  // A rig axis skips this branch however short its way: a pan of 2 degrees, under the limit of 4,
  // glides on a lone unit but is planned as a pose move in a rig.
  if (size < rt_min_move(u.sdk) && !in_rig) {
    // Too little for the unit's own move: one steady joystick speed, which is
    // no faster than the playback cap allows.
    rec.how = RtHow::GLIDE;
    // The speed carries no sign; the direction stays in `dist`. T is at least MIN_T_PLANNED, so
    // the division holds.
    rec.speed = speed_for(u.model, size / T);
    min_T = std::max(min_T, size / std::max(u.model.rate(PLAY_MAX_SPEED), RATE_FLOOR));
    return rec;
  }
  // The signed distance goes in because the learned factor differs by direction.
  const PoseTiming timing = rt_unit_model(u.model, u.profile, d);
  const RtSettings s = rt_settings(d, T, ramp, u.sdk, {.k = timing.k, .rig = in_rig});
  rec.how = RtHow::POSE;
  rec.speed = s.speed;
  rec.accel = s.share;
  rec.k = timing.k;
  // Axes of a rig start in one move, so they share one delay. Their own is used when the rig has
  // no turning axis to take it from.
  rec.lat = in_rig && rig_lat ? *rig_lat : timing.lat;
  rec.sdk = u.sdk;
  rec.rig = in_rig;
  min_T = std::max(min_T, s.min_t);
  return rec;
}

// The rig's axes ride in the move of the fastest of them (the first of equals).
void relabel_rig(RtSegment& seg, const std::set<std::string, std::less<>>& rig) {
  RtAxisPlan* lead = nullptr;
  for (auto& [axis, rec] : seg.axes) {
    // The strict comparison keeps the first of equals: speeds of 0.3, 0.5 and 0.5 make the second
    // axis the lead.
    if (rig.contains(axis) && rec.how == RtHow::POSE && (!lead || rec.speed > lead->speed)) lead = &rec;
  }
  for (auto& [axis, rec] : seg.axes) {
    // Compared by address, not by speed, so an axis as fast as the lead is still relabelled. It
    // keeps its own figures, and its need has already counted in min_T.
    if (rig.contains(axis) && rec.how == RtHow::POSE && &rec != lead) rec.how = RtHow::WITH_RIG;
  }
}

std::string segment_name(std::int64_t i) {
  return fmt::format("K{}-K{}", i + 1, i + 2);
}

// The key that ends segment `i`, a caller's bug when the keys have none.
std::size_t end_key(std::int64_t i, std::size_t count) {
  // The sign is tested before the cast, which would turn a negative index into a huge one. With 3
  // keys, segment 1 ends at entry 2, while segment 2 throws.
  if (i < 0 || static_cast<std::uint64_t>(i) + 1 >= count) {
    throw std::out_of_range(fmt::format("the plan's segment {} ends beyond the {} keys", i, count));
  }
  return static_cast<std::size_t>(i) + 1;
}

}  // namespace

std::string_view how_name(RtHow how) noexcept {
  switch (how) {
    case RtHow::STILL:
      return "still";
    case RtHow::GLIDE:
      return "glide";
    case RtHow::POSE:
      return "pose";
    case RtHow::WITH_RIG:
      return "with rig";
  }
  // Reached only by a value outside the enumerators.
  return "still";
}

Json RtAxisPlan::to_json() const {
  Json out = Json::object();
  out["how"] = how_name(how);
  out["dist"] = dist;
  // Fields that have no meaning for the kind of move are left out instead of written as zeros, so
  // a reader must test "how" first.
  if (how != RtHow::STILL) out["speed"] = speed;
  if (how == RtHow::POSE || how == RtHow::WITH_RIG) {
    out["accel"] = accel;
    out["k"] = k;
    out["lat"] = lat;
    out["sdk"] = sdk;
    out["rig"] = rig;
  }
  if (sent) out["sent"] = *sent;
  return out;
}

Json RtSegment::to_json() const {
  Json out = Json::object();
  out["i"] = i;
  out["T"] = T;
  out["accel"] = accel;
  Json recs = Json::object();
  for (const auto& [axis, rec] : axes) recs[axis] = rec.to_json();
  out["axes"] = std::move(recs);
  out["min_T"] = min_T;
  return out;
}

RtPlan rt_plan(const MotionKeys& keys, const std::vector<RtUnit>& units,
               const std::set<std::string, std::less<>>& rig) {
  RtPlan plan;
  // Also protects the subtraction in reserve below, which would wrap round for an empty list.
  if (keys.size() < 2) return plan;
  const std::optional<double> rig_lat = rig_start_delay(units, rig);
  plan.reserve(keys.size() - 1);
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    const MotionKey& k0 = keys[i];
    const MotionKey& k1 = keys[i + 1];
    RtSegment seg;
    seg.i = static_cast<std::int64_t>(i);
    // Keys at the same time, or in falling order, still give a positive time to divide by.
    seg.T = std::max(MIN_T_PLANNED, k1.t - k0.t);
    seg.accel = rt_accel(k0, k1);
    for (const RtUnit& u : units) {
      const auto a = k0.value(u.axis);
      const auto b = k1.value(u.axis);
      // An axis missing from either key gets no record in this segment, which is not the same as
      // being still.
      if (!a || !b) continue;
      seg.axes.emplace_back(
          u.axis, plan_axis(u, *b - *a, seg.T, seg.accel, rig.contains(u.axis), rig_lat, seg.min_T));
    }
    // Has to wait until the segment's axes are all planned, since the lead is chosen by comparing
    // their speeds.
    relabel_rig(seg, rig);
    plan.push_back(std::move(seg));
  }
  return plan;
}

RtProblems rt_problems(const RtPlan& plan) {
  RtProblems out;
  for (const RtSegment& seg : plan) {
    const std::string name = segment_name(seg.i);
    // The slack keeps rounding in the last digits from blocking a segment that exactly fits.
    if (seg.min_T > seg.T + FIT_SLACK) {
      out.blocks.push_back(name + " is too fast for the gear: it needs at least " +
                           pyfmt::fixed(seg.min_T, 1) + " s (it has " + pyfmt::fixed(seg.T, 1) +
                           " s). Use STRETCH, or drag the keys further apart.");
    }
    for (const auto& [axis, rec] : seg.axes) {
      const double size = std::fabs(rec.dist);
      const bool moves = rec.how == RtHow::POSE || rec.how == RtHow::WITH_RIG;
      // Only the carrying axis is tested. One that rides with the rig may show a tiny speed of its
      // own, but the lead is at least as fast.
      if (rec.how == RtHow::POSE && rec.speed < RT_MIN_SPEED) {
        out.blocks.push_back(
            name + ": " + axis +
            " would have to creep slower than the unit's slowest move -- shorten the move, or use "
            "the step-and-shoot timelapse.");
      } else if (moves && (axis == "PAN" || axis == "TURN") && size > HALF_TURN) {
        out.warnings.push_back(
            name + ": " + axis + " turns " + pyfmt::fixed(size, 0) +
            "° -- more than half a turn. Watch the first PREVIEW MOVE (hand on STOP) to see it "
            "turns the way you expect.");
      } else if (rec.how == RtHow::GLIDE) {
        out.warnings.push_back(
            name + ": " + axis + " moves only " + pyfmt::fixed(size, 2) + std::string(axis_unit(axis)) +
            " -- too little for the unit's own move, so it glides at a steady joystick speed (no "
            "ease).");
      }
    }
  }
  return out;
}

MotionKeys rt_stretch(const MotionKeys& keys, const RtPlan& plan, double margin) {
  MotionKeys out = keys;
  double shift = 0.0;
  for (const RtSegment& seg : plan) {
    const double need = seg.min_T * margin;
    // The shift adds up and never shrinks, so later keys keep their spacing. Keys at 0, 2 and 6 s
    // with least times of 3 and 1 s and a margin of 1.1 need 3.3 s first: the shift is 1.3 and the
    // keys land at 0, 3.3 and 7.3. This relies on the plan's segments being in rising order.
    if (need > seg.T) shift += need - seg.T;
    const std::size_t next = end_key(seg.i, keys.size());
    // Starts from the original time and the unrounded shift, so rounding errors do not pile up
    // from key to key.
    out[next].t = pyfmt::round(keys[next].t + shift, 2);
  }
  return out;
}

}  // namespace pivotta
