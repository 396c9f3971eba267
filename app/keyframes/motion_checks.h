// Checks the MOTION tab makes before it moves the gear, apart from its widgets:
// whether the keys were set with the tilt head in the other set-up (on its own
// or linked into a rig, where it reads its tilt the other way round), and the
// log line that says where each axis goes before a go-to move and which way a
// head turns.
//
// Pure functions over what the caller reads from the window and the links on
// the GUI thread; no Qt, nothing here reads time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/values.h"
#include "app/keyframes/motion_key.h"

namespace pivotta {

// The tilt head's own address in upper case, "" when no scanned unit is one:
// the first scan row (in `units`' order) naming a head whose unit-store entry
// (`entry(mac)`) says "use_as" "tilt", or whose scan role is "tilt" while the
// entry says "auto".
std::string tilt_unit_mac(const Json& units, const std::function<Json(const std::string&)>& entry);

// "" when the keys can be used with the link now driving TILT (its address
// `tilt_now`; none when no link drives TILT), else the message naming the first
// key set with the tilt head in the other set-up. `tilt_mac` gives the tilt
// head's own address, asked only when a key differs.
std::string frame_changed(const std::optional<std::string>& tilt_now, const MotionKeys& keys,
                          const std::function<std::string()>& tilt_mac);

// What a go-to line knows of one assigned axis.
struct GotoAxis {
  std::string sdk;                // the device axis
  std::optional<double> cur;      // the link's latest unwrapped position; none without a link or a reading
  std::optional<double> turned;   // degrees turned since the connection began; none while unknown
};

// A pose: logical axis to target, in order; a target may be none.
using GotoPose = std::vector<std::pair<std::string, std::optional<double>>>;

// The go-to line: `what` ": " the axes that move, each with its signed distance
// and, for PAN and TURN over 30°, whether it winds or unwinds the cable, "."
// ("already there" when none moves). `axis(name)` is none for an axis the tab
// does not assign.
std::string goto_line(const std::string& what, const GotoPose& pose, const MotionKeys& keys,
                      const std::function<std::optional<GotoAxis>(const std::string&)>& axis);

// What the key limit check knows of one connected axis, in the tab's axis order.
struct LimitAxis {
  std::string axis;                                // the logical axis
  std::optional<std::pair<double, double>> lim;    // the allowed travel; none: no limits
  double kept = 0.0;                               // the clearance kept from the taught limits
  bool numeric_ok = false;                         // a linked rig places the axis itself
  std::optional<double> down;                      // the taught record's down sign; none without one
};

// "" when every key, and the move between them, lies inside the allowed
// travel (within 0.05 cm or the key tolerance in degrees); else the message of
// the first failing axis naming the key (or the move) and how far past it
// goes. `pose`: a go-to's single target instead of the whole move.
std::string outside_limits(const std::vector<LimitAxis>& axes, const MotionKeys& keys,
                           const std::optional<AxisValues>& pose);

// What adopting keys knows of one assigned axis's link, in the tab's axis order.
struct AdoptAxis {
  std::string axis;             // the logical axis
  std::string sdk;              // its device axis; only "pan" and "tilt" are adopted
  std::string session;          // the link's connection mark
  std::string mac;              // the link's address
  std::optional<double> now;    // its latest unwrapped position; none before a reading
};

// Brings the keys' angles into the turn count of the links driving them now,
// by whole turns to the nearest (a half to even), once per connection: every
// key holding an axis moves by the same turns and is marked with the link's
// session. A TILT key marked by another unit stops TILT's adoption, so the
// tilt-frame check can still name it. The axes adopted, in `axes`' order.
std::vector<std::string> adopt_keys(MotionKeys& keys, const std::vector<AdoptAxis>& axes);

// The warning logged after adopting `axes` (not empty).
std::string adopt_warning(const std::vector<std::string>& axes);

}  // namespace pivotta
