// TurntableRings: the rings of the TURNTABLE tab's plan as CHECK RINGS reads
// them, and the button's caption, which lives on that tab. The TURNTABLE tab
// answers; the PRECISION TUNING tab asks.
//
// GUI thread only. No time is read here.
#pragma once

#include <optional>
#include <string>

#include "app/tilt/capture_rings.h"

namespace pivotta {

class TurntableRings {
 public:
  virtual ~TurntableRings() = default;
  // The rings' plan keys from the fields and the tilt reference.
  virtual std::optional<RingKeys> ring_keys() const = 0;
  // Why ring 1 or the last ring of `plan` lies outside the tilt head's usable
  // travel; empty when they fit.
  virtual std::string rings_outside_limits(const RingKeys& plan) const = 0;
  // CHECK RINGS' caption.
  virtual void set_check_rings_text(const std::string& text) = 0;
};

}  // namespace pivotta
