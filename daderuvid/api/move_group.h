#pragma once
// The move group of a connected unit (device.move): joystick drive of every
// axis at once, stopping all motion, the moving flag and waiting until the unit
// is idle. The group holds no motion logic: it checks its time arguments and
// hands the work to the drive, stop and idle-wait operations its unit gives it,
// turning every session or link failure into a public error.
//
//   device->move.joystick({.pan = 0.4, .slide = -0.2});   // repeat about every 100 ms
//   device->move.stop(0.5);                                // ends any motion, settles up to 0.5 s
//   device->move.wait_until_idle(30.0);

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "daderuvid/api/capability.h"
#include "daderuvid/api/guards.h"
#include "daderuvid/session/session.h"

namespace daderuvid {

// The seven speeds of one joystick call, each a fraction of its axis's maximum
// from -1 to 1, the sign giving the direction; 0 stops the axis.
struct JoystickSpeeds {
  double pan = 0.0;
  double tilt = 0.0;
  double slide = 0.0;    // a slider carriage, or the boom of a VevADA
  double jib_pan = 0.0;  // a DarUVUZ arm
  double jib_tilt = 0.0;
  double linear = 0.0;   // a dolly
  double angular = 0.0;

  bool operator==(const JoystickSpeeds&) const = default;
};

// The operations a unit hands its move group.
using JoystickFn = std::function<void(const JoystickSpeeds&)>;
using StopFn = std::function<void(double settle)>;
using WaitIdleFn = std::function<bool(double timeout)>;

struct MoveControlOptions {
  JoystickFn drive;
  StopFn stop;
  WaitIdleFn wait_idle;
};

class MoveControl {
 public:
  MoveControl(std::shared_ptr<DaderuvidSession> session, CapabilitySet capabilities, MoveControlOptions operations);
  MoveControl(const MoveControl&) = delete;
  MoveControl& operator=(const MoveControl&) = delete;

  // Forwards the seven speeds unchanged; the unit's drive checks them.
  void joystick(const JoystickSpeeds& speeds = {});
  // Stops all motion and waits up to `settle` seconds for the unit to rest. A
  // refused settle (not a finite number of seconds, zero or more) still stops,
  // without waiting, and then raises CommandError bad_argument. A lost link or a
  // closed device is no failure here, so the stop can run in clean-up code, and
  // from inside a callback too (a tap on connection_changes, which runs when the
  // link is lost). But called from inside a notification callback (a tap on
  // status_updates or connection_changes) while the link is up, where nothing
  // can be sent, it raises CommandError from_callback before anything is
  // released: stop from a thread of your own. joystick() from there is refused
  // the same way.
  void stop(const ArgValue& settle = 2.0);
  // True when the unit reported idle within `timeout` seconds, false when the
  // time ran out. A refused timeout raises before anything is waited for.
  bool wait_until_idle(const ArgValue& timeout = 60.0);
  // True while manual control is active, else from the latest motion state:
  // empty when there is none (before the first status, or a focus motor).
  std::optional<bool> is_moving() const;

  // "MoveControl(moving)", "MoveControl(idle)", "MoveControl(unknown)".
  std::string text() const;

 private:
  std::shared_ptr<DaderuvidSession> session_;
  const CapabilitySet capabilities_;
  const JoystickFn drive_;
  const StopFn stop_;
  const WaitIdleFn wait_idle_;
};

}  // namespace daderuvid
