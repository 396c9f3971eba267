#pragma once
// The CONTROL tab's joystick: the state the two pads (TURN/TILT and SLIDE, on the
// tab and on the floating rig panel alike) leave behind, and the jog tick that
// every 100 ms turns it into jog speeds for each linked unit. The tick decides;
// the window calls the links with its answer.
//
// Pure: the window hands in its axis map, its links in order, which of them are
// established, the settings, the Shift key and whether it is busy. GUI thread
// only (the state is the window's); no time is read.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ilink.h"
#include "app/core/values.h"
#include "app/units/unit_tables.h"

namespace pivotta {

struct JogState {
  double x = 0.0;  // the TURN/TILT pad's last deflection, x right, y up, each -1..1
  double y = 0.0;
  bool xy_held = false;
  double s = 0.0;  // the SLIDE pad's last horizontal deflection
  bool s_held = false;
  std::optional<char> shift_axis;  // 'x' or 'y': the component kept while Shift is held
  bool stop_latched = false;       // nothing is sent until every pad has been let go
  bool jog_was_active = false;     // speeds were sent since the links were last released

  bool held() const { return xy_held || s_held; }
  // The pads' events. A release is followed at once by a tick.
  void xy_moved(double px, double py);
  void xy_released();
  void s_moved(double px);
  void s_released();
  // STOP: a pad held now moves nothing until both are let go; no release follows.
  void stop();
  // Stopping the joystick before a run or a move: true when the links must be
  // released (speeds were sent); a pad still held is latched either way.
  bool release();
};

struct JogInputs {
  const ByKey<AxisPlace>* axis_map = nullptr;
  std::vector<std::string> links;   // every link's address, in the window's order
  std::set<std::string> linked;     // those whose connection was reported
  double top = 0.3;                 // "jog_max"
  std::string lock = "xy";          // "joy_lock"
  bool shift = false;               // Shift is held now
  bool busy = false;                // a run, a tuning or a move is under way
  Json tilt_ref = Json::object();   // the tilt head's taught reference, in its link's frame
};

struct JogAction {
  enum class Kind {
    nothing,      // send nothing
    release_all,  // release() on every link
    send,         // set_jog on each listed link
  };
  Kind kind = Kind::nothing;
  // Address and speeds by device axis (each rounded to 4 decimals), in link order.
  std::vector<std::pair<std::string, AxisSpeeds>> sends;
};

// One tick: may change the latch, the Shift choice and jog_was_active.
JogAction jog_tick(JogState& state, const JogInputs& in);

// The joystick speed slider's value (whole percent) as "jog_max", and a
// slider's label text ("30 %").
double slider_fraction(int percent);
std::string percent_label(int percent);

}  // namespace pivotta
