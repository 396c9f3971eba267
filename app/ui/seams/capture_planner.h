// CapturePlanner: PLAN A CAPTURE on the PHOTOGRAMMETRY tab asks the TURNTABLE
// tab to plan a capture for it and brings that tab to the front.
//
// GUI thread only. No time is read here.
#pragma once

namespace pivotta {

class CapturePlanner {
 public:
  virtual ~CapturePlanner() = default;
  virtual void plan_photogrammetry() = 0;
};

}  // namespace pivotta
