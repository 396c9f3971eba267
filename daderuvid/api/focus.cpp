/*
 * Sets up a focus motor through a device session, learns where the lens ends are, and moves the
 * ring to a percentage while watching it settle. Decisions rest on the status report held by the
 * session, which the polling loops renew before they judge it. Two flags add what the report
 * cannot tell: ready_ marks a completed setup(), and dropped_ voids the known lens ends after an
 * aborted sweep. Moves and position reads need the ends to be known, so setup() comes first after
 * the unit is switched on. setup(), move_to_percent() and percent() run inside surfaced(), so
 * their session failures leave as public errors.
 */
#include "daderuvid/api/focus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "daderuvid/api/guards.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/session/state.h"

namespace daderuvid {

namespace {

using HeadState = LibHeadModuleMk2HeadState;

// Pause before each status read while the motor reference or the sweep is watched.
constexpr double SCAN_POLL = 0.25;
// Time within which the device must show that a newly commanded sweep has begun.
constexpr double SCAN_ACK = 3.0;
// Pause before each position reading while a move settles.
constexpr double MOVE_POLL = 0.3;
// Two readings this close (percentage points) are the same position.
constexpr double STILL_POINTS = 0.05;
// At-rest readings in a row, after the ring moved, that end a move.
constexpr int STILL_SAMPLES = 3;
// Time within which the ring must leave its start after a move command.
constexpr double START_GRACE = 3.0;
// Longest wait for a move to come to rest.
constexpr double MOVE_CEILING = 120.0;
// Unanswered requests in a row that end a wait.
constexpr std::int64_t MISSED_READS = 3;

// Stored-pose moves and sequences drive the focus themselves.
constexpr std::array POSE_MOVE_STATES{HeadState::KEYPOSE_MOVING, HeadState::SEQUENCER_RUNNING};
// The head searching the lens ends.
constexpr std::array SWEEP_STATES{HeadState::BASIC_CALIBRATION_SEARCH_NEGATIVE,
                                  HeadState::BASIC_CALIBRATION_SEARCH_POSITIVE};
// Heads whose focus module takes the motor reference.
constexpr std::array REFERENCED_HEADS{DdvDevice::RIRE_VEDO_V3, DdvDevice::RIRE_VEDO_PRO_V3};

// Both texts end up in the error that read_status() throws when the device falls silent. The
// advice differs because a running sweep can be joined by a second setup(), while the motor
// reference cannot be joined.
constexpr std::string_view SWEEP_SILENT =
    "The sweep may still be running on the device. Call setup() again: it waits for a sweep that is running, and "
    "returns at once if the lens ends were learned.";
constexpr std::string_view REFERENCE_SILENT =
    "The reference may still be running on the device. Wait until the device answers again before calling setup(); "
    "if it does not, switch the head off and on.";
constexpr std::string_view PRO_HINT =
    ". An older DorazOVIR PRO may not drive its ring by percentage; update its firmware with the daderuvid app";

template <class Set, class Member>
bool contains(const Set& set, const Member& member) {
  return std::find(set.begin(), set.end(), member) != set.end();
}

// A status field reads as set only when it holds exactly 1: the lens-ends field
// is a whole byte, and any other value (2 included) is not "done".
bool flag(const LibHeadModuleMk2Status* status, std::int64_t LibHeadModuleMk2Status::*field) {
  // A missing report counts as not set, so callers can pass status() on without a null check.
  return status != nullptr && status->*field == 1;
}

std::string no_decimals(double seconds) { return pyfmt::fixed(seconds, 0); }

// read_status() ends its message with a blank before the optional advice, and this removes it when
// there is no advice. For text made of blanks alone, find_last_not_of gives npos and the whole
// string is erased.
std::string right_trimmed(std::string text) {
  const auto end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

// Shared by require_scanned() and require_setup_first(), so both refuse with the same words. As a
// CommandError it passes through surfaced() unchanged.
CommandError needs_focus_setup(std::string_view command) {
  return CommandError(std::string(reasons::NEEDS_FOCUS_SETUP),
                      "a focus motor is fitted and the device has not learned the lens ends since it was switched "
                      "on. Call device.focus.setup() before " +
                          std::string(command) +
                          ". It turns the lens only the first time after the unit is switched on.");
}

FocusControl::FocusControl(std::shared_ptr<DaderuvidSession> session, CapabilitySet capabilities, TimebaseRef time)
    : session_(std::move(session)),
      capabilities_(std::move(capabilities)),
      time_(timebase_or_default(std::move(time))) {}

// ---------------------------------------------------------------- readings

std::shared_ptr<const LibHeadModuleMk2Status> FocusControl::status() const {
  // The cast gives null when the session's state is not that of a head, so a null result means
  // either another kind of device or a head without a report yet. The shared pointer keeps a
  // report alive while the caller looks at it.
  const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state());
  if (head == nullptr) return nullptr;
  return head->general_status.load();
}

const std::string& FocusControl::name() const { return session_->device()->display_name(); }

bool FocusControl::is_fitted() const {
  // Without a report the device family decides: DORAZ_OVIR counts as fitted, while a head counts
  // as not fitted until it has reported. That is why callers try refresh_if_unknown() before they
  // refuse.
  if (const auto s = status()) return flag(s.get(), &LibHeadModuleMk2Status::have_focus_module) || is_pro();
  return session_->family() == DeviceFamily::DORAZ_OVIR;
}

bool FocusControl::is_pro() const { return flag(status().get(), &LibHeadModuleMk2Status::have_doraz_ovir_pro); }

bool FocusControl::takes_motor_reference() const {
  // The model alone does not settle it: a listed head with a PRO attached takes no reference.
  return contains(REFERENCED_HEADS, session_->device()->model().device_type()) && !is_pro();
}

bool FocusControl::in_pose_move() const {
  const auto s = status();
  return s && contains(POSE_MOVE_STATES, s->state);
}

bool FocusControl::sweep_running() const {
  const auto s = status();
  return s && contains(SWEEP_STATES, s->state);
}

bool FocusControl::is_motor_calibrated() const {
  return flag(status().get(), &LibHeadModuleMk2Status::focus_module_is_brushless_calibrated);
}

bool FocusControl::are_limits_discovered() const {
  // After an aborted sweep the report may still say that the ends are known, so the flag overrides
  // it until discover_limits() starts afresh.
  if (dropped_.load()) return false;
  return flag(status().get(), &LibHeadModuleMk2Status::is_simple_focus_calibration_done);
}

// ---------------------------------------------------------------- requirements

void FocusControl::require(std::string_view what) const {
  // Looks at the capability set and not at the hardware; require_fitted() asks whether a motor is
  // really reported.
  if (capabilities_.contains(Capability::FOCUS)) return;
  throw SessionError(SessionFailure::UNSUPPORTED, name() + " does not carry a focus surface",
                     "focus." + std::string(what));
}

bool FocusControl::refresh_if_unknown() const {
  // A head connected a moment ago may not have answered a status request yet;
  // judging "no focus motor" from no report at all would be wrong.
  if (session_->family() != DeviceFamily::HEAD_MODULE || status() != nullptr) return false;
  // The result true says that a read was tried, not that it was answered, so callers have to look
  // at the status again.
  refresh_quietly();
  return true;
}

void FocusControl::require_fitted(std::string_view what) const {
  if (is_fitted()) return;
  // The order matters: the refresh has to run before is_fitted() is asked a second time.
  if (refresh_if_unknown() && is_fitted()) return;
  throw SessionError(SessionFailure::UNSUPPORTED,
                     name() + " reports no focus motor fitted. Check the cable between the head and the focus motor.",
                     "focus." + std::string(what));
}

void FocusControl::require_scanned(std::string_view what) {
  if (are_limits_discovered()) return;
  // Clearing the flag makes the next setup() go through its steps again instead of returning
  // early.
  ready_.store(false);
  throw needs_focus_setup("focus." + std::string(what));
}

void FocusControl::require_setup_first(std::string_view command) const {
  // A closed session is reported as such before any advice about setup(). Unlike
  // require_scanned(), this check leaves ready_ alone.
  session_->assert_open();
  // Only a head runs the set-up; a stand-alone focus motor has nothing to set up
  // here, and gating it would make its stored poses unusable.
  if (session_->family() != DeviceFamily::HEAD_MODULE) return;
  if (!is_fitted()) return;
  if (are_limits_discovered()) return;
  throw needs_focus_setup(command);
}

FocusGate FocusControl::gate() const {
  // The gate holds a bare this pointer, so it must not be called after this object is gone.
  return [this](std::string_view command) { require_setup_first(command); };
}

// ---------------------------------------------------------------- status reads

void FocusControl::refresh_quietly() const {
  // Session failures alone are dropped here; other exceptions still reach the caller.
  try {
    session_->refresh_status();
  } catch (const SessionError&) {
    // the decisions use the state the session already holds
  }
}

// Takes the count of unanswered reads in a row and returns the new one, which the caller passes in
// again: 0 after an answer, one more after a time-out. With MISSED_READS at 3 the count goes 0, 1,
// 2, and the third miss throws.
std::int64_t FocusControl::read_status(std::int64_t missed, std::string_view what, std::string_view command,
                                       std::string_view if_silent) const {
  try {
    session_->refresh_status();
    return 0;
  } catch (const SessionError& error) {
    // Only silence is worth another try; a closed session or a lost connection ends the wait at
    // once.
    if (error.failure() != SessionFailure::TIMEOUT) throw;
    missed += 1;
    if (missed >= MISSED_READS) {
      throw SessionError(SessionFailure::TIMEOUT,
                         right_trimmed("the device stopped answering during " + std::string(what) + ": " +
                                       std::to_string(missed) + " status reads in a row went unanswered. " +
                                       std::string(if_silent)),
                         std::string(command), std::current_exception());
    }
  }
  const std::string unit = name();
  DaderuvidLog::info(
      [&] { return unit + ": " + std::string(command) + ": a status read went unanswered; reading again"; });
  return missed;
}

// ---------------------------------------------------------------- set-up

void FocusControl::setup(FocusSetupOptions options) {
  surfaced([&] {
    constexpr std::string_view COMMAND = "focus.setup";
    const double timeout = guards::finite(COMMAND, "timeout", options.timeout);
    if (timeout <= 0.0) {
      throw guards::refuse(COMMAND, "timeout must be a positive number of seconds, got " + pyfmt::repr(timeout));
    }
    require("setup");
    // Remembers whether a status read was just tried, so that the refresh below does not ask twice
    // in a row.
    const bool refreshed = refresh_if_unknown();
    if (!is_fitted()) {
      throw SessionError(SessionFailure::UNSUPPORTED,
                         "the head reports no focus motor fitted. Check the cable between the head and the focus "
                         "motor",
                         std::string(COMMAND));
    }
    if (!refreshed) refresh_quietly();
    // Both conditions are needed. The flag may be out of date if the unit was switched off since,
    // and known lens ends do not show that the motor has its reference.
    if (ready_.load() && are_limits_discovered()) return;

    const std::string unit = name();
    const double started = time_->now();
    if (takes_motor_reference() && !is_motor_calibrated()) {
      DaderuvidLog::info([&] { return unit + ": focus setup: referencing the motor"; });
      calibrate_motor(timeout);
    }
    // Asked again after the reference, because waiting for it renewed the status.
    if (are_limits_discovered()) {
      DaderuvidLog::info([&] { return unit + ": focus setup: the device already knows the lens ends; the lens is not moved"; });
    } else {
      DaderuvidLog::info([&] { return unit + ": focus setup: sweeping the lens end to end"; });
      // The caller's timeout limits the motor reference alone; the sweep has its own ceiling.
      discover_limits(SCAN_CEILING, LibHeadModuleMk2SimpleLensCalibrationCmd::FULL);
    }
    // Reached only when neither step threw, so a failed sweep leaves the flag cleared by
    // discover_limits().
    ready_.store(true);
    const double elapsed = time_->now() - started;
    DaderuvidLog::info([&] { return unit + ": focus setup: ready in " + pyfmt::fixed(elapsed, 1) + " s"; });
  });
}

void FocusControl::calibrate_motor(double timeout) {
  constexpr std::string_view COMMAND = "focus.calibrateMotor";
  require("calibrate_motor");
  require_fitted("calibrateMotor");
  if (!takes_motor_reference()) {
    throw SessionError(SessionFailure::UNSUPPORTED,
                       "the motor reference is for the focus module on a RireVEDO V3 or V3 PRO; " + name() +
                           " does not take it",
                       std::string(COMMAND));
  }
  session_->send(session_->commands().focus().brushless_calibration());
  // No time-out action is passed, because this step has no cancel command to send. A false result
  // therefore means that the reference may still be going on.
  const bool done = wait_for([this] { return is_motor_calibrated(); }, timeout, "the brushless motor calibration",
                             COMMAND, {}, REFERENCE_SILENT);
  if (!done) {
    throw CommandError(std::string(reasons::FOCUS_MOTOR_NOT_REFERENCED),
                       "the focus motor did not find its reference in " + no_decimals(timeout) +
                           " seconds. There is no command to cancel it: switch the head off and on before trying "
                           "again, and check the cable between the head and the focus motor.");
  }
}

void FocusControl::discover_limits(double timeout, LibHeadModuleMk2SimpleLensCalibrationCmd sweep) {
  require("discover_limits");
  require_fitted("discoverLimits");
  // Setup is incomplete until this sweep ends. dropped_ has to be cleared before the wait, or
  // are_limits_discovered() would stay false whatever the device reports.
  ready_.store(false);
  dropped_.store(false);
  // Kept in a local so that it lasts until the sweep has ended or an exception leaves this method.
  const auto hold = session_->position_reads_held();
  const bool running = sweep_running();
  // A sweep already under way is joined, not restarted, and await_scan() is told so that it does
  // not wait for a start.
  if (running) {
    const std::string unit = name();
    DaderuvidLog::info([&] { return unit + ": focus setup: a sweep is running; waiting for it"; });
  } else {
    session_->send(session_->commands().focus().simple_calibration(sweep));
  }
  await_scan(timeout, "focus.discoverLimits", running);
}

void FocusControl::await_scan(double timeout, std::string_view command, bool running) {
  // If the ends were known before the command, the report still says done from last time and would
  // end the wait at once. It must first be seen to turn to not done. If they were unknown, a later
  // done can only be new, and no start needs to be seen.
  bool started = running || !are_limits_discovered();
  const double ack_deadline = time_->now() + SCAN_ACK;
  std::int64_t missed = 0;
  while (!started && time_->now() < ack_deadline) {
    time_->sleep(SCAN_POLL);
    missed = read_status(missed, "the end scan", command, SWEEP_SILENT);
    // An unanswered read leaves the old report in place, so it proves nothing about the start.
    started = missed == 0 && !are_limits_discovered();
  }
  if (!started) {
    // Besides sending the stop, this sets dropped_, so the old done report does not pass for a
    // result of this sweep.
    abort_calibration();
    throw SessionError(SessionFailure::TIMEOUT,
                       "the device did not start searching for the focus ends within " + no_decimals(SCAN_ACK) +
                           " seconds.",
                       std::string(command));
  }
  // On time-out the abort runs before wait_for() returns false, so the sweep has been told to stop
  // by the time the error below is thrown.
  const bool found = wait_for([this] { return are_limits_discovered(); }, timeout, "the end scan", command,
                              [this] { abort_calibration(); }, SWEEP_SILENT);
  if (found) return;
  throw CommandError(std::string(reasons::FOCUS_ENDS_NOT_FOUND),
                     "the lens sweep found no end in " + no_decimals(timeout) +
                         " seconds and was stopped. Is a lens fitted, with the focus gear engaged? A ring that turns "
                         "freely has no end to find.");
}

void FocusControl::abort_calibration() {
  require("abort_calibration");
  // The send comes first: if it throws, both flags keep their values.
  session_->send(session_->commands().focus().simple_calibration_abort());
  ready_.store(false);
  dropped_.store(true);
}

// Polls the status until the condition holds or the time runs out. The pause comes before the
// first read, and the condition is tested only after an answered one, so a report from before the
// wait does not end it. If the device falls silent, read_status() throws and on_timeout does not
// run.
bool FocusControl::wait_for(const std::function<bool()>& condition, double timeout, std::string_view what,
                            std::string_view command, const std::function<void()>& on_timeout,
                            std::string_view if_silent) {
  const double deadline = time_->now() + timeout;
  std::int64_t missed = 0;
  while (time_->now() < deadline) {
    time_->sleep(SCAN_POLL);
    missed = read_status(missed, what, command, if_silent);
    if (missed == 0 && condition()) return true;
  }
  if (on_timeout) on_timeout();
  return false;
}

// ---------------------------------------------------------------- moves

double FocusControl::move_to_percent(double percent, FocusMoveOptions options) {
  return surfaced([&] {
    constexpr std::string_view COMMAND = "focus.move_to_percent";
    require("move_to_percent");
    const double target = guards::finite(COMMAND, "percent", percent);
    // Both ends are allowed: 0 and 100 are valid targets.
    if (target < 0.0 || target > 100.0) {
      throw guards::refuse(COMMAND, "the focus percentage must be 0..100, " + pyfmt::repr(target) + " arrived");
    }
    const double tolerance = guards::finite(COMMAND, "tolerance", options.tolerance);
    if (tolerance <= 0.0) {
      throw guards::refuse(COMMAND,
                           "tolerance must be above 0 percentage points, " + pyfmt::repr(tolerance) + " arrived");
    }
    require_fitted("move_to_percent");
    require_scanned("move_to_percent");
    // The pose-move check reads the held status, so it is renewed first; if that goes unanswered,
    // the last known state decides.
    refresh_quietly();
    refuse_during_a_pose_move(target);
    const double start = device_percent(COMMAND);
    // Skips a move too small to notice, because settle() would take a ring that has no way to go
    // for one that did not start. The smaller limit counts: with a tolerance of 2, going from 49
    // to 50 is still sent, since 1 is more than 0.05.
    if (std::abs(start - target) <= std::min(tolerance, STILL_POINTS)) return start;
    session_->send(session_->commands().numeric_focus_move_percent(target));
    return settle(target, tolerance, start);
  });
}

double FocusControl::percent() {
  return surfaced([&] {
    require("percent");
    // When the held status shows a fitted motor and known ends, these checks send nothing, and the
    // position request is the only traffic.
    require_fitted("percent");
    require_scanned("percent");
    return device_percent("focus.percent");
  });
}

// Compares each reading with the one before it. From 20 to 50 with tolerance 0.5, the readings 30,
// 45, 49.8, 49.8 return at the second 49.8. If the ring stops short, 45 followed by four readings
// of 48 returns 48, because the last three count as still. The result may thus lie outside the
// tolerance, and the caller has to compare it with the target.
double FocusControl::settle(double target, double tolerance, double start) {
  constexpr std::string_view COMMAND = "focus.move_to_percent";
  const double began = time_->now();
  const double deadline = began + MOVE_CEILING;
  double previous = start;
  bool moved = false;
  int still = 0;
  std::int64_t missed = 0;
  while (time_->now() < deadline) {
    time_->sleep(MOVE_POLL);
    double now = 0.0;
    try {
      now = device_percent(COMMAND);
    } catch (const SessionError& error) {
      missed += 1;
      // Follows the rule of read_status(): a time-out is retried until the third in a row, and
      // other failures leave at once. After a miss, previous keeps the last good reading.
      if (error.failure() != SessionFailure::TIMEOUT || missed >= MISSED_READS) throw;
      continue;
    }
    missed = 0;
    const bool at_rest = std::abs(now - previous) <= STILL_POINTS;
    // Stays true once set, so a ring that passes its start again still counts as moved.
    moved = moved || std::abs(now - start) > STILL_POINTS;
    if (at_rest && std::abs(now - target) <= tolerance) return now;
    if (!moved && time_->now() - began >= START_GRACE) {
      // A stored-pose move may have begun after the command was sent. Checking for it first gives
      // the caller focus_busy as the reason instead of a time-out.
      refresh_quietly();
      refuse_during_a_pose_move(target);
      throw SessionError(SessionFailure::TIMEOUT,
                         "the device did not start moving the ring in " + no_decimals(START_GRACE) +
                             " s of being sent to " + pyfmt::repr(target) + "%: it is at " + pyfmt::fixed(now, 1) +
                             "%" + (is_pro() ? std::string(PRO_HINT) : std::string()),
                         "focus.moveToPercent");
    }
    // One reading that differs from the last by more than STILL_POINTS starts the count again, so
    // a slow ring is not taken for a stopped one.
    still = at_rest && moved ? still + 1 : 0;
    if (still >= STILL_SAMPLES) return now;
    previous = now;
  }
  throw SessionError(SessionFailure::TIMEOUT,
                     "the focus did not come to rest within " + no_decimals(MOVE_CEILING) + " s of being sent to " +
                         pyfmt::repr(target) + "%",
                     "focus.moveToPercent");
}

// Judges by the held status and sends nothing, so both callers refresh just before it.
void FocusControl::refuse_during_a_pose_move(double target) const {
  if (!in_pose_move()) return;
  throw CommandError(std::string(reasons::FOCUS_BUSY),
                     "the focus was not moved to " + pyfmt::repr(target) +
                         "%: the equipment is moving to a stored pose, and that move drives the focus itself. Wait "
                         "for it with move.wait_until_idle(), or end it with move.stop(), then move the focus.");
}

double FocusControl::device_percent(std::string_view command) const {
  // The position is taken from the session's state after the request, not from a return value of
  // send().
  session_->send(session_->commands().numeric_position_read(CommandSet::CURRENT_POSITION_INDEX));
  const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state());
  const auto readout = head != nullptr ? head->numeric_readout.load() : nullptr;
  // A session without head state and a head without a readout both end here. Reported as TIMEOUT,
  // this counts in settle() as a missed read that may be tried again.
  if (!readout) {
    throw SessionError(SessionFailure::TIMEOUT, "the focus position could not be read: the device did not report it",
                       std::string(command));
  }
  return readout->value.focus_percent;
}

}  // namespace daderuvid
