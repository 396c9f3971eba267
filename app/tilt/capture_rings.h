// The turntable's capture rings around the tilt limits: the six ring keys of
// the turntable plan (with the Ring 1 tilt in camera pitch turned into a head
// angle), whether the camera stands on Ring 1, the line of the rings' camera
// tilts, the check that ring 1 and the last ring fit the tilt head's usable
// travel, USE CAMERA NOW, the ring timer's rule, and CHECK RINGS: one press at a
// time from ring 1 to the next ring and, after the last, back to ring 1.
//
// Angles: camera pitch in degrees (+ up, 0 at the taught level); head angles in
// the tilt link's unwrapped degrees (the usable travel, the Ring 1 head angle
// and every move target); the slider in centimetres.
//
// Pure functions of their arguments: any thread, no state, no clock. The window
// reads the links and widgets on the GUI thread and hands the values in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/constants.h"
#include "app/core/ilink.h"
#include "app/core/values.h"
#include "app/tilt/tilt_limits.h"

namespace pivotta {

// A ring check under way: the ring the last press sent the rig to (never 1:
// the check ends when it goes back there) and ring 1's tilt head angle and
// slider position, where known.
struct RingCheck {
  std::int64_t k = 1;
  std::optional<double> tilt;
  std::optional<double> slide;

  friend bool operator==(const RingCheck&, const RingCheck&) = default;
};

// The ring keys of the turntable plan.
struct RingKeys {
  std::int64_t rings = 1;
  double tilt_step = 0.0;       // as the field shows it; 0.0 without a TILT axis
  double tilt_step_head = 0.0;  // in head degrees; 0.0 without a TILT axis
  double slide_step = 0.0;      // cm; 0.0 without a SLIDE axis
  std::optional<double> tilt_ring1;       // Ring 1's camera pitch; none: AS IT IS
  std::optional<double> tilt_ring1_head;  // its head angle; none without a tilt map

  // The six keys in the plan's order; an empty value is null.
  Json to_json() const;

  friend bool operator==(const RingKeys&, const RingKeys&) = default;
};

// The RINGS fields' values and what the window knows of the axes.
struct RingForm {
  std::int64_t rings = 1;
  double tilt = 0.0;            // Tilt per ring
  double slide = 0.0;           // Slider per ring
  double ring1 = RING1_AS_IS;   // Ring 1 tilt; RING1_AS_IS: AS IT IS
  bool has_tilt = false;
  bool has_slide = false;
  Json tilt_ref = Json::object();  // in the tilt link's frame
  std::optional<PitchMap> map;     // the tilt map now
};

// The Ring 1 tilt as a camera pitch: none on AS IT IS (at most RING1_AS_IS +
// 0.01), without a TILT axis or without a usable reference.
std::optional<double> ring1_pitch(const RingForm& form);
RingKeys ring_plan_keys(const RingForm& form);

// The camera stands on the set Ring 1 tilt (within RING1_AT_TOL), or there is
// none to stand on, or no tilt map to tell.
bool at_ring1(const RingKeys& plan, const std::optional<PitchMap>& map);

// "Ring tilts: 1 at +5.0° (the camera now), 2 at -10.0°, 3 at -25.0°."; empty
// without a tilt map, or with one ring and no Ring 1 tilt.
std::string ring_tilts(const RingKeys& plan, const std::optional<PitchMap>& map,
                       const std::optional<RingCheck>& check);

// What the range check reads of the tilt head's link.
struct TiltTravel {
  bool has_tilt = false;
  Json ref = Json::object();  // in the link's frame
  bool link = false;          // the link exists
  std::optional<Limits> travel;         // the usable travel of a precise move
  std::optional<UnwrapRecord> unwrap;   // one snapshot of the link's last reading
};
// Why the rings cannot be run, or empty: ring 1 or the last ring outside the
// usable travel (ends included), or a tilting plan without usable limits.
// Nothing to check against (no link, travel or reading) gives empty.
std::string rings_outside_limits(const RingKeys& plan, const TiltTravel& tilt,
                                 const std::optional<RingCheck>& check);

// USE CAMERA NOW: the value the Ring 1 field takes (the pitch now to one
// decimal, kept above AS IT IS and at most 90.0) and the line to log; no value
// without a tilt map.
struct Ring1Now {
  std::optional<double> value;
  TiltLine line;

  friend bool operator==(const Ring1Now&, const Ring1Now&) = default;
};
Ring1Now ring1_now(const std::optional<PitchMap>& map);

// The camera pitch now to one decimal; none without a tilt map.
std::optional<double> pitch_now(const std::optional<PitchMap>& map);

// The ring timer refreshes the plan text and the button only when idle, on the
// TURNTABLE tab, and when the rounded pitch `seen` last has changed.
bool ring_tick_refreshes(bool busy, bool turntable_shown, std::optional<double> pitch,
                         std::optional<double> seen);

// What one axis of the rig gives CHECK RINGS.
struct RingAxis {
  bool mapped = false;            // the axis map holds the logical axis
  bool link = false;              // its link exists
  std::optional<double> now;      // its unwrapped position now (the link's unwrap record)
};

struct CheckRingsInput {
  bool busy = false;  // the window is busy, or a MOVE BY / MOVE TO is pending
  RingKeys plan;
  std::string why;    // rings_outside_limits of the plan
  bool at_ring1 = true;
  RingAxis tilt;
  RingAxis slide;
};

// One "ring check" move: the logical axis ("TILT" or "SLIDE") and its target in
// the axis's unwrapped units.
struct RingMove {
  std::string logical;
  double target = 0.0;

  friend bool operator==(const RingMove&, const RingMove&) = default;
};

struct CheckRingsStep {
  std::vector<RingMove> moves;       // to submit in this order, TILT first
  std::optional<RingCheck> check;    // the ring check from now on
  std::vector<TiltLine> lines;       // to log, in order

  friend bool operator==(const CheckRingsStep&, const CheckRingsStep&) = default;
};
// One CHECK RINGS press. A press that is ignored, refused or finds no axis to
// move leaves the check as it was.
CheckRingsStep check_rings_step(const std::optional<RingCheck>& check, const CheckRingsInput& in);

// The CHECK RINGS button's text for the check, the Rings field's value, whether
// a Ring 1 tilt is set and whether the camera stands on it.
std::string check_rings_text(const std::optional<RingCheck>& check, std::int64_t rings, bool ring1_set,
                             bool at_ring1);

}  // namespace pivotta
