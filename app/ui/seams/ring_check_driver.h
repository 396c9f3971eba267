// RingCheckDriver: CHECK RINGS as the TURNTABLE tab, which shows the button,
// drives it. The PRECISION TUNING tab answers: it moves the rig ring by ring
// and keeps where the check left it.
//
// GUI thread only. No time is read here.
#pragma once

#include <optional>

#include "app/tilt/capture_rings.h"

namespace pivotta {

class RingCheckDriver {
 public:
  virtual ~RingCheckDriver() = default;
  // CHECK RINGS pressed: the camera to the next ring (or back to ring 1).
  virtual void on_check_rings() = 0;
  // The rings' fields or the camera's tilt changed: the caption follows.
  virtual void update_check_rings() = 0;
  // Where the check left the rig; none while no check is under way.
  virtual std::optional<RingCheck> ring_check() const = 0;
};

}  // namespace pivotta
