#pragma once
// RingFields: what the window's ring logic reads and sets of the TURNTABLE tab's
// RINGS group (the Rings, Tilt per ring, Slider per ring and Ring 1 tilt fields,
// the CHECK RINGS button, the Ring 1 row and the tilt row's name). The tab
// implements it over its widgets and hands it to the window as it is built;
// until then the window holds none and its ring methods do nothing.
//
// GUI thread only. No time is read.

#include <cstdint>
#include <string>

namespace pivotta {

class RingFields {
 public:
  virtual ~RingFields() = default;

  virtual std::int64_t rings() const = 0;
  virtual double tilt_per_ring() const = 0;
  virtual double slide_per_ring() const = 0;
  // The Ring 1 tilt field's value; RING1_AS_IS shows as AS IT IS.
  virtual double ring1() const = 0;
  // Sets the Ring 1 tilt field as a user would: its change signals run.
  virtual void set_ring1(double value) = 0;
  virtual void set_check_rings_text(const std::string& text) = 0;
  // Enables the Ring 1 row (the field and USE CAMERA NOW) and sets its tooltip.
  virtual void set_ring1_row(bool enabled, const std::string& tooltip) = 0;
  // The tilt row's name label and the Tilt per ring field's tooltip; a row
  // without its name label is left alone.
  virtual void set_tilt_row(const std::string& label, const std::string& tooltip) = 0;
};

}  // namespace pivotta
