#pragma once
// TiltOwner: the tilt reference as the tabs and the tilt limits window see it.
// The window's TiltReference implements it; a tab gets it in its Deps, the
// limits window is handed it as it is made, and their tests hand them a small
// double of it.
//
// GUI thread only. No time is read here.

#include <optional>
#include <string>

#include "app/core/values.h"
#include "app/tilt/tilt_limits.h"

namespace pivotta {

class TiltOwner {
 public:
  virtual ~TiltOwner() = default;

  // ---- what the tilt limits window reads and asks
  // The tilt head's latest raw reading, degrees; none without one.
  virtual std::optional<double> tilt_raw() const = 0;
  // A copy of the taught reference in the tilt link's frame; empty without one.
  virtual Json tilt_ref() const = 0;
  // The state of the limits in one line.
  virtual std::string tilt_ref_text(bool short_form = false) const = 0;
  // The PANORAMA tab's focal length, millimetres; 0.0 without the tab.
  virtual double pano_focal() const = 0;
  // Teaches, keeps or clears ("level", "lowest", "highest", "focal", "clear").
  virtual void set_tilt_ref(const std::string& key) = 0;
  // CLEAR LIMITS: asks first, then clears the limits of the head that held TILT
  // when it asked, if that head still holds it; false when the user cancelled.
  virtual bool clear_tilt_ref() = 0;

  // ---- what the tabs read besides
  // The camera pitch band a plan may use; none without a usable reference.
  virtual std::optional<PitchBand> tilt_pitch_limits() const = 0;
  // Opens the one tilt limits window (made at its first opening) in front.
  virtual void open_tilt_limits() = 0;
  // The tilt reference of link `mac` in that link's frame (a copy; empty without one).
  virtual Json ref_for(const std::string& mac) const = 0;
  // Head angle to camera pitch for the TILT axis's link from one snapshot of
  // its last reading; none without a TILT axis, its link or a usable reference.
  virtual std::optional<PitchMap> tilt_map() const = 0;
};

}  // namespace pivotta
