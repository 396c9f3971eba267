/*
 * Takes a head through point mode: it checks the layout, enters the mode, derives the calibration
 * steps still missing from the head's status, and teaches one point from two aims. Commands go out
 * through the session, and their effect is read back by polling the status in wait(). Two flags
 * carry the progress: calibrated() sets ready_ and mark_first_aim() sets learning_, while closing,
 * recalibrating or finding the head out of the mode withdraws readiness. The working order is
 * open(), the steps in list order, calibrated(), mark_first_aim(), a sideways move,
 * mark_second_aim(), then release() or close().
 */
#include "daderuvid/api/point.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "daderuvid/api/guards.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/session/state.h"

namespace daderuvid {

namespace {

using HeadState = LibHeadModuleMk2HeadState;
using Status = LibHeadModuleMk2Status;
using LearnArg = LibHeadModuleMk2TargetLearnArgument;

// ---------------------------------------------------------------- tables

constexpr std::array POINT_LAYOUTS{DdvSetup::PAN_TILT_AND_SLIDE,
                                   DdvSetup::PAN_TILT_AND_DOLLY,
                                   DdvSetup::PAN_TILT_AND_JIB,
                                   DdvSetup::PAN_TILT_AND_JIB_DARUVUZ,
                                   DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ,
                                   DdvSetup::PAN_TILT_DOLLY_AND_SLIDER};
// Layouts whose calibration list includes the dolly path. PAN_TILT_DOLLY_AND_JIB_DARUVUZ is here
// and in JIB_LAYOUTS too, so its list asks for both the path and the jib arm.
constexpr std::array DOLLY_LAYOUTS{DdvSetup::PAN_TILT_AND_DOLLY, DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ,
                                   DdvSetup::PAN_TILT_DOLLY_AND_SLIDER};
constexpr std::array JIB_LAYOUTS{DdvSetup::PAN_TILT_AND_JIB, DdvSetup::PAN_TILT_AND_JIB_DARUVUZ,
                                 DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ};

// Slider models whose motor is part of the rail.
constexpr std::array INTEGRATED_RAILS{DdvDevice::RADIZA_ZEZI_V1};
// Devices that are no rail: focus motors (and the point-mode heads).
constexpr std::array NOT_A_RAIL{DdvDevice::DORAZ_OVIR_PRO, DdvDevice::FOCUS_MODULE_V3};

// The module type a head reports, as a device model.
struct RemoteModel {
  LibHeadModuleMk2RemoteDeviceType reported;
  DdvDevice model;
};
// The status names its module in the head's own enumeration, which rail_kind() turns into a
// DdvDevice through this table. Several reported types may share one model, as SLIDE_MODULE and
// SLIDE_MODULE_V2 do. A type without a row is passed over, so that source then says nothing about
// the rail.
constexpr std::array<RemoteModel, 16> REMOTE_TO_DEVICE{{
    {LibHeadModuleMk2RemoteDeviceType::SLIDE_MODULE, DdvDevice::SLIDE_MODULE},
    {LibHeadModuleMk2RemoteDeviceType::SLIDE_MODULE_V2, DdvDevice::SLIDE_MODULE},
    {LibHeadModuleMk2RemoteDeviceType::SLIDE_MODULE_V3, DdvDevice::SLIDE_MODULE_V3},
    {LibHeadModuleMk2RemoteDeviceType::ZUVOVA_ZUV_PRO_V2, DdvDevice::ZUVOVA_ZUV_PRO},
    {LibHeadModuleMk2RemoteDeviceType::ZUVOVA_ZUV_V2, DdvDevice::ZUVOVA_ZUV},
    {LibHeadModuleMk2RemoteDeviceType::RADIZA_ZEZI_V1, DdvDevice::RADIZA_ZEZI_V1},
    {LibHeadModuleMk2RemoteDeviceType::DUDER_UZED, DdvDevice::DUDER_UZED},
    {LibHeadModuleMk2RemoteDeviceType::DUDER_UZED_PRO, DdvDevice::DUDER_UZED_PRO},
    {LibHeadModuleMk2RemoteDeviceType::RUDOD_IDA, DdvDevice::RUDOD_IDA},
    {LibHeadModuleMk2RemoteDeviceType::RUDOD_IDA_V2, DdvDevice::RUDOD_IDA_V2},
    {LibHeadModuleMk2RemoteDeviceType::DUDER_UZED_V2, DdvDevice::DUDER_UZED_V2},
    {LibHeadModuleMk2RemoteDeviceType::DUZAZ_IZ_V1, DdvDevice::DUZAZ_IZ_V1},
    {LibHeadModuleMk2RemoteDeviceType::VEV_ADA, DdvDevice::VEV_ADA},
    {LibHeadModuleMk2RemoteDeviceType::VEV_ADA_MK2, DdvDevice::VEV_ADA_MK2},
    {LibHeadModuleMk2RemoteDeviceType::VEV_ADA_V3, DdvDevice::VEV_ADA_V3},
    {LibHeadModuleMk2RemoteDeviceType::JIB_DARUVUZ_V3, DdvDevice::JIB_DARUVUZ_V3},
}};

// The reference texts carry no final full stop, because reference() appends ALIGN, which begins
// with one.
constexpr std::string_view REFERENCE_ZEVIV_E =
    "Zeviv E. From above, the camera, the jib arm and the dolly's forward direction point the same way, in "
    "parallel. From the side, the boom is horizontal, the camera level with the horizon and the dolly's base flat";
constexpr std::string_view REFERENCE_ZIDUR_O =
    "Zidur O. The rail stands upright. From above, the camera's optical axis lies on the line of the dolly's single "
    "leg, at a right angle to the rail. From the side, the camera is level with the horizon and the dolly's base "
    "flat";
constexpr std::string_view REFERENCE_JIB =
    "Head on a jib. The arm horizontal; the camera level with the ground, pointing straight out along the arm, away "
    "from it";
constexpr std::string_view REFERENCE_DOLLY =
    "Head on a dolly. From above, the camera looks the way the dolly faces, its optical axis on the line of the "
    "dolly's single leg; from the side, the camera is level with the ground";
constexpr std::string_view REFERENCE_INTEGRATED_RAIL =
    "Head on a slider. The camera level with the ground, pointing along the rail's direction, away from the motor "
    "end; on an inclined or upright rail it stays level and points away from the rail";
constexpr std::string_view REFERENCE_MOTOR_MODULE_RAIL =
    "Head on a slider with a separate motor module. The camera level with the ground, looking across the rail, at a "
    "right angle to it";
constexpr std::string_view ALIGN = ". Align it with move.joystick(pan=…, tilt=…), then confirm";

// Jib arm measurement.
constexpr std::int64_t RULER_FIRST = 1, RULER_LAST = 66;
// The range for a rod that carries lines. A rod without any is given as an absent value and sent
// as NO_LINES_WIRE, so a caller who passes 0 is refused even though 0 is what goes out for "no
// lines".
constexpr std::int64_t ROD_LINES_FIRST = 1, ROD_LINES_LAST = 5;
constexpr std::int64_t NO_LINES_WIRE = 0;

// Teaching a point.
constexpr std::array LEARNING_STATES{HeadState::TARGET_LEARNING_LASER_ON,
                                     HeadState::TARGET_LEARNING_LEARN_WITHOUT_FOCUS_NOT_MOVED_ENOUGH,
                                     HeadState::TARGET_LEARNING_LEARN_WITHOUT_FOCUS_MOVED_ENOUGH,
                                     HeadState::TARGET_LEARNING_WITHOUT_FOCUS};
// A head still turning to its point counts as holding it, just like one already locked.
// mark_second_aim() can therefore succeed before the turn ends, and let_go() waits until both
// states are gone.
constexpr std::array HELD_STATES{HeadState::TARGET_LOCKED, HeadState::TARGET_TRANSITION};
// The head shows one of these once it has taken the first aim. Which of the two it is decides
// whether a second aim can be accepted yet.
constexpr std::array WAITING_STATES{HeadState::TARGET_LEARNING_LEARN_WITHOUT_FOCUS_NOT_MOVED_ENOUGH,
                                    HeadState::TARGET_LEARNING_LEARN_WITHOUT_FOCUS_MOVED_ENOUGH};
constexpr std::int64_t POINT_SLOTS = 6;
// The one slot this group teaches, tests and deletes. points() still lists whichever of the
// POINT_SLOTS slots are valid, so it can report points that were not taught here.
constexpr std::int64_t SLOT = 0;

// Timings, seconds.
constexpr double POLL = 0.15;
constexpr double FLAG_WAIT = 3.0;
// The longest wait for the head's answer to the second aim, before the turn to the point is given
// its own, longer limit of LOCK_WAIT.
constexpr double LEARN_WAIT = 5.0;
// How long after the second aim an idle head must be before idle is read as a refusal. It has to
// stay below LEARN_WAIT, or the wait would run out before a refusal could be recognised.
constexpr double IDLE_VERDICT = 1.5;
constexpr double LOCK_WAIT = 20.0;

template <class Set, class Member>
bool contains(const Set& set, const Member& member) {
  return std::find(set.begin(), set.end(), member) != set.end();
}

// Overload for a head state that may be absent: without a status the state belongs to no set, so
// tests for "learning" or "held" come out false.
template <class Set>
bool contains(const Set& set, const std::optional<HeadState>& state) {
  return state && std::find(set.begin(), set.end(), *state) != set.end();
}

// An absent layout is in no set, so a group without a layout source is refused like one with an
// unsuitable layout.
bool in_layouts(const auto& set, const std::optional<DdvSetup>& layout) {
  return layout && contains(set, *layout);
}

// Status flags are integers, with any nonzero value meaning set. A null status reads as "not set",
// so a step stays missing until the head has reported it done.
bool flag(const Status* status, std::int64_t Status::*field) { return status != nullptr && status->*field != 0; }

// Either flag is enough, so a centre that was really calibrated counts as well as one that was
// skipped.
bool turntable_done(const Status* status) {
  return flag(status, &Status::is_global_point_calibrated) || flag(status, &Status::is_turntable_calibrated);
}

std::string lower(const std::optional<DdvSetup>& layout) {
  return layout ? lower_name(layout->name()) : std::string("none");
}

std::string not_a_rire_vedo(const std::string& name) {
  return "point mode is offered on a RireVEDO in this release, not on a " + name + "; use the daderuvid application";
}

// A whole number in first..last; else INVALID_ARGUMENT, the tail (`also`) after
// the kind of number the argument must be.
std::int64_t whole(std::string_view command, std::string_view name, std::int64_t value, std::int64_t first,
                   std::int64_t last, std::string_view also = {}) {
  if (value >= first && value <= last) return value;
  // Example: rod_lines = 9 with the range 1 to 5 and the tail or "-" gives: rod_lines must be from
  // 1 to 5 or "-", got 9.
  const std::string tail = also.empty() ? std::string() : " " + std::string(also);
  throw guards::refuse(command, std::string(name) + " must be from " + pyfmt::repr(first) + " to " +
                                    pyfmt::repr(last) + tail + ", got " + pyfmt::repr(value));
}

CommandError baseline_too_short() {
  return CommandError(std::string(reasons::BASELINE_TOO_SHORT),
                      "the equipment has not moved far enough since the first aim. Move it further sideways with the "
                      "slider, the dolly or the jib — turning the head does not count — aim at the same subject "
                      "again and call mark_second_aim() again");
}

// The first string of each step is a key: require_step() finds the step by it and puts it in error
// texts with spaces for underscores. Changing it here means changing the matching set_ method as
// well.
PointStep head_reference_step(bool done, std::string instruction) {
  return {"head_reference", "Head reference", done, "device.point.set_head_reference()", std::move(instruction)};
}

PointStep dolly_path_step(bool done) {
  return {"dolly_path", "Dolly path", done, "the daderuvid application",
          "The dolly needs a path, and must be on it: create one, or recover it after the dolly was pushed off it, "
          "with the daderuvid application"};
}

PointStep camera_position_step(bool done) {
  return {"camera_position", "Zidur O camera position", done,
          "device.point.set_camera_position(CameraPosition.BACK | RIGHT | LEFT)",
          "Say where the camera sits: 1 at the rail behind the dolly's leg (BACK), 2 on the right-hand leg (RIGHT), 3 "
          "on the left-hand leg (LEFT)"};
}

PointStep jib_arm_step(bool done) {
  return {"jib_arm", "Jib arm", done, "device.point.set_jib_arm(length=…, rod_lines=…)",
          "Set the jib parallel to the ground and lock its centre latch; read the ruler on the arm, and count the "
          "lines on the counterweight rod if it carries any (\"-\", the default, when it does not). Again after every "
          "power-up: the device forgets the measurement"};
}

PointStep slider_placement_step(bool done) {
  return {"slider_placement", "Slider placement", done,
          "device.point.set_slider_placement(on_ground=…, motor_on_left=…)",
          "Say whether the slider stands on the ground or on tripods and, on a rail with a separate motor module, "
          "which end the motor is at"};
}

// The final NONE is for a value outside the enumeration. set_camera_position() refuses such a
// value before it gets here, which matters because NONE is also how the status says that no
// position is set.
LibHeadModuleMk2ZidurOCalibration camera_wire(CameraPosition position) {
  switch (position) {
    case CameraPosition::BACK: return LibHeadModuleMk2ZidurOCalibration::BACK;
    case CameraPosition::RIGHT: return LibHeadModuleMk2ZidurOCalibration::RIGHT;
    case CameraPosition::LEFT: return LibHeadModuleMk2ZidurOCalibration::LEFT;
  }
  return LibHeadModuleMk2ZidurOCalibration::NONE;
}

LibHeadModuleMk2SlideModulePlacementType placement_of(bool on_ground, bool motor_on_left) {
  using P = LibHeadModuleMk2SlideModulePlacementType;
  if (on_ground) return motor_on_left ? P::ON_GROUND_MODULE_LEFT_SIDE : P::ON_GROUND_MODULE_RIGHT_SIDE;
  return motor_on_left ? P::ON_TRIPOD_MODULE_LEFT_SIDE : P::ON_TRIPOD_MODULE_RIGHT_SIDE;
}

}  // namespace

// ---------------------------------------------------------------- records

std::string_view camera_position_name(CameraPosition position) {
  // An empty name marks a value that is no enumerator, for instance one cast from an integer.
  // set_camera_position() relies on that as its validity test, so a new position needs a case here
  // and in camera_wire().
  switch (position) {
    case CameraPosition::BACK: return "BACK";
    case CameraPosition::RIGHT: return "RIGHT";
    case CameraPosition::LEFT: return "LEFT";
  }
  return {};
}

std::string PointStep::text() const {
  // Both tags fill ten characters, which keeps the titles in one column, and the ten spaces before
  // the instruction put it under the title of a missing step.
  if (done) return "[done]    " + title;
  return "[missing] " + title + ": " + action + "\n" + std::string(10, ' ') + instruction;
}

std::vector<PointStep> PointCalibration::missing() const {
  // Keeps the order of the list, which is the order the steps must be done in, so the first entry
  // is the one to do next. The entries are copies and outlive the calibration record.
  std::vector<PointStep> out;
  for (const PointStep& step : steps) {
    if (!step.done) out.push_back(step);
  }
  return out;
}

bool PointCalibration::is_complete() const {
  // An empty list counts as complete. The lists steps() builds are never empty, since the head
  // reference is added for each layout.
  return std::none_of(steps.begin(), steps.end(), [](const PointStep& step) { return !step.done; });
}

std::string PointCalibration::text() const {
  std::string out = "Point mode calibration (" + lower(layout) + "):";
  for (const PointStep& step : steps) out += "\n  " + step.text();
  return out;
}

// ---------------------------------------------------------------- the group

PointControl::PointControl(std::shared_ptr<DaderuvidSession> session, CapabilitySet capabilities, Options options)
    : session_(std::move(session)),
      capabilities_(std::move(capabilities)),
      focus_gate_(options.focus_gate ? std::move(options.focus_gate) : FocusGate([](std::string_view) {})),
      layout_(std::move(options.layout)),
      modules_(std::move(options.modules)),
      dolly_path_ok_(std::move(options.dolly_path_ok)),
      time_(timebase_or_default(std::move(options.time))) {}

// Reports the flag as it stands. Unlike is_open(), it does not look at whether the head has left
// point mode in the meantime.
std::string PointControl::text() const { return ready_.load() ? "PointControl(open)" : "PointControl(closed)"; }

// ---- readings

const std::string& PointControl::name() const { return session_->device()->display_name(); }

std::shared_ptr<const LibHeadModuleMk2Status> PointControl::status() const {
  // The cast gives null when the session's state is not a head's, and the callers here then behave
  // as if nothing had been reported. The returned pointer keeps one status alive, so a caller
  // reading several fields from it sees values that belong together.
  const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state());
  if (head == nullptr) return nullptr;
  return head->general_status.load();
}

std::optional<LibHeadModuleMk2HeadState> PointControl::head_state() const {
  const auto s = status();
  if (!s) return std::nullopt;
  return s->state;
}

bool PointControl::head_in_point_mode() const {
  const auto s = status();
  return s && s->ui_state == LibHeadModuleMk2UiState::TARGET_MODE;
}

std::optional<DdvSetup> PointControl::current_layout() const {
  // The source is asked on each call and nothing is cached. That is how require_ready() notices a
  // module switched off after point mode was opened.
  if (!layout_) return std::nullopt;
  return layout_();
}

void PointControl::refresh_quietly() const {
  try {
    session_->refresh_status();
  } catch (const SessionError&) {
    // the last decoded status stands
  }
}

bool PointControl::wait(const std::function<bool()>& test, double timeout) {
  // The test comes before the clock, so a condition already met returns at once and even a timeout
  // of 0 tests once. With a timeout of 0.3 and instant refreshes, the tests fall at about 0, 0.15
  // and 0.3 seconds. The limit is not exact: a sleep begun just before the deadline still runs its
  // 0.15 seconds, plus the refresh. False means time ran out, and each caller decides whether that
  // is an error.
  const double deadline = time_->now() + timeout;
  while (true) {
    if (test()) return true;
    if (time_->now() >= deadline) return false;
    time_->sleep(POLL);
    refresh_quietly();
  }
}

// ---- guards

void PointControl::require(std::string_view what) const {
  // Callers pass the bare method name, such as "open", and the "point." prefix is added here for
  // the error. The family only chooses the wording: another head model is told which unit is
  // needed, any other device that point mode belongs to heads.
  if (capabilities_.contains(Capability::TARGET)) return;
  const std::string message = session_->family() == DeviceFamily::HEAD_MODULE
                                  ? not_a_rire_vedo(name())
                                  : name() + " has no point mode: it is a head's";
  throw SessionError(SessionFailure::UNSUPPORTED, message, "point." + std::string(what));
}

// Checks in turn the head model, the layout and the turntable, and returns a layout that steps()
// and reference() can handle. The turntable can only be seen in a status, so that check is passed
// while none has arrived.
DdvSetup PointControl::supported_layout(std::string_view what) const {
  const std::string command = "point." + std::string(what);
  if (!contains(POINT_HEADS, session_->device()->model().device_type())) {
    throw SessionError(SessionFailure::UNSUPPORTED, not_a_rire_vedo(name()), command);
  }
  const std::optional<DdvSetup> layout = current_layout();
  if (!in_layouts(POINT_LAYOUTS, layout)) {
    throw SessionError(SessionFailure::UNSUPPORTED,
                       "point mode needs a module that carries the head — a slider, a jib or a dolly — and the layout "
                       "is " +
                           lower(layout) + ". Connect with with_modules to form the layout",
                       command);
  }
  if (const auto s = status(); s && s->is_turntable_connected != 0) {
    throw SessionError(SessionFailure::UNSUPPORTED,
                       "a turntable is connected to the head; point mode with a turntable is not in this release. Use "
                       "the daderuvid application",
                       command);
  }
  return *layout;
}

void PointControl::require_point_mode(std::string_view command) const {
  // Asks only whether the head shows point mode, not whether ready_ is set, because the
  // calibration steps have to run before calibrated() can set it.
  if (head_in_point_mode()) return;
  throw CommandError(std::string(reasons::POINT_NOT_OPEN),
                     "the head is not in point mode: call device.point.open() before " + std::string(command));
}

void PointControl::require_ready(std::string_view command) {
  const std::optional<DdvSetup> layout = current_layout();
  // Read before the flags are cleared, since the message depends on it. A changed layout is named
  // ahead of a head that left the mode, as reopening alone would not cure it. Both flags are then
  // dropped, so after one such failure the next call reports plainly that point mode is not ready.
  const bool was_ready = ready_.load();
  if (was_ready && head_in_point_mode() && in_layouts(POINT_LAYOUTS, layout)) return;
  ready_.store(false);
  learning_.store(false);
  std::string message;
  if (was_ready && !in_layouts(POINT_LAYOUTS, layout)) {
    message = "the layout changed to " + lower(layout) +
              " since point mode was opened: a module was switched off. Switch it on, connect again with "
              "with_modules, and open point mode again before " +
              std::string(command);
  } else if (was_ready) {
    message = "the head has left point mode: call device.point.open() and calibrated() again before " +
              std::string(command);
  } else {
    message = "point mode is not ready: call device.point.open() and calibrated() before " + std::string(command);
  }
  throw CommandError(std::string(reasons::POINT_NOT_OPEN), std::move(message));
}

bool PointControl::is_open() {
  return surfaced([&] {
    // Judged on the last status received, with no refresh. A head found outside the mode clears
    // both flags for good: if it returns to point mode by itself, calibrated() must still be
    // called again.
    if (ready_.load() && !head_in_point_mode()) {
      ready_.store(false);
      learning_.store(false);
    }
    return ready_.load();
  });
}

// ---- the calibration list

std::vector<PointStep> PointControl::steps(DdvSetup layout) const {
  // One status serves the whole list, so the steps agree with each other. The order of the
  // push_back calls is a rule and not just a display order, because require_step() refuses a step
  // while an earlier one is missing. For PAN_TILT_DOLLY_AND_SLIDER the list is head_reference,
  // dolly_path, camera_position, slider_placement.
  const auto s = status();
  std::vector<PointStep> out;
  out.push_back(head_reference_step(flag(s.get(), &Status::head_calibrated), reference(layout)));
  // The dolly path is the one step not read from the head's status. Without a dolly_path_ok_
  // callback it counts as missing, which also keeps calibrated() from succeeding.
  if (contains(DOLLY_LAYOUTS, layout)) out.push_back(dolly_path_step(dolly_path_ok_ && dolly_path_ok_()));
  if (layout == DdvSetup::PAN_TILT_DOLLY_AND_SLIDER) {
    out.push_back(camera_position_step(s && s->zidur_o_calibration != LibHeadModuleMk2ZidurOCalibration::NONE));
  }
  // The head has a single flag for the carrying module, whichever kind that is, so the jib arm and
  // the slider placement share it.
  const bool remote_done = flag(s.get(), &Status::remote_module_calibrated);
  out.push_back(contains(JIB_LAYOUTS, layout) ? jib_arm_step(remote_done) : slider_placement_step(remote_done));
  return out;
}

std::string PointControl::reference(DdvSetup layout) const {
  std::string_view text;
  switch (layout) {
    case DdvSetup::PAN_TILT_AND_SLIDE:
      // A rail of unknown kind gets the integrated text, as only a recognised motor module selects
      // the other one.
      text = rail_kind() == RailKind::MOTOR_MODULE ? REFERENCE_MOTOR_MODULE_RAIL : REFERENCE_INTEGRATED_RAIL;
      break;
    case DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ: text = REFERENCE_ZEVIV_E; break;
    case DdvSetup::PAN_TILT_DOLLY_AND_SLIDER: text = REFERENCE_ZIDUR_O; break;
    case DdvSetup::PAN_TILT_AND_JIB:
    case DdvSetup::PAN_TILT_AND_JIB_DARUVUZ: text = REFERENCE_JIB; break;
    case DdvSetup::PAN_TILT_AND_DOLLY: text = REFERENCE_DOLLY; break;
    default: break;  // only the point layouts reach here
  }
  return std::string(text) + std::string(ALIGN);
}

std::optional<PointControl::RailKind> PointControl::rail_kind() const {
  if (current_layout() == DdvSetup::PAN_TILT_DOLLY_AND_SLIDER) return RailKind::INTEGRATED;
  // Model values from three sources are pooled: the connected modules, the module named in the
  // status, and the head's remote version record. A source that is absent adds nothing, and the
  // set drops a model that several of them name.
  std::set<std::int64_t> seen;  // device type values
  if (modules_) {
    for (const DeviceRef& module : modules_()) {
      if (module) seen.insert(module->model().device_type().value());
    }
  }
  if (const auto s = status(); s && s->have_remote_module != 0) {
    for (const RemoteModel& row : REMOTE_TO_DEVICE) {
      if (row.reported == s->remote_device_type) seen.insert(row.model.value());
    }
  }
  if (const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state())) {
    if (const auto remote = head->remote_version.load()) {
      const std::array<std::int64_t, 5> types{remote->remote_device0_type, remote->remote_device1_type,
                                              remote->remote_device2_type, remote->remote_device3_type,
                                              remote->remote_device4_type};
      for (const std::int64_t type : types) {
        // Neither value may reach the lookup, because whatever enters the set can end up counted
        // as a rail. Codes that find_value() does not know are dropped on the next line.
        if (type == 0 || type == 255) continue;
        if (const auto device = DdvDevice::find_value(type)) seen.insert(device->value());
      }
    }
  }
  const auto any = [&](auto&& pred) { return std::any_of(seen.begin(), seen.end(), pred); };
  // Tested first, so one integrated rail decides the matter whatever else is present:
  // RADIZA_ZEZI_V1 beside FOCUS_MODULE_V3 gives INTEGRATED, while FOCUS_MODULE_V3 alone gives an
  // empty result.
  if (any([](std::int64_t t) { return contains(INTEGRATED_RAILS, DdvDevice::from_value(t)); })) {
    return RailKind::INTEGRATED;
  }
  // Works by exclusion: a model that is neither in NOT_A_RAIL nor a point head is taken for a rail
  // with a motor module. A new device that is no rail therefore has to be added to NOT_A_RAIL.
  if (any([](std::int64_t t) {
        const DdvDevice device = DdvDevice::from_value(t);
        return !contains(NOT_A_RAIL, device) && !contains(POINT_HEADS, device);
      })) {
    return RailKind::MOTOR_MODULE;
  }
  return std::nullopt;
}

// ---- opening, confirming, closing

PointCalibration PointControl::open() {
  return gated("point.open", [&] {
    require("open");
    refresh_quietly();
    // Checked before the mode command, so a refused layout leaves the head in the mode it was in.
    const DdvSetup layout = supported_layout("open");
    // On a head already in point mode nothing is sent, so open() can be repeated just to read the
    // calibration list afresh. It does not set ready_; that takes calibrated().
    if (!head_in_point_mode()) {
      session_->send(session_->commands().settings().ui_state(LibHeadModuleMk2UiState::TARGET_MODE));
      if (!wait([this] { return head_in_point_mode(); })) {
        throw SessionError(SessionFailure::TIMEOUT, "the head did not report point mode after it was asked to enter it",
                           "point.open");
      }
    }
    return PointCalibration{layout, steps(layout)};
  });
}

void PointControl::calibrated() {
  gated("point.calibrated", [&] {
    require("calibrated");
    require_point_mode("point.calibrated");
    const DdvSetup layout = supported_layout("calibrated");
    // The list is built anew from the current status and not taken from what open() returned, so
    // steps done since then count.
    const PointCalibration calibration{layout, steps(layout)};
    if (!calibration.is_complete()) {
      std::string missing;
      for (const PointStep& step : calibration.missing()) {
        if (!missing.empty()) missing += "; ";
        missing += step.title + ": " + step.action;
      }
      throw CommandError(std::string(reasons::NOT_CALIBRATED),
                         "point mode is not ready: the calibration is not complete. Missing, in order: " + missing);
    }
    // Comes before ready_ is set because it can throw: a head that does not confirm the skip
    // leaves the group not ready.
    skip_turntable();
    ready_.store(true);
    const std::string unit = name();
    DaderuvidLog::info([&] { return unit + ": point mode ready (" + lower(layout) + ")"; });
  });
}

void PointControl::skip_turntable() {
  // Point mode runs only without a turntable, so the head's turntable-centre
  // step is never performed: it is skipped.
  if (turntable_done(status().get())) return;
  // Reached only when neither turntable flag is set, so repeating calibrated() on a head that kept
  // its flags sends nothing.
  session_->send(session_->commands().point().global_point(LibHeadModuleMk2GlobalPointLearning::SKIP));
  if (!wait([this] { return turntable_done(status().get()); })) {
    throw SessionError(SessionFailure::TIMEOUT,
                       "the head did not confirm the turntable centre skipped; it is skipped as the daderuvid "
                       "application's SKIP does",
                       "point.calibrated");
  }
}

void PointControl::close() {
  surfaced([&] {
    require("close");
    refresh_quietly();
    // Cleared before the head is asked to leave, so teaching is refused from here on even if the
    // command fails or times out. A head already out of point mode gets no command.
    ready_.store(false);
    learning_.store(false);
    if (!head_in_point_mode()) return;
    session_->send(session_->commands().settings().ui_state(LibHeadModuleMk2UiState::KEYPOSE));
    if (!wait([this] { return !head_in_point_mode(); })) {
      throw SessionError(SessionFailure::TIMEOUT, "the head did not leave point mode after it was asked to",
                         "point.close");
    }
  });
}

// ---- calibration steps

void PointControl::require_step(std::string_view name, std::string_view command) {
  // Strips the six characters of "point.", so "point.set_jib_arm" becomes "set_jib_arm"; require()
  // and supported_layout() put the prefix back. The command must therefore start with "point.".
  const std::string_view what = command.substr(std::string_view("point.").size());
  require(what);
  require_point_mode(command);
  // Brings the done marks up to date before the order is judged, so a step finished a moment ago
  // does not block the next one.
  refresh_quietly();
  const DdvSetup layout = supported_layout(what);
  const std::vector<PointStep> list = steps(layout);
  const auto it = std::find_if(list.begin(), list.end(), [&](const PointStep& step) { return step.name == name; });
  if (it == list.end()) {
    std::string spoken(name);
    std::replace(spoken.begin(), spoken.end(), '_', ' ');
    throw SessionError(SessionFailure::UNSUPPORTED, "the " + lower(layout) + " layout has no " + spoken + " step",
                       std::string(command));
  }
  // Looks only at the steps before the wanted one. With the head reference and dolly path done but
  // the camera position missing, set_slider_placement() is refused with the camera position named
  // as the one that comes first. The wanted step may itself be done already, so it can be
  // repeated.
  const auto earlier = std::find_if(list.begin(), it, [](const PointStep& step) { return !step.done; });
  if (earlier != it) {
    throw CommandError(std::string(reasons::OUT_OF_SEQUENCE), earlier->title + " comes first: " + earlier->action);
  }
  // A changed step voids the earlier confirmation, and calibrated() has to be called again before
  // teaching. This line is reached only when the checks above have passed, so a step refused by
  // them leaves readiness alone.
  ready_.store(false);
}

bool PointControl::set_head_reference() {
  return gated("point.set_head_reference", [&] {
    require_step("head_reference", "point.set_head_reference");
    session_->send(session_->commands().point().head_reference());
    // Returns false when the flag does not appear in time, where open() and close() raise instead.
    // The other set_ methods report in the same way.
    return wait([this] { return flag(status().get(), &Status::head_calibrated); });
  });
}

bool PointControl::set_camera_position(CameraPosition position) {
  constexpr std::string_view COMMAND = "point.set_camera_position";
  return gated(COMMAND, [&] {
    // Runs before require_step(), so a bad argument neither reaches the head nor clears ready_.
    if (camera_position_name(position).empty()) {
      throw guards::refuse(COMMAND, "position must be a CameraPosition, got " +
                                        pyfmt::repr(static_cast<std::int64_t>(position)));
    }
    require_step("camera_position", COMMAND);
    const LibHeadModuleMk2ZidurOCalibration wire = camera_wire(position);
    session_->send(session_->commands().point().zidur_o_camera(wire));
    // Waits for the very value that was sent. Testing for anything but NONE would be satisfied at
    // once by a position set earlier.
    return wait([this, wire] {
      const auto s = status();
      return s && s->zidur_o_calibration == wire;
    });
  });
}

bool PointControl::set_jib_arm(JibArm arm) {
  constexpr std::string_view COMMAND = "point.set_jib_arm";
  return gated(COMMAND, [&] {
    const std::int64_t length = whole(COMMAND, "length", arm.length, RULER_FIRST, RULER_LAST);
    // Called for its refusal only; the value itself is taken from arm below. An absent rod_lines
    // skips the check and is sent as 0.
    if (arm.rod_lines) whole(COMMAND, "rod_lines", *arm.rod_lines, ROD_LINES_FIRST, ROD_LINES_LAST, "or \"-\"");
    require_step("jib_arm", COMMAND);
    const std::int64_t rod = arm.rod_lines.value_or(NO_LINES_WIRE);
    session_->send(session_->commands().point().jib_arm(length, rod));
    return wait([this] { return flag(status().get(), &Status::remote_module_calibrated); });
  });
}

bool PointControl::set_slider_placement(SliderPlacement placement) {
  constexpr std::string_view COMMAND = "point.set_slider_placement";
  return gated(COMMAND, [&] {
    require_step("slider_placement", COMMAND);
    const std::optional<RailKind> kind = rail_kind();
    bool motor_on_left = false;
    // An integrated rail accepts no motor_on_left and is sent true. On any other rail the caller
    // must give it, and when the rail is unknown the refusal also explains what to pass for a
    // RadizaZEZI. So on_ground with an integrated rail sends ON_GROUND_MODULE_LEFT_SIDE, the same
    // as an unknown rail with motor_on_left true.
    if (placement.motor_on_left) {
      if (kind == RailKind::INTEGRATED) {
        throw guards::refuse(COMMAND, "this RadizaZEZI has no separate motor module: call without motor_on_left");
      }
      motor_on_left = *placement.motor_on_left;
    } else if (kind == RailKind::INTEGRATED) {
      motor_on_left = true;  // what the daderuvid application sends for a rail with its motor built in
    } else {
      std::string message = "say which end of the rail the motor module is at: motor_on_left=True or False";
      if (!kind) {
        message +=
            ". The SDK cannot tell which slider this layout carries; a RadizaZEZI, whose motor is part of the rail, "
            "takes motor_on_left=True, the value the daderuvid application sends for it";
      }
      throw guards::refuse(COMMAND, std::move(message));
    }
    session_->send(session_->commands().point().slider_placement(placement_of(placement.on_ground, motor_on_left)));
    return wait([this] { return flag(status().get(), &Status::remote_module_calibrated); });
  });
}

// ---- teaching a point

void PointControl::send_learn(LibHeadModuleMk2TargetLearnArgument argument) {
  session_->send(session_->commands().point().learn(SLOT, argument));
}

std::vector<std::int64_t> PointControl::points() const {
  const auto s = status();
  std::vector<std::int64_t> out;
  // Outside point mode the list is empty whatever the slot flags say. Slots are numbered from 0.
  if (!s || s->ui_state != LibHeadModuleMk2UiState::TARGET_MODE) return out;
  for (std::int64_t slot = 0; slot < POINT_SLOTS; ++slot) {
    if (s->target_valid[static_cast<std::size_t>(slot)] != 0) out.push_back(slot);
  }
  return out;
}

// Ends whatever the head is doing with a point, with the command that fits its state: abort for
// teaching, transition abort for a turn under way, disengage for a lock. learning_ is tested
// beside the reported state, so a teaching begun here is aborted even if the status does not show
// it. An idle head gets no command. The result of the final wait is ignored, so returning does not
// prove that the head has let go.
void PointControl::let_go() {
  refresh_quietly();
  const std::optional<HeadState> state = head_state();
  if (learning_.load() || contains(LEARNING_STATES, state)) {
    send_learn(LearnArg::ABORT);
  } else if (state == HeadState::TARGET_TRANSITION) {
    session_->send(session_->commands().point().transition_abort());
  } else if (state == HeadState::TARGET_LOCKED) {
    session_->send(session_->commands().point().disengage());
  } else {
    learning_.store(false);
    return;
  }
  learning_.store(false);
  wait([this] {
    const std::optional<HeadState> now = head_state();
    return !contains(HELD_STATES, now) && !contains(LEARNING_STATES, now);
  });
}

void PointControl::mark_first_aim() {
  constexpr std::string_view COMMAND = "point.mark_first_aim";
  gated(COMMAND, [&] {
    require_ready(COMMAND);
    let_go();
    const auto slot_held = [this] { return contains(points(), SLOT); };
    // An old point has to go first: mark_second_aim() takes an empty slot on an idle head as the
    // sign of a refused aim, and a leftover point would hide that.
    if (slot_held()) {
      session_->send(session_->commands().point().delete_(SLOT));
      wait([&] { return !slot_held(); });
    }
    send_learn(LearnArg::LEARN_WITHOUT_FOCUS_START_LEARNING);
    // The first aim is sent only once the head reports that it is learning. learning_ is set after
    // that confirmation and before the aim, so if the aim then times out, the next let_go() still
    // aborts the teaching.
    if (!wait([this] { return contains(LEARNING_STATES, head_state()); })) {
      throw SessionError(SessionFailure::TIMEOUT, "the head did not begin a new point", std::string(COMMAND));
    }
    learning_.store(true);
    send_learn(LearnArg::LEARN_WITHOUT_FOCUS_FIRST_POSE);
    if (wait([this] { return contains(WAITING_STATES, head_state()); })) return;
    throw SessionError(SessionFailure::TIMEOUT, "the head did not take the first aim", std::string(COMMAND));
  });
}

bool PointControl::mark_second_aim() {
  constexpr std::string_view COMMAND = "point.mark_second_aim";
  return gated(COMMAND, [&] {
    require_ready(COMMAND);
    if (!learning_.load()) {
      throw CommandError(std::string(reasons::OUT_OF_SEQUENCE),
                         "no first aim has been made: call mark_first_aim() first");
    }
    refresh_quietly();
    const std::optional<HeadState> state = head_state();
    // Thrown with learning_ still set, so the first aim stays good: the caller moves further and
    // calls mark_second_aim() again. In any other unexpected state the teaching is lost and the
    // flag is cleared.
    if (state == HeadState::TARGET_LEARNING_LEARN_WITHOUT_FOCUS_NOT_MOVED_ENOUGH) throw baseline_too_short();
    if (state != HeadState::TARGET_LEARNING_LEARN_WITHOUT_FOCUS_MOVED_ENOUGH) {
      learning_.store(false);
      throw CommandError(std::string(reasons::OUT_OF_SEQUENCE),
                         "the head is no longer waiting for a second aim: start again with mark_first_aim()");
    }
    send_learn(LearnArg::LEARN_WITHOUT_FOCUS_SECOND_POSE);
    learning_.store(false);
    // Starts the clock for IDLE_VERDICT. An idle head 0.5 seconds after the aim proves nothing
    // yet, while one still idle at 1.5 seconds with slot 0 empty has refused it. If the slot is
    // filled, the wait goes on for the turn to begin.
    const double sent = time_->now();
    const auto outcome = [&] {
      const std::optional<HeadState> now = head_state();
      if (contains(HELD_STATES, now)) return true;
      return now == HeadState::IDLE && time_->now() - sent >= IDLE_VERDICT && !contains(points(), SLOT);
    };
    // The wait also succeeds on a refusal, so the state is read again to tell the two outcomes
    // apart. Both a refusal and silence for 5 seconds return false.
    if (!wait(outcome, LEARN_WAIT) || !contains(HELD_STATES, head_state())) return false;
    // Its result is not needed, because the state read next shows whether the turn ended. A turn
    // still running after 20 seconds is logged and returns true; a head that dropped the point
    // meanwhile returns false.
    wait([this] { return head_state() != HeadState::TARGET_TRANSITION; }, LOCK_WAIT);
    const std::optional<HeadState> settled = head_state();
    if (settled == HeadState::TARGET_TRANSITION) {
      const std::string unit = name();
      DaderuvidLog::warning([&] {
        return unit + ": still turning to the point " + pyfmt::fixed(LOCK_WAIT, 0) +
               " s after the second aim; it is followed, and a move.stop() now would cut the turn short";
      });
    }
    return contains(HELD_STATES, settled);
  });
}

void PointControl::release() {
  // Needs neither point mode nor a held point, and does nothing on an idle head. ready_ is left as
  // it was, so a new mark_first_aim() can follow without another calibrated().
  surfaced([&] {
    require("release");
    let_go();
  });
}

}  // namespace daderuvid
