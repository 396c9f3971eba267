// The tilt limits a user teaches by hand, and what follows from them: teaching,
// keeping for the lens and clearing the record (with the refusals and advice
// the log shows), the record seen in a link's reading frame, the margin moves
// keep inside the limits, the camera pitch band a plan may use, the one-line
// state text, a ring step in head degrees, the map between a link's unwrapped
// tilt and camera pitch, and the texts of the widgets that show them.
//
// The record is the map under "tilt_ref" of the tilt head's own unit-store
// entry ("level", "lowest", "highest", "when", "focal"), always in the head's own
// reading frame. A value of the wrong kind (hand-edited) counts as absent.
//
// Pure functions of their arguments: any thread, no state. Time is passed in
// (the wall-clock seconds of a teach); nothing here reads a clock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ilink.h"
#include "app/core/tilt_ref.h"
#include "app/core/values.h"

namespace pivotta {

// Added to the margin for the pitch band a plan may use.
inline constexpr double PITCH_CLEARANCE = 0.25;
// The highest camera pitch: without a taught highest, and the cap of one.
inline constexpr double TOP_PITCH = 90.0;

inline constexpr std::string_view CONNECT_TILT_FIRST = "Connect the tilt head first.";

// One line for the window's log, in a palette colour (empty: the default).
struct TiltLine {
  std::string text;
  std::string colour;

  friend bool operator==(const TiltLine&, const TiltLine&) = default;
};

// What a teach works from besides the stored record.
struct TeachInput {
  std::optional<double> reading;  // the TILT axis's raw reading in the link's frame; none before one
  double sign = 1.0;              // -1.0 when a rig's head drives the tilt head (it reads the negation)
  double focal = 0.0;             // the PANORAMA tab's focal length, millimetres; 0.0 without the tab
  double wall = 0.0;              // the time of day now, Unix seconds
};

// The outcome of one teach: the record to store (none: refused, nothing is
// changed or saved) and the lines to log, in order.
struct TeachResult {
  std::optional<Json> record;
  std::vector<TiltLine> lines;
};

// Teaches `key` ("level", "lowest", "highest"), keeps the limits for the lens
// ("focal") or forgets them ("clear"), from the stored record (own frame; not a
// map counts as empty). ValueError for any other key.
TeachResult teach_tilt_ref(const Json& stored, std::string_view key, const TeachInput& in);

// The margin moves keep inside the taught limits of the TILT axis: 3.0 without
// a TILT axis, 1.0 when a linked rig's head places the tilt itself, else the
// taught margin of a new model of `sdk` from its stored tuning record.
double tilt_margin(bool has_tilt, bool head_places, std::string_view sdk, const Json& profile);

// The lowest and highest camera pitch a plan may use, the margin and a
// clearance inside the taught limits; none without a usable reference. The pair
// is not put in order: a highest close to level can leave lowest above highest.
struct PitchBand {
  double lowest = 0.0;
  double highest = TOP_PITCH;

  friend bool operator==(const PitchBand&, const PitchBand&) = default;
};
std::optional<PitchBand> tilt_pitch_limits(const Json& ref, double margin);

// The limits in one line ("No tilt head connected." without a TILT axis); the
// short form serves a tooltip. `ref` in the link's frame.
std::string tilt_ref_text(bool has_tilt, const Json& ref, double margin, bool short_form = false);

// A ring step in camera degrees as head degrees; without a usable reference the
// step is already in head degrees and comes back as it is.
double tilt_head_step(double pitch_step, const Json& ref);

// The map between the tilt link's unwrapped angle and camera pitch, anchored at
// one reading: exact inverses, one degree for one degree, never wrapping.
struct PitchMap {
  double u0 = 0.0;  // the unwrapped angle now
  double q0 = 0.0;  // the camera pitch now
  double dn = 1.0;  // +1.0 when the head angle grows as the camera looks down

  double pitch(double u) const { return q0 - dn * (u - u0); }
  double u_of(double q) const { return u0 - dn * (q - q0); }

  friend bool operator==(const PitchMap&, const PitchMap&) = default;
};
// None without a reading on this connection or without a usable reference.
std::optional<PitchMap> pitch_map(const Json& ref, const std::optional<UnwrapRecord>& unwrap);

// The TURNTABLE tab's ring tilt widgets: the Ring 1 row (enabled with a TILT
// axis and a usable reference) and the tilt row's label and tooltip.
struct TiltLabels {
  bool ring1_enabled = false;
  std::string ring1_tip;
  std::string tilt_label;
  std::string tilt_tip;

  friend bool operator==(const TiltLabels&, const TiltLabels&) = default;
};
TiltLabels tilt_labels(bool has_tilt, const Json& ref);

// The CONTROL tab's limits button.
struct LimitsButton {
  std::string text;
  std::string colour;
  std::string tooltip;

  friend bool operator==(const LimitsButton&, const LimitsButton&) = default;
};
// `short_text` is the short form of the state text.
LimitsButton limits_button(const Json& ref, const std::string& short_text);

// The tilt limits window's live readout of a raw reading (none: "NO TILT HEAD").
std::string tilt_readout(std::optional<double> raw, const Json& ref);
// KEEP FOR THIS LENS applies: the reference is usable and was kept for a focal
// length more than 0.05 mm from `focal`.
bool keep_lens_shown(const Json& ref, double focal);

}  // namespace pivotta
