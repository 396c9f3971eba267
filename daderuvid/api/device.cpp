#include "daderuvid/api/device.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <variant>

#include <fmt/format.h>

#include "daderuvid/api/errors.h"
#include "daderuvid/logging.h"
#include "daderuvid/motion/pose_from_state.h"

namespace daderuvid {

namespace {

constexpr std::array<RigAxis, 2> HEAD{RigAxis::PAN, RigAxis::TILT};
constexpr std::array<RigAxis, 2> JIB_ARM{RigAxis::JIB_PAN, RigAxis::JIB_TILT};

using Axes = std::vector<RigAxis>;

bool has(const Axes& axes, RigAxis axis) { return std::find(axes.begin(), axes.end(), axis) != axes.end(); }

Axes join(std::initializer_list<RigAxis> a) { return Axes(a); }
Axes join(const std::array<RigAxis, 2>& a, std::initializer_list<RigAxis> b = {}) {
  Axes out(a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}
Axes join(const std::array<RigAxis, 2>& a, const std::array<RigAxis, 2>& b) {
  Axes out(a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The axes a layout offers; none where the layout says nothing about axes (an
// empty row is an answer, and differs from none).
std::optional<Axes> layout_axes(DdvSetup setup) {
  using S = DdvSetup;
  switch (setup.value()) {
    case S::PAN_ONLY.value(): return join({RigAxis::PAN});
    case S::TILT_ONLY.value(): return join({RigAxis::TILT});
    case S::PAN_TILT.value(): return join(HEAD);
    case S::SLIDE_ONLY.value(): return join({RigAxis::SLIDE});
    case S::DOLLY_ONLY.value(): return Axes{};
    case S::PAN_AND_SLIDE.value(): return join({RigAxis::PAN, RigAxis::SLIDE});
    case S::TILT_AND_SLIDE.value(): return join({RigAxis::TILT, RigAxis::SLIDE});
    case S::PAN_TILT_AND_SLIDE.value(): return join(HEAD, {RigAxis::SLIDE});
    case S::PAN_AND_DOLLY.value(): return join({RigAxis::PAN});
    case S::TILT_AND_DOLLY.value(): return join({RigAxis::TILT});
    case S::PAN_TILT_AND_DOLLY.value(): return join(HEAD);
    case S::PAN_AND_JIB.value(): return join({RigAxis::PAN, RigAxis::SLIDE});
    case S::TILT_AND_JIB.value(): return join({RigAxis::TILT, RigAxis::SLIDE});
    case S::PAN_TILT_AND_JIB.value(): return join(HEAD, {RigAxis::SLIDE});
    case S::JIB_ONLY.value(): return join({RigAxis::SLIDE});
    case S::PAN_AND_JIB_DARUVUZ.value(): return join({RigAxis::PAN, RigAxis::JIB_PAN, RigAxis::JIB_TILT});
    case S::TILT_AND_JIB_DARUVUZ.value(): return join({RigAxis::TILT, RigAxis::JIB_PAN, RigAxis::JIB_TILT});
    case S::PAN_TILT_AND_JIB_DARUVUZ.value(): return join(HEAD, JIB_ARM);
    case S::JIB_DARUVUZ_ONLY.value(): return join(JIB_ARM);
    case S::FOLLOW_FOCUS_ONLY.value(): return Axes{};
    case S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ.value(): return join(HEAD, JIB_ARM);
    case S::PAN_TILT_DOLLY_AND_SLIDER.value(): return join(HEAD, {RigAxis::SLIDE});
    default: return std::nullopt;  // NONE, GROUP_MEMBER, POSSIBLE_CANBUS_MASTER, BOOTING_UP, ...
  }
}

// The offered axes (in their order) that are also in `row`.
Axes narrowed(const Axes& offered, const Axes& row) {
  Axes out;
  for (RigAxis axis : offered) {
    if (has(row, axis)) out.push_back(axis);
  }
  return out;
}

// The layouts in which the unit works together with other modules.
bool is_multi_module(DdvSetup setup) {
  using S = DdvSetup;
  static constexpr std::array<DdvSetup, 14> LAYOUTS{
      S::PAN_AND_SLIDE,       S::TILT_AND_SLIDE,      S::PAN_TILT_AND_SLIDE,        S::PAN_AND_DOLLY,
      S::TILT_AND_DOLLY,      S::PAN_TILT_AND_DOLLY,  S::PAN_AND_JIB,               S::TILT_AND_JIB,
      S::PAN_TILT_AND_JIB,    S::PAN_AND_JIB_DARUVUZ, S::TILT_AND_JIB_DARUVUZ,      S::PAN_TILT_AND_JIB_DARUVUZ,
      S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, S::PAN_TILT_DOLLY_AND_SLIDER};
  return std::find(LAYOUTS.begin(), LAYOUTS.end(), setup) != LAYOUTS.end();
}

constexpr std::array<std::int64_t, 6> DOLLY_SETUPS{5, 8, 9, 11, 28, 29};
constexpr std::array<std::int64_t, 2> MULTI_MODULE_DOLLY{28, 29};

template <std::size_t N>
bool among(const std::array<std::int64_t, N>& set, std::int64_t value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

std::string lower(std::string_view name) { return lower_name(name); }

// Runs one step of a stop or a release, which must end motion even after the
// link is lost: the step's session or link failure is dropped. Not a command
// refused because it was sent from inside a notification callback: from there
// no step can reach the unit, and the caller must learn that nothing stopped.
template <class Fn>
void quietly(Fn&& fn) {
  try {
    fn();
  } catch (const SessionError& e) {
    if (e.failure() == SessionFailure::FROM_CALLBACK) throw;
  } catch (const TransportError&) {
  }
}

}  // namespace

// ---------------------------------------------------------------- layout axes

std::vector<RigAxis> axes_of(const DaderuvidSession& session, std::optional<DdvSetup> layout) {
  const CommandSet& commands = session.commands();
  struct Probe {
    RigAxis axis;
    DaderuvidCommand (CommandSet::*build)(double) const;
  };
  std::vector<Probe> probes{{RigAxis::PAN, &CommandSet::numeric_pan_move},
                            {RigAxis::TILT, &CommandSet::numeric_tilt_move},
                            {RigAxis::SLIDE, &CommandSet::numeric_slide_move},
                            {RigAxis::JIB_PAN, &CommandSet::numeric_jib_pan_move},
                            {RigAxis::JIB_TILT, &CommandSet::numeric_jib_tilt_move}};
  // A jib's pan and tilt builders drive its arm, which is JIB_PAN and JIB_TILT.
  if (session.family() == DeviceFamily::JIB) probes.erase(probes.begin(), probes.begin() + 2);
  Axes offered;
  for (const Probe& probe : probes) {
    try {
      (void)(commands.*probe.build)(0.0);
      offered.push_back(probe.axis);
    } catch (const SessionError&) {
      // the family has no such move
    }
  }

  if (layout) {
    if (const std::optional<Axes> row = layout_axes(*layout)) return narrowed(offered, *row);
  }

  // No answer from the layout: fall back on what the model's catalogue layouts say.
  std::vector<DdvSetup> setups;
  for (const auto& spec : session.device()->model().device_setups()) setups.push_back(spec.setup());
  const auto listed = [&](DdvSetup s) { return std::find(setups.begin(), setups.end(), s) != setups.end(); };
  if (listed(DdvSetup::PAN_ONLY) && listed(DdvSetup::TILT_ONLY)) {
    const DdvSetup chosen = session.device()->is_tilted() ? DdvSetup::TILT_ONLY : DdvSetup::PAN_ONLY;
    return narrowed(offered, *layout_axes(chosen));
  }
  std::vector<Axes> rows;
  for (DdvSetup setup : setups) {
    if (auto row = layout_axes(setup)) rows.push_back(std::move(*row));
  }
  if (rows.empty()) return offered;
  Axes common;
  for (RigAxis axis : RigAxis::members()) {
    if (std::all_of(rows.begin(), rows.end(), [&](const Axes& row) { return has(row, axis); })) {
      common.push_back(axis);
    }
  }
  if (!common.empty()) return narrowed(offered, common);
  Axes any;
  for (RigAxis axis : RigAxis::members()) {
    if (std::any_of(rows.begin(), rows.end(), [&](const Axes& row) { return has(row, axis); })) any.push_back(axis);
  }
  return narrowed(offered, any);
}

// ---------------------------------------------------------------- construction

std::shared_ptr<Device> Device::create(std::shared_ptr<DaderuvidSession> session) {
  return create(std::move(session), Options{});
}

std::shared_ptr<Device> Device::create(std::shared_ptr<DaderuvidSession> session, Options options) {
  return std::make_shared<Device>(Passkey{}, std::move(session), std::move(options));
}

Device::Device(Passkey, std::shared_ptr<DaderuvidSession> session, Options options)
    : time_(timebase_or_default(std::move(options.time))),
      capabilities_(capabilities_of(session->device()->model())),
      session_(std::move(session)),
      pose_link_(session_pose_link(session_,
                                   [](const DeviceState& state) -> std::optional<RigPose> {
                                     const std::optional<AbsoluteReading> reading = absolute_reading_of(state);
                                     if (!reading) return std::nullopt;
                                     return reading->pose;
                                   })),
      focus(session_, capabilities_, time_),
      gimbal(session_),
      path(pose_link_, PathControlOptions{.has_dolly = [this] { return rig_has_dolly(); },
                                          .power = [this] { ensure_motors_powered(); },
                                          .time = time_}),
      vision_(session_, time_),
      poses(pose_link_, PoseKind::KEYPOSE,
            PoseControllerOptions{
                .time = time_,
                .focus_gate = focus.gate(),
                .motion_gate = [this](std::string_view command) { gimbal.check_ready(command); },
                .capabilities = capabilities_,
                .axes = [this] { return drivable(); },
                .layout_note = [this] { return layout_dissolved(); },
                .point_mode = [this] { return in_point_mode(); }}),
      settings(session_, capabilities_),
      point(session_, capabilities_,
            PointControlOptions{.focus_gate = focus.gate(),
                                .layout = [this] { return layout(); },
                                .modules =
                                    [this] {
                                      std::lock_guard lock(info_mutex_);
                                      return modules_;
                                    },
                                .dolly_path_ok = [this] { return dolly_path_ok(); },
                                .time = time_}),
      move(session_, capabilities_,
           MoveControlOptions{.drive = [this](const JoystickSpeeds& speeds) { drive(speeds); },
                              .stop = [this](double settle) { stop_driving(settle); },
                              .wait_idle = [this](double timeout) { return wait_until_idle(timeout); }}),
      status_updates_(session_->state_updates()->map([this](const StateEvent& state) { return status_of(*state); })) {}

Device::~Device() {
  try {
    disconnect();
  } catch (...) {
    // a destructor reports nothing; the session is closed either way
  }
}

Device::Scope::~Scope() {
  if (!device_) return;
  try {
    device_->disconnect();
  } catch (...) {
    // leaving a scope must not replace the exception that may be ending it
  }
}

// ---------------------------------------------------------------- identity and readings

std::optional<DdvSetup> Device::layout() const {
  const std::optional<DdvSetup> reported = detail::layout_of(session_->state());
  if ((!reported || *reported == DdvSetup::NONE) && layout_is_fixed()) return model().device_setups().front().setup();
  return reported;
}

Info Device::info() const {
  return surfaced([&] {
    std::lock_guard lock(info_mutex_);
    if (!info_) {
      const std::optional<DdvSetup> now = layout();
      info_ = Info::of(*session_->device(), Info::Parts{.layout = now,
                                                         .modules = modules_,
                                                         .axes = axes_of(*session_, now),
                                                         .capabilities = capabilities_});
    }
    return *info_;
  });
}

DeviceStatus Device::status_of(const DeviceState& state) const {
  DeviceStatus reading =
      DeviceStatus::from_state(state, {.layout = layout(), .driving = session_->is_manual_control_active()});
  Axes kept = drivable();
  kept.push_back(RigAxis::FOCUS);
  for (RigAxis axis : RigAxis::members()) {
    if (!has(kept, axis) && reading.pose[axis]) reading.pose = reading.pose.with_axis(axis, std::nullopt);
  }
  return reading;
}

bool Device::dolly_path_ok() const { return path.kind().has_value() && !path.is_off_path(); }

DeviceStatus Device::status() const {
  return surfaced([&] { return status_of(session_->state()); });
}

EventFeed<DeviceStatus> Device::status_updates() const {
  return surfaced([&] { return EventFeed<DeviceStatus>(status_updates_); });
}

bool Device::is_connected() const {
  return surfaced([&] { return session_->is_connected(); });
}

EventFeed<bool> Device::connection_changes() const {
  return surfaced([&] { return EventFeed<bool>(session_->connection_changes()); });
}

std::string Device::text() const {
  std::string out = "Device(" + name() + ", " + std::string(family_value(session_->family()));
  if (const auto now = layout()) out += ", " + std::string(now->name());
  return out + ")";
}

// ---------------------------------------------------------------- the connection

void Device::refresh() {
  surfaced([&] {
    const auto read_position = [&] {
      try {
        session_->send(session_->commands().numeric_position_read(CommandSet::CURRENT_POSITION_INDEX));
      } catch (const SessionError&) {
        // a unit that cannot read its position still refreshes its status
      }
    };
    if (session_->is_manual_control_active()) {
      // The drive commands bring the status already.
      read_position();
      return;
    }
    session_->refresh_status();
    const std::optional<MotionState> motion = motion_state_of(session_->state());
    if (!motion || !daderuvid::is_moving(*motion)) session_->refresh_identity();
    read_position();
    session_->refresh_status();
  });
}

void Device::poll_position(const std::optional<ArgValue>& every) {
  surfaced([&] {
    if (!every) {
      session_->stop_position_polling();
      return;
    }
    guards::finite("poll_position", "every", *every);
    const double seconds = std::holds_alternative<std::int64_t>(*every)
                               ? static_cast<double>(std::get<std::int64_t>(*every))
                               : std::get<double>(*every);
    if (seconds <= 0.0) {
      throw CommandError(std::string(reasons::BAD_ARGUMENT),
                         "poll_position(every=" + debug_form(*every) + "): the interval must be positive");
    }
    session_->start_position_polling(seconds);
  });
}

void Device::disconnect() {
  surfaced([&] {
    status_updates_->close();
    session_->close();
    // The first call takes the radio and disposes it outside the lock; every
    // later one waits until that is done, but for one from inside a callback,
    // which the disposal may itself be waiting for.
    std::unique_lock lock(radio_mutex_);
    if (std::shared_ptr<Transport> radio = std::exchange(radio_, nullptr)) {
      radio_disposing_ = true;
      lock.unlock();
      struct Done {
        Device& device;
        ~Done() {
          {
            std::lock_guard relock(device.radio_mutex_);
            device.radio_disposing_ = false;
          }
          device.radio_disposed_.notify_all();
        }
      } done{*this};
      radio->dispose();
    } else if (!detail::inside_a_callback()) {
      radio_disposed_.wait(lock, [&] { return !radio_disposing_; });
    }
  });
}

void Device::set_modules(std::vector<DeviceRef> modules) {
  std::lock_guard lock(info_mutex_);
  modules_ = std::move(modules);
  info_.reset();
}

void Device::owns_radio(std::shared_ptr<Transport> radio) {
  std::lock_guard lock(radio_mutex_);
  radio_ = std::move(radio);
}

void Device::start_polling() {
  surfaced([&] { session_->start_status_polling(); });
}
void Device::stop_polling() {
  surfaced([&] { session_->stop_status_polling(); });
}

void Device::require(Capability capability, std::string_view what) const {
  if (supports(capability)) return;
  throw SessionError(SessionFailure::UNSUPPORTED,
                     fmt::format("{} does not support {} ({} missing)", name(), what, capability.label()),
                     std::string(what));
}

// ---------------------------------------------------------------- layout axes

std::vector<RigAxis> Device::drivable() const { return axes_of(*session_, layout()); }

double Device::ignored(std::string_view key, double value) {
  if (value == 0) return 0.0;
  {
    std::lock_guard lock(said_mutex_);
    if (!said_.insert(std::string(key)).second) return 0.0;
  }
  DaderuvidLog::warning([&] {
    const std::optional<DdvSetup> now = layout();
    std::vector<std::string> names;
    for (RigAxis axis : drivable()) names.push_back(lower(axis.name()));
    std::sort(names.begin(), names.end());
    std::string axes_text;
    for (const std::string& n : names) axes_text += (axes_text.empty() ? "" : ", ") + n;
    return fmt::format("joystick({}=...) was ignored: the {} layout of {} has no {} axis (its axes: {})", key,
                       now ? lower(now->name()) : "none", name(), key, axes_text.empty() ? "none" : axes_text);
  });
  return 0.0;
}

std::optional<std::string> Device::layout_dissolved() const {
  std::optional<DdvSetup> then;
  {
    std::lock_guard lock(info_mutex_);
    if (!info_ || !info_->layout) return std::nullopt;
    then = info_->layout;
  }
  const std::optional<DdvSetup> now = layout();
  if (now == then || !is_multi_module(*then)) return std::nullopt;
  return "the layout changed from " + lower(then->name()) + " to " + (now ? lower(now->name()) : "none") +
         " since connecting. A module of the layout was switched off: the device dissolved the layout and deleted "
         "its stored poses. Switch the module on and connect again with with_modules";
}

// ---------------------------------------------------------------- manual drive

Device::Groups Device::held() const {
  std::lock_guard lock(held_mutex_);
  return held_;
}

void Device::set_held(Groups groups) {
  std::lock_guard lock(held_mutex_);
  held_ = groups;
}

void Device::drive(const JoystickSpeeds& speeds) {
  session_->assert_open();
  // Refused before the record of driven groups changes: the drive, a release
  // or a let-go sent from here would be refused step by step.
  session_->refuse_from_a_callback("move.joystick");
  require(Capability::MANUAL_DRIVE, "drive");
  JoystickSpeeds s{.pan = guards::finite("drive", "pan", speeds.pan),
                   .tilt = guards::finite("drive", "tilt", speeds.tilt),
                   .slide = guards::finite("drive", "slide", speeds.slide),
                   .jib_pan = guards::finite("drive", "jib_pan", speeds.jib_pan),
                   .jib_tilt = guards::finite("drive", "jib_tilt", speeds.jib_tilt),
                   .linear = guards::finite("drive", "linear", speeds.linear),
                   .angular = guards::finite("drive", "angular", speeds.angular)};
  if (s.pan != 0 || s.tilt != 0) gimbal.check_ready("move.joystick");

  const Axes axes = drivable();
  const bool dolly = rig_has_dolly();
  const auto keep = [&](RigAxis axis, double& value) {
    if (!has(axes, axis)) value = ignored(lower(axis.name()), value);
  };
  keep(RigAxis::PAN, s.pan);
  keep(RigAxis::TILT, s.tilt);
  keep(RigAxis::SLIDE, s.slide);
  keep(RigAxis::JIB_PAN, s.jib_pan);
  keep(RigAxis::JIB_TILT, s.jib_tilt);
  if (!dolly) {
    s.linear = ignored("linear", s.linear);
    s.angular = ignored("angular", s.angular);
  }

  Groups moving = 0;
  if (s.pan != 0 || s.tilt != 0) moving |= PAN_TILT;
  if (s.slide != 0) moving |= SLIDE;
  if (s.jib_pan != 0 || s.jib_tilt != 0) moving |= JIB;
  if (s.linear != 0 || s.angular != 0) moving |= DOLLY;
  Groups released = 0;
  {
    std::lock_guard lock(held_mutex_);
    released = static_cast<Groups>(held_ & ~moving);
    held_ = moving;
  }

  if (moving == 0) {
    if (!session_->is_connected()) {
      session_->set_manual_control_active(false);
      throw SessionError(SessionFailure::NOT_CONNECTED, name() + " is not connected", "drive");
    }
    if (released != 0) {
      let_go(released);
    } else {
      session_->set_manual_control_active(false);
    }
    return;
  }

  session_->set_manual_control_active(true);
  for (Group group : DRIVE_GROUPS) {
    if (released & group) zero(group);
  }
  if (moving & PAN_TILT) drive_pan_tilt(s.pan, s.tilt);
  if (moving & SLIDE) session_->drive_slide(s.slide);
  if (moving & JIB) session_->drive_jib_pan_tilt(s.jib_pan, s.jib_tilt);
  if (moving & DOLLY) {
    ensure_motors_powered();
    drive_dolly(s.linear, s.angular);
  }
  session_->read_position_while_driving();
}

std::optional<LibHeadModuleMk2HeadState> Device::head_state() const {
  const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state());
  if (!head) return std::nullopt;
  const auto status = head->general_status.load();
  if (!status) return std::nullopt;
  return status->state;
}

bool Device::in_point_mode() const {
  if (session_->family() != DeviceFamily::HEAD_MODULE) return false;
  return detail::in_point_mode(session_->state());
}

bool Device::point_held() const { return head_state() == LibHeadModuleMk2HeadState::TARGET_LOCKED; }

void Device::drive_pan_tilt(double pan, double tilt) {
  if (point_held()) {
    // A head holding a point shifts the framing around it instead of turning.
    session_->send(session_->commands().point().shift(pan, tilt));
    return;
  }
  session_->drive_pan_tilt(pan, tilt);
}

void Device::zero(Group group, bool first) {
  quietly([&] {
    const CommandSet& commands = session_->commands();
    switch (group) {
      case PAN_TILT:
        if (point_held()) {
          session_->send(commands.point().shift(0.0, 0.0));
        } else {
          session_->send_drive(commands.manual_pan_tilt(0.0, 0.0), first);
        }
        break;
      case SLIDE:
        session_->send_drive(commands.manual_slide(0.0), first);
        break;
      case JIB:
        session_->send_drive(commands.manual_jib_pan_tilt(0.0, 0.0), first);
        break;
      case DOLLY:
        if (rig_has_dolly()) drive_dolly(0.0, 0.0);
        break;
    }
  });
}

void Device::release(Groups groups) {
  set_held(0);
  session_->set_manual_control_active(false);
  for (Group group : DRIVE_GROUPS) {
    if (groups & group) zero(group, true);
  }
}

void Device::let_go(Groups groups) {
  release(groups);
  quietly([&] { session_->read_position(); });
  if (in_point_mode()) return;  // the unit keeps the point it holds
  quietly([&] { session_->send_drive(session_->commands().motion_abort()); });
}

void Device::stop_driving(double settle) {
  // From inside a callback every step would be refused: say so before anything
  // is released, so that the stop can be made again from a thread of the
  // caller's own. With the link lost or the session closed no step could reach
  // the unit from anywhere, and that is no failure of a stop: from a callback it
  // only lets go of the joystick's hold (elsewhere each step is refused and
  // dropped, as everywhere else).
  if (session_->is_connected()) session_->refuse_from_a_callback("move.stop");
  if (detail::inside_a_callback()) {
    set_held(0);
    session_->set_manual_control_active(false);
    return;
  }
  const Groups was_held = held();
  release(was_held);
  if (in_point_mode()) {
    point_mode_stop(was_held, settle);
    return;
  }
  if (was_held != 0) quietly([&] { session_->read_position(); });
  quietly([&] { session_->motion_abort(); });
  for (Group group : DRIVE_GROUPS) {
    if (!(was_held & group)) zero(group);
  }
  if (session_->family() == DeviceFamily::TRIPOD) {
    quietly([&] { session_->send(session_->commands().settings().tripod_move(0)); });
  }
  quietly([&] { session_->send_drive(session_->commands().motion_abort()); });
  if (settle > 0) quietly([&] { session_->wait_until_idle({.timeout = settle, .settle = 0.0}); });
  quietly([&] { session_->read_position(); });
}

void Device::point_mode_stop(Groups was_held, double settle) {
  if (was_held != 0) quietly([&] { session_->read_position(); });
  for (Group group : DRIVE_GROUPS) {
    if (!(was_held & group)) zero(group);
  }
  if (head_state() == LibHeadModuleMk2HeadState::TARGET_TRANSITION) {
    quietly([&] { session_->send(session_->commands().point().transition_abort()); });
    if (settle > 0) {
      quietly([&] {
        wait_for_state(
            session_->state(), [&] { session_->refresh_status(); },
            [&](const DeviceState&) { return head_state() != LibHeadModuleMk2HeadState::TARGET_TRANSITION; },
            WaitOptions{.timeout = settle, .interval = 0.1, .clock = time_.get()});
      });
    }
  }
  quietly([&] { session_->read_position(); });
}

bool Device::wait_until_idle(double timeout) {
  const double deadline = time_->now() + timeout;
  bool driven = false;
  while (session_->is_manual_control_active()) {
    driven = true;
    const double remaining = deadline - time_->now();
    if (remaining <= 0) return false;
    time_->sleep(std::min(0.05, remaining));
  }
  const double remaining = std::max(0.0, deadline - time_->now());
  if (!driven) return session_->wait_until_idle({.timeout = remaining});
  const bool idle = session_->wait_until_idle({.timeout = remaining, .settle = 0.0});
  if (idle) quietly([&] { session_->read_position(); });
  return idle;
}

// ---------------------------------------------------------------- dolly drive and motor power

std::int64_t Device::setup_value() const {
  const DeviceState& state = session_->state();
  std::optional<std::int64_t> number;
  if (auto* s = dynamic_cast<const HeadModuleState*>(&state)) {
    if (auto status = s->general_status.load()) number = status->configuration.value();
  } else if (auto* s = dynamic_cast<const SlideModuleState*>(&state)) {
    if (auto status = s->general_status.load()) number = status->configuration.value();
  } else if (auto* s = dynamic_cast<const JibState*>(&state)) {
    if (auto status = s->general_status.load()) number = status->configuration.value();
  } else if (auto* s = dynamic_cast<const DorazOvirState*>(&state)) {
    if (auto status = s->general_status.load()) number = status->configuration.value();
  }
  if (!number || *number == 0) number = session_->device()->adv_data().setup.value();
  return *number;
}

bool Device::rig_has_dolly() const {
  if (session_->family() == DeviceFamily::DOLLY) return true;
  if (session_->family() != DeviceFamily::HEAD_MODULE) return false;
  return among(DOLLY_SETUPS, setup_value());
}

bool Device::multi_module_dolly() const { return among(MULTI_MODULE_DOLLY, setup_value()); }

DaderuvidCommand Device::dolly_free_move(double linear, double angular) const {
  const FreeMoveSpeeds speeds{.linear = linear, .angular = angular};
  return multi_module_dolly() ? session_->commands().remote_dolly_free_move(speeds)
                              : session_->commands().manual_free_move(speeds);
}

DaderuvidCommand Device::dolly_drive_along(double speed) const {
  return multi_module_dolly() ? session_->commands().remote_dolly_manual_slide(speed)
                              : session_->commands().manual_slide(speed);
}

Device::DollyPath Device::dolly_path() const {
  const std::optional<PathKind> kind = path.kind();
  const std::optional<PathStep> step = path.step();
  return DollyPath{.has_path = kind.has_value(),
                   .instant = kind == PathKind::INSTANT,
                   .making = step.has_value(),
                   .positioning = step == PathStep::POSITIONING,
                   .off_path = path.is_off_path()};
}

std::pair<double, double> Device::drive_dolly(double linear, double angular) {
  if (!detail::status_frame_seen(session_->state())) {
    try {
      session_->refresh_status();
    } catch (const SessionError&) {
      // decided from whatever the state holds
    }
  }
  const DollyPath path_now = dolly_path();
  if (path_now.positioning) {
    if (linear == 0 && angular == 0) return {0.0, 0.0};
    throw CommandError(std::string(reasons::PATH_POSITIONING),
                       "the dolly of " + name() +
                           " is moving into place while its path is made; wait until device.path.step is no longer "
                           "POSITIONING");
  }
  const bool alone = session_->family() == DeviceFamily::DOLLY;
  if (path_now.making || path_now.instant || (alone && !path_now.has_path)) {
    session_->send_drive(dolly_free_move(linear, angular));
    return {linear, angular};
  }
  if (!path_now.has_path) {
    throw SessionError(SessionFailure::UNSUPPORTED,
                       "the dolly in this layout has no path and cannot be driven. Make one with "
                       "device.path.make_line(), make_arc() or make_instant(); the dolly then moves along it",
                       "drive");
  }
  if (path_now.off_path) {
    throw SessionError(SessionFailure::UNSUPPORTED,
                       "the dolly has been moved off its path and cannot be driven until it is returned to it. Return "
                       "it with device.path.recover()",
                       "drive");
  }
  if (angular != 0) {
    bool first_time = false;
    {
      std::lock_guard lock(said_mutex_);
      first_time = said_.insert("angular-on-a-path").second;
    }
    if (first_time) {
      DaderuvidLog::warning([&] {
        return "joystick(angular=...) was ignored: the dolly of " + name() +
               " moves along its path, where only linear applies";
      });
    }
  }
  session_->send_drive(dolly_drive_along(linear));
  return {linear, 0.0};
}

void Device::ensure_motors_powered() {
  if (motors_powered_.load()) return;
  if (session_->family() != DeviceFamily::DOLLY) {
    motors_powered_.store(true);
    return;
  }
  try {
    session_->send(session_->commands().settings().high_power_mode(true));
  } catch (const SessionError&) {
  }
  if (session_->supports_live_mode()) {
    try {
      session_->send(session_->commands().settings().live_mode(true));
    } catch (const SessionError&) {
    }
  }
  motors_powered_.store(true);  // before the wait, so that it never repeats
  const double deadline = time_->now() + MOTOR_SPINUP;
  while (time_->now() < deadline) {
    time_->sleep(0.15);
    try {
      session_->refresh_status();
    } catch (const SessionError&) {
    }
    const auto* dolly = dynamic_cast<const DollyState*>(&session_->state());
    const auto status = dolly ? dolly->general_status.load() : nullptr;
    if (status && status->is_power_mode_enabled) return;
  }
}

}  // namespace daderuvid
