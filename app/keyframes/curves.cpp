#include "app/keyframes/curves.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "daderuvid/pyfmt.h"

namespace pivotta {
namespace {

// Every time difference counts at least this much, so keys at one time give a
// steep but finite secant.
constexpr double MIN_DT = 1e-6;
// A curve's time runs this flat or flatter: its speed reads as 0.
constexpr double FLAT_DX = 1e-9;
constexpr int BISECTIONS = 40;

double position_on(const MotionKey& key, std::string_view axis) {
  const double* p = key.v.find(axis);
  if (!p)
    throw std::out_of_range("a key at " + daderuvid::pyfmt::repr(key.t) + " s does not set " +
                            std::string(axis));
  return *p;
}

// By time; a time that is not a number sorts after every other, so a
// hand-edited key can never break the sort's ordering rule.
bool earlier(const MotionKey& a, const MotionKey& b) {
  return !std::isnan(a.t) && (std::isnan(b.t) || a.t < b.t);
}

// The handle of a linear key spans a third of its segment: the segment between
// two linear keys is the straight line at constant speed.
double handle_weight(const MotionKey& key) {
  return key.mode() == Interp::LINEAR ? 1.0 / 3.0 : key.weight();
}

// The cubic Bernstein weights of the four control points at `u`.
std::array<double, 4> bernstein(double u) {
  const double m = 1.0 - u;
  return {m * m * m, 3.0 * m * m * u, 3.0 * m * u * u, u * u * u};
}

// The time coordinate of the segment at `u` alone (the bisection asks only for
// it), by the same sums as AxisCurve::bez.
double bez_t(const Segment& p, double u) {
  const auto b = bernstein(u);
  return b[0] * p[0].t + b[1] * p[1].t + b[2] * p[2].t + b[3] * p[3].t;
}

}  // namespace

std::vector<Slopes> key_slopes(std::span<const MotionKey> keys, std::string_view axis) {
  std::vector<CurvePoint> pts;
  pts.reserve(keys.size());
  for (const MotionKey& k : keys) pts.push_back({k.t, position_on(k, axis)});
  std::vector<Slopes> out;
  out.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const CurvePoint& p = pts[i];
    const CurvePoint* prev = i > 0 ? &pts[i - 1] : nullptr;
    const CurvePoint* next = i + 1 < pts.size() ? &pts[i + 1] : nullptr;
    const Interp mode = keys[i].mode();
    Slopes s;
    if (mode == Interp::LINEAR) {
      s.in = prev ? (p.y - prev->y) / std::max(MIN_DT, p.t - prev->t) : 0.0;
      s.out = next ? (next->y - p.y) / std::max(MIN_DT, next->t - p.t) : 0.0;
      if (!prev) s.in = s.out;
      if (!next) s.out = s.in;
    } else if (mode == Interp::SMOOTH && prev && next) {
      s.in = s.out = (next->y - prev->y) / std::max(MIN_DT, next->t - prev->t);
    }
    out.push_back(s);
  }
  return out;
}

AxisCurve::AxisCurve(std::span<const MotionKey> keys, std::string axis) : axis_(std::move(axis)) {
  for (const MotionKey& k : keys) {
    if (k.v.contains(axis_)) keys_.push_back(k);
  }
  std::stable_sort(keys_.begin(), keys_.end(), earlier);
  if (keys_.size() < 2) return;
  const std::vector<Slopes> slopes = key_slopes(keys_, axis_);
  segs_.reserve(keys_.size() - 1);
  for (std::size_t i = 0; i + 1 < keys_.size(); ++i) {
    const MotionKey& k0 = keys_[i];
    const MotionKey& k1 = keys_[i + 1];
    const double t0 = k0.t;
    const double t1 = k1.t;
    const double y0 = position_on(k0, axis_);
    const double y1 = position_on(k1, axis_);
    const double dt = std::max(MIN_DT, t1 - t0);
    double a = handle_weight(k0) * dt;
    double b = handle_weight(k1) * dt;
    // Handles that would overlap share the segment in the ratio of their
    // weights, so the segment's time never runs backwards.
    if (a + b > dt) {
      const double f = dt / (a + b);
      a *= f;
      b *= f;
    }
    segs_.push_back(Segment{CurvePoint{t0, y0}, CurvePoint{t0 + a, y0 + slopes[i].out * a},
                            CurvePoint{t1 - b, y1 - slopes[i + 1].in * b}, CurvePoint{t1, y1}});
  }
}

CurvePoint AxisCurve::bez(const Segment& p, double u) noexcept {
  const auto b = bernstein(u);
  return {bez_t(p, u), b[0] * p[0].y + b[1] * p[1].y + b[2] * p[2].y + b[3] * p[3].y};
}

CurvePoint AxisCurve::dbez(const Segment& p, double u) noexcept {
  const double m = 1.0 - u;
  const double d0 = m * m;
  const double d1 = 2.0 * m * u;
  const double d2 = u * u;
  return {3.0 * (d0 * (p[1].t - p[0].t) + d1 * (p[2].t - p[1].t) + d2 * (p[3].t - p[2].t)),
          3.0 * (d0 * (p[1].y - p[0].y) + d1 * (p[2].y - p[1].y) + d2 * (p[3].y - p[2].y))};
}

AxisCurve::SegU AxisCurve::seg_u(double t) const {
  if (segs_.empty()) throw std::out_of_range("the curve of " + axis_ + " has no segments");
  const std::size_t last = segs_.size() - 1;
  if (!std::isfinite(t) || t <= keys_.front().t) return {0, 0.0};
  if (t >= keys_.back().t) return {last, 1.0};
  for (std::size_t i = 0; i < segs_.size(); ++i) {
    const Segment& p = segs_[i];
    if (p[0].t <= t && t <= p[3].t) {
      double lo = 0.0;
      double hi = 1.0;
      for (int n = 0; n < BISECTIONS; ++n) {
        const double mid = (lo + hi) / 2.0;
        if (bez_t(p, mid) < t) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      return {i, (lo + hi) / 2.0};
    }
  }
  // Only key times that are not numbers leave a gap between the segments.
  return {last, 1.0};
}

std::optional<double> AxisCurve::value(double t) const {
  if (keys_.empty()) return std::nullopt;
  const double first = position_on(keys_.front(), axis_);
  if (segs_.empty() || !std::isfinite(t) || t <= keys_.front().t) return first;
  if (t >= keys_.back().t) return position_on(keys_.back(), axis_);
  const SegU at = seg_u(t);
  return bez(segs_[at.seg], at.u).y;
}

double AxisCurve::velocity(double t) const {
  if (segs_.empty() || !std::isfinite(t) || t <= keys_.front().t || t >= keys_.back().t) return 0.0;
  const SegU at = seg_u(t);
  const CurvePoint d = dbez(segs_[at.seg], at.u);
  return std::fabs(d.t) > FLAT_DX ? d.y / d.t : 0.0;
}

Curves motion_curves(std::span<const MotionKey> keys, std::span<const std::string_view> axes) {
  Curves out;
  for (std::string_view axis : axes) {
    const auto on =
        std::count_if(keys.begin(), keys.end(), [&](const MotionKey& k) { return k.v.contains(axis); });
    if (on >= 2) out.emplace_back(std::string(axis), AxisCurve(keys, std::string(axis)));
  }
  return out;
}

Curves motion_curves(std::span<const MotionKey> keys, std::initializer_list<std::string_view> axes) {
  return motion_curves(keys, std::span<const std::string_view>(axes.begin(), axes.size()));
}

Curves motion_curves(std::span<const MotionKey> keys, const std::vector<std::string>& axes) {
  const std::vector<std::string_view> names(axes.begin(), axes.end());
  return motion_curves(keys, std::span<const std::string_view>(names));
}

const AxisCurve* find_curve(const Curves& curves, std::string_view axis) noexcept {
  for (const auto& [name, curve] : curves) {
    if (name == axis) return &curve;
  }
  return nullptr;
}

double motion_length(std::span<const MotionKey> keys) noexcept {
  if (keys.empty()) return 0.0;
  double longest = keys.front().t;
  for (const MotionKey& k : keys) longest = std::max(longest, k.t);
  return longest;
}

}  // namespace pivotta
