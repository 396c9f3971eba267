// AxisGuard watches one axis while a held joystick command drives it, and says
// when the axis must be stopped: it did not start moving, or it stopped moving
// while the command still asks it to. It stops nothing itself: its owner (the
// closed-loop drive, the link's jog) feeds it each command and each new
// reading, asks check() once per tick and stops the axis on any answer but "".
// A change of direction starts the judgement afresh; the judgement allows for
// motors waking from sleep and for the delay between a command and movement.
//
// A unit that renews its positions only now and then (a linked rig's head:
// `renew_s` apart at most) repeats a stale position between renewals. The
// guard then takes a repeated position as standing still only once the unit
// must have renewed it, so a rig is judged up to `renew_s` later than a unit
// that renews with every reading (renew_s 0). Both owners take `renew_s` from
// the unit's link (MoverLink::renew_s).
//
// Threads: one thread uses a guard (its unit link's); no lock. Time: the owner
// hands in seconds of one monotonic clock to every call; the guard reads none.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/motion/axis_model.h"

namespace pivotta {

class AxisGuard {
 public:
  // Starts idle (direction 0). `renew_s`: the longest the unit may go without
  // renewing the position it reports (0: every reading is renewed).
  AxisGuard(std::string label, std::shared_ptr<const Model> model, double renew_s = 0.0);

  // Judges direction `sign` (0: idle) from time `t`, forgetting every command,
  // reading and movement seen.
  void reset(int sign, double t = 0.0);
  // A joystick command sent at `t` (0 for stop); a change of direction resets.
  void command(double t, double speed);
  // A new reading taken at `t`, the raw position as the unit reports it (none:
  // the status held no value, ignored).
  void reading(double t, std::optional<double> raw);
  // "" while all is well, otherwise the sentence to show: the no-start or the
  // stall reason, beginning with the label.
  std::string check(double now) const;

  // The position unwrapped across ±180 on an angular axis; none before a reading.
  std::optional<double> value() const { return value_; }

  std::string label;
  std::shared_ptr<const Model> model;
  double res;
  bool angular;
  double renew_s;
  int sign = 0;
  double t0 = 0.0;                              // when the current direction began
  std::deque<std::pair<double, double>> cmds;     // (time, speed magnitude), at most 6.0 s
  std::deque<std::pair<double, double>> samples;  // (time, unwrapped position), at most 4.0 s
  std::optional<double> start;                  // the first reading of this direction
  std::optional<double> moved_at;               // when movement the commanded way was seen

 private:
  // The slowest speed commanded in force during a..b.
  double min_speed(double a, double b) const;

  std::optional<double> last_raw_;
  std::optional<double> value_;
  double changed_at_ = 0.0;  // when the raw position last changed (or came first)
};

}  // namespace pivotta
