// The application's axis vocabulary and the numbers its movement layer shares:
// the logical axes and their units, the figures of the device axes, the unit
// roles and stored-position slots, and the timing, speed, battery and limit
// constants of the links, jobs and runs. Read-only values, safe on any thread;
// nothing here reads time.
//
// Times are seconds, angles degrees, slide positions centimetres; speeds are
// joystick speeds (a fraction of the axis's full speed, 0 to 1); batteries are
// percent. Every numeric constant is a real number except POSE_SLOTS,
// SLOT_NONE and RETUNE_COUNT.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace pivotta {

// ---------------------------------------------------------------- axes

// The logical axes in display order: readouts, MOVE BY/TO, status handling and
// the tuning list walk them in this order.
inline constexpr std::array<std::string_view, 4> LOGICAL{"TURN", "PAN", "TILT", "SLIDE"};

// The unit symbol shown after a value of a logical axis ("°" or "cm"); empty
// for a name that is not a logical axis.
std::string_view axis_unit(std::string_view logical);

// The figures of one device axis. A unit's tuning supplies measured rates in
// place of rps; every other figure holds for every unit.
struct AxisSpec {
  std::string_view unit;   // unit symbol of the axis
  double rps;              // axis units per second at joystick speed 1.0, untuned
  double res;              // resolution of the position readings
  double eps;              // position tolerance: this close counts as there
  double creep;            // creep speed: the slowest tier of a precise approach
  double backlash;         // gear slack a precise approach backs off beyond
  bool angular;            // positions are tracked unwrapped across ±180
  std::string_view field;  // the pose field of a reading that holds the axis

  friend constexpr bool operator==(const AxisSpec&, const AxisSpec&) = default;
};

// The device axes "pan", "tilt" and "slide", in that order, with their figures.
inline constexpr std::array<std::pair<std::string_view, AxisSpec>, 3> SDK_AXIS{{
    {"pan", {"°", 17.0, 0.02, 0.08, 0.02, 1.5, true, "pan_deg"}},
    {"tilt", {"°", 17.0, 0.02, 0.08, 0.02, 1.5, true, "tilt_deg"}},
    {"slide", {"cm", 2.2, 0.005, 0.02, 0.05, 0.15, false, "slide_cm"}},
}};

// Whether `name` is one of the device axes.
bool is_sdk_axis(std::string_view name);
// The figures of a device axis; KeyError for any other name.
const AxisSpec& sdk_axis(std::string_view name);

// ---------------------------------------------------------------- roles and slots

// The roles a head can be given, as (stored value, label), in the order the
// unit tile's choice lists them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> USE_AS{{
    {"auto", "As detected"},
    {"turntable", "Turntable"},
    {"pan", "Pan"},
    {"tilt", "Tilt"},
}};

// Stored positions per unit: P1 to P6 are the pose slots 0 to 5.
inline constexpr std::int64_t POSE_SLOTS = 6;
// The current-slot value a head reports when it stands on no stored pose.
inline constexpr std::int64_t SLOT_NONE = 255;

// ---------------------------------------------------------------- tilt references

// A lowest or highest tilt closer than this to the taught level is refused, and
// a lowest closer than this tells no direction.
inline constexpr double TILT_REF_MIN = 1.0;
// Which way is down is settled only by a taught point at least this far from level.
inline constexpr double TILT_DIR_MIN = 5.0;

// ---------------------------------------------------------------- link loop and readings

inline constexpr double CADENCE = 0.1;         // pace of the closed-loop drive and the idle link loop
inline constexpr double DEADMAN_S = 0.6;       // jog speeds older than this stop the jog
inline constexpr double STALE_S = 1.2;         // a move stops when its newest reading is older
inline constexpr double STATUS_EVERY = 0.25;   // interval of a link's status reports
inline constexpr double STATUS_POLL_S = 0.5;   // status-poll interval given to the session
inline constexpr double POLL_IDLE_S = 0.5;     // position-poll interval of a connected link
inline constexpr double READ_LAG = 0.3;        // age assumed for the latest reading near a soft limit
inline constexpr double POSE_TIMEOUT = 120.0;  // a stored-position move still running after this is stopped
inline constexpr double AUTO_SCAN_S = 17.0;    // the launch scan repeats, for units met before, this long

// ---------------------------------------------------------------- stall guard

inline constexpr double LATENCY = 0.9;         // command-to-movement delay of an untuned axis
inline constexpr double STARTUP_GRACE = 2.5;   // time a sleeping motor may take to wake, beyond that delay
inline constexpr double GUARD_SHARE = 0.7;     // share of the predicted travel the guard counts on
inline constexpr double CONTACT_SKIP = 0.8;    // after movement starts, wait this long before judging a stop
inline constexpr double CONTACT_WINDOW = 1.0;  // span of readings the stop judgement looks at
inline constexpr double CONTACT_RATIO = 0.15;  // below this share of the expected travel: stopped
// A linked rig's head renews the positions it reports at most this far apart
// (a single unit with every status); a repeated rig position may be stale.
inline constexpr double RIG_RENEW_S = 2.2;

// ---------------------------------------------------------------- speeds, margins, landings

inline constexpr double FAST_SPEED = 0.2;        // top speed of positioning moves
inline constexpr double FAST_TOP = 0.4;          // top speed of a fast move on an axis tuned at it
inline constexpr double MID_SPEED = 0.06;        // middle tier of a precise move
inline constexpr double MIN_SPEED = 0.005;       // lowest joystick speed ever sent
inline constexpr double NUDGE_TARGET_S = 1.6;    // a nudge pulse aims to last about this long
inline constexpr double PRECISE_ACCEPT = 0.3;    // largest landing error a precise move accepts
inline constexpr double END_MARGIN = 0.4;        // moves stop this far short of a tuned slider end
inline constexpr double END_SPEED = 0.12;        // speed at which tuning finds the slider ends
inline constexpr double UNWIND_SPEED = 0.5;      // top speed of turning a head back the way it came
inline constexpr double CARRY_EXTRA_MAX = 2.5;   // learned extra run-on is clamped to -1.0 .. this
inline constexpr double LIMIT_MARGIN_MIN = 3.0;  // smallest margin inside a taught tilt limit
inline constexpr double LIMIT_MARGIN_MAX = 6.0;  // largest such margin
inline constexpr double LIMIT_MARGIN_RIG = 1.0;  // the margin when a rig's head places the tilt itself
inline constexpr double LIMIT_KEY_TOL = 0.5;     // a motion key may lie this far outside the safe travel
inline constexpr double RING1_AS_IS = -90.5;     // lowest Ring 1 tilt value: "AS IT IS"
inline constexpr double RING1_AT_TOL = 0.5;      // the camera counts as on Ring 1's tilt within this
inline constexpr double RETUNE_FACTOR = 2.0;     // a landing is off beyond this many tuned errors
inline constexpr std::int64_t RETUNE_COUNT = 3;  // re-tuning is suggested after this many off landings

// ---------------------------------------------------------------- batteries

inline constexpr double BATTERY_WARN = 15.0;            // a link warns once below this
inline constexpr double BATTERY_ZERO_CONFIRM_S = 30.0;  // a 0 % reading counts only after this long
inline constexpr double BATTERY_REFUSE = 10.0;          // runs refuse to start below this

// ---------------------------------------------------------------- release switches

// The PHOTOGRAMMETRY tab holds the export page and the turntable run offers its
// backlit mask pass; false shows the tab's preview page and keeps the pass off.
inline constexpr bool PHOTOGRAMMETRY_RELEASED = true;

}  // namespace pivotta
