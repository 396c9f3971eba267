// LandingCheck: what a tab calls after a move or a run of its own, so that the
// landings the links learned are checked against the axes' tuning. The
// PRECISION TUNING tab answers, with advice in the log.
//
// GUI thread only. No time is read here.
#pragma once

namespace pivotta {

class LandingCheck {
 public:
  virtual ~LandingCheck() = default;
  // Re-tune advice for landings that no longer fit the tuning.
  virtual void check_landings() = 0;
};

}  // namespace pivotta
