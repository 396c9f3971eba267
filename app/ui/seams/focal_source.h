// FocalSource: the lens the tilt limits are taught for, which the PANORAMA
// tab's focal length gives.
//
// GUI thread only. No time is read here.
#pragma once

namespace pivotta {

class FocalSource {
 public:
  virtual ~FocalSource() = default;
  // Millimetres.
  virtual double focal() const = 0;
};

}  // namespace pivotta
