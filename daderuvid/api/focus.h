#pragma once
// FocusControl: the focus group of one connected unit (device.focus).
//
// It prepares a focus motor fitted to a head (the motor reference of a RireVEDO
// V3's brushless focus module, then one sweep of the lens between its ends),
// moves the ring to a percentage of the lens travel and reads where it stands.
// The head keeps the reference and the lens ends until it is switched off, so
// setup() moves the lens only the first time after power-on.
//
// The group also owns the focus gate that the stored-pose and point-mode groups
// call before every operation that changes the equipment: while a fitted focus
// motor has not learned the lens ends, such operations are refused with
// CommandError needs_focus_setup. The gate judges only the status the session
// already holds: it sends nothing and never waits.
//
// Every public call runs on the caller's thread, sends one command at a time
// through the session and watches the head's general status; each pause and each
// time limit goes through the group's Timebase. Failures leave the public calls
// as the public error kinds (surfaced()).
//
//   FocusControl focus(session, capabilities_of(session->device()->model()), time);
//   focus.setup();                       // or setup({.timeout = 30.0})
//   focus.move_to_percent(40.0);         // or move_to_percent(40.0, {.tolerance = 0.5})
//   FocusGate gate = focus.gate();       // for the pose and point groups

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "daderuvid/api/capability.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/session/session.h"
#include "daderuvid/timebase.h"

namespace daderuvid {

// The time allowed for one lens sweep to find both lens ends, seconds; setup()
// always gives the sweep this long, whatever time-out its caller passed.
inline constexpr double SCAN_CEILING = 45.0;

struct FocusSetupOptions {
  double timeout = 120.0;  // seconds allowed for the motor reference (not the sweep)
};

struct FocusMoveOptions {
  double tolerance = 1.0;  // percentage points, above 0
};

class FocusControl {
 public:
  // Sends nothing and tests nothing. `time` null: the system's monotonic clock
  // and sleep.
  FocusControl(std::shared_ptr<DaderuvidSession> session, CapabilitySet capabilities, TimebaseRef time = nullptr);

  FocusControl(const FocusControl&) = delete;
  FocusControl& operator=(const FocusControl&) = delete;

  // Prepares the focus motor: the motor reference where the head needs it, then
  // the lens sweep where the head does not know the lens ends. Returns at once
  // (after one status request) when this group completed a set-up before and
  // the head still knows the ends.
  void setup(FocusSetupOptions options = {});

  // Drives the ring to `percent` (0..100) of the lens travel and returns the
  // percentage the device reports once the ring has come to rest.
  double move_to_percent(double percent, FocusMoveOptions options = {});

  // Where the ring stands, as a percentage of the lens travel.
  double percent();

  // ---- for the Device that owns the group

  // The focus gate: returns when an operation that changes the equipment may go
  // ahead; throws the closed-session SessionError DISPOSED, or CommandError
  // needs_focus_setup naming `command`, when a fitted focus motor has not learned
  // the lens ends. Passes on every unit that is not a head.
  void require_setup_first(std::string_view command) const;
  // The same, bound to this group, in the shape the gated groups take. The
  // group must outlive every copy.
  FocusGate gate() const;
  // Whether the device knows the lens ends (false after this group abandoned a
  // sweep, until the next sweep starts).
  bool are_limits_discovered() const;

 private:
  friend struct FocusTestPeer;

  std::shared_ptr<const LibHeadModuleMk2Status> status() const;
  const std::string& name() const;

  // Readiness tests; each reads only what the session holds.
  bool is_fitted() const;
  bool is_pro() const;
  bool takes_motor_reference() const;
  bool in_pose_move() const;
  bool sweep_running() const;
  bool is_motor_calibrated() const;

  // Requirement steps; `what` is the bare operation name.
  void require(std::string_view what) const;
  void require_fitted(std::string_view what) const;
  void require_scanned(std::string_view what);
  // A fresh status when the head has reported none yet (session failures ignored);
  // true when a request was made.
  bool refresh_if_unknown() const;

  // One status request; the new count of unanswered requests in a row.
  std::int64_t read_status(std::int64_t missed, std::string_view what, std::string_view command,
                           std::string_view if_silent) const;
  // One status request whose session failure is ignored.
  void refresh_quietly() const;

  // The set-up's procedures.
  void calibrate_motor(double timeout);
  void discover_limits(double timeout, LibHeadModuleMk2SimpleLensCalibrationCmd sweep);
  void await_scan(double timeout, std::string_view command, bool running);
  void abort_calibration();
  bool wait_for(const std::function<bool()>& condition, double timeout, std::string_view what,
                std::string_view command, const std::function<void()>& on_timeout, std::string_view if_silent);

  // The moves.
  double settle(double target, double tolerance, double start);
  void refuse_during_a_pose_move(double target) const;
  double device_percent(std::string_view command) const;

  std::shared_ptr<DaderuvidSession> session_;
  const CapabilitySet capabilities_;
  const TimebaseRef time_;
  // Set when a set-up completes; cleared when a sweep starts or is abandoned,
  // and when a focus call finds the lens ends not learned.
  std::atomic<bool> ready_{false};
  // Set when a sweep is abandoned; while set the lens ends count as not learned.
  std::atomic<bool> dropped_{false};
};

// The refusal of `command` while the lens ends are not learned; returned, not thrown.
CommandError needs_focus_setup(std::string_view command);

}  // namespace daderuvid
