/*
 * Computes pose-move accelerations and durations; the two duration formulas meet at v * v / acc ==
 * d, where both give 2 * v / acc.
 */
#include "app/core/pose_hw.h"

#include <cmath>
#include <limits>

namespace pivotta {

double accel_at_share(const PoseHwRow& row, double share) {
  return row.a25 * std::pow(row.a50 / row.a25, (share - 0.25) / 0.25);
}

double trapezoid_s(double dist, double v, double acc) {
  const double d = std::fabs(dist);
  if (d == 0.0) return 0.0;
  // Written as negated comparisons so that NaN is caught too.
  if (!(v > 0.0) || !(acc > 0.0)) return std::numeric_limits<double>::infinity();
  if (v * v / acc >= d) return 2.0 * std::sqrt(d / acc);
  return d / v + v / acc;
}

}  // namespace pivotta
