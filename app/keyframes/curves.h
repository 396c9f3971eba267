// The curve of one axis against time through the motion keys that set it: a
// chain of cubic Bezier segments in the plane of (time, position), one between
// each pair of neighbouring keys, shaped by each key's curve type and ease
// weight. Where the axis is at a time and how fast it moves there; the set of
// curves of a move and the move's length.
//
// A curve is built whole by its constructor and never changes; callers build
// new curves from the current keys whenever they need them. Pure values: any
// thread may build and read its own (the GUI thread for the MOTION tab and the
// key editor, a run's thread for a run). Nothing here reads time: `t` is seconds
// from the start of the move.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/keyframes/motion_key.h"

namespace pivotta {

// A control point: (time in seconds, position).
struct CurvePoint {
  double t = 0.0;
  double y = 0.0;

  friend constexpr bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// P0 (the first key), P1 (its out-handle), P2 (the second key's in-handle), P3
// (the second key).
using Segment = std::array<CurvePoint, 4>;

// The slope of the curve at a key, arriving (`in`) and leaving (`out`), in
// position units per second.
struct Slopes {
  double in = 0.0;
  double out = 0.0;

  friend constexpr bool operator==(const Slopes&, const Slopes&) = default;
};

// One slope pair per key, in the order of `keys`, which must be ordered by time
// and all set `axis` (std::out_of_range for a key that does not). Linear keys
// take the secants to their neighbours (an end key the one secant on both
// sides), a smooth inner key the slope through its two neighbours, every other
// key is flat. Time differences count at least 1e-6 s.
std::vector<Slopes> key_slopes(std::span<const MotionKey> keys, std::string_view axis);

class AxisCurve {
 public:
  // The segment holding a time and the parameter (0 to 1) at which it reaches it.
  struct SegU {
    std::size_t seg = 0;
    double u = 0.0;
  };

  // The keys of `keys` (any order) that set `axis`, sorted stably by time, and
  // the segments between them.
  AxisCurve(std::span<const MotionKey> keys, std::string axis);

  const std::string& axis() const noexcept { return axis_; }
  // The keys on the axis, by time (keys of equal times in their given order).
  const MotionKeys& keys() const noexcept { return keys_; }
  // One segment per pair of neighbouring keys; none with fewer than two keys.
  const std::vector<Segment>& segs() const noexcept { return segs_; }

  // The position at `t`: the end keys' positions exactly at and beyond the ends
  // (the first key's for a time that is not finite); none without keys.
  std::optional<double> value(double t) const;
  // Position units per second at `t`; 0.0 at and beyond the ends, for a time
  // that is not finite and without segments.
  double velocity(double t) const;
  // The first segment whose time span holds `t` (at an inner key's time the
  // one that ends there), the parameter found by 40 bisections. The first
  // segment at 0.0 for a time at or before the first key or not finite, the last
  // at 1.0 at or after the last key. std::out_of_range without segments.
  SegU seg_u(double t) const;

  // The point of segment `p` at parameter `u`, and its derivative by `u`.
  static CurvePoint bez(const Segment& p, double u) noexcept;
  static CurvePoint dbez(const Segment& p, double u) noexcept;

 private:
  std::string axis_;
  MotionKeys keys_;
  std::vector<Segment> segs_;
};

// The curves of a move: (axis, curve) in the order of the axes asked for.
using Curves = std::vector<std::pair<std::string, AxisCurve>>;

// A curve per axis of `axes`, in that order, for each axis that at least two
// keys set; the other axes have no entry.
Curves motion_curves(std::span<const MotionKey> keys, std::span<const std::string_view> axes);
Curves motion_curves(std::span<const MotionKey> keys, std::initializer_list<std::string_view> axes);
Curves motion_curves(std::span<const MotionKey> keys, const std::vector<std::string>& axes);

// The curve of `axis`; null when the move has none.
const AxisCurve* find_curve(const Curves& curves, std::string_view axis) noexcept;

// The move's length: the largest key time, whatever axes the keys set; 0.0
// without keys.
double motion_length(std::span<const MotionKey> keys) noexcept;

}  // namespace pivotta
