#pragma once
// What an axis of the CONTROL tab reads: the continuous (unwrapped) position a
// unit's last status report gives for a device axis, the user's zero points
// (ZERO / CLEAR on the TURN, PAN and SLIDE rows) and whether one still applies,
// and the reading itself, which the readout shows and a MOVE TO aims at. A zero
// point only moves the readout's origin: nothing on the unit changes.
//
// Pure functions; the window hands in its tables. A zero point names the link
// it was taken on by the link's epoch, unique per connection, so a later link
// of the same unit (whose continuous count starts again) never revives it.

#include <optional>
#include <string>

#include "app/core/status_report.h"
#include "app/core/values.h"
#include "app/units/unit_tables.h"

namespace pivotta {

// One zero point: the unit and device axis that were zeroed, the epoch of the
// link that was that unit's link then, and the continuous position that reads 0.
struct ZeroPoint {
  std::string mac;
  std::string sdk;
  std::string epoch;
  double raw = 0.0;

  friend bool operator==(const ZeroPoint&, const ZeroPoint&) = default;
};

// The continuous position of device axis `sdk` in a status report: its "upos"
// reading when that is a finite number, else its "pos" reading, else none.
std::optional<double> upos(const StatusReport& status, const std::string& sdk);

// Whether a zero point applies now.
enum class ZeroState {
  live,     // the axis maps to the zeroed unit and device axis, on the same link
  dormant,  // the axis is not in use now: the zero point is kept but not applied
  dead,     // the axis maps elsewhere, or the unit has another link or none: drop it
};
// `place` is where the axis maps now (none: not in use); `epoch` the epoch of
// the unit's link now (none: no link).
ZeroState zero_state(const ZeroPoint& zero, const std::optional<AxisPlace>& place,
                     const std::optional<std::string>& epoch);

// The reading of logical axis `logical` at continuous position `raw`: none for
// none; TILT the camera pitch when `tilt_ref` (the link's own frame) is usable,
// else `raw`, never shifted by a zero point; with a live zero point `zero` the
// difference raw - zero; PAN and TURN otherwise folded into one turn (0 up to
// but not including 360); SLIDE `raw`.
std::optional<double> axis_view(const std::string& logical, std::optional<double> raw, std::optional<double> zero,
                                const Json& tilt_ref);

// The log line of ZERO.
std::string zero_line(const std::string& logical);

}  // namespace pivotta
