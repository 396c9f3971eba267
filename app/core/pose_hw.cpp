#include "app/core/pose_hw.h"

#include <cmath>

namespace pivotta {

double accel_at_share(const PoseHwRow& row, double share) {
  return row.a25 * std::pow(row.a50 / row.a25, (share - 0.25) / 0.25);
}

}  // namespace pivotta
