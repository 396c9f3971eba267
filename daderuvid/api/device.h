#pragma once
// Device: the device library's object for one connected unit, reached through
// its open DaderuvidSession, together with the module units of its layout.
// connect() builds it; users never do. It builds the groups the unit is worked
// through (move, settings, gimbal, ...) and hands them its gates and callbacks,
// answers the unit's identity (info) and its latest reading (status,
// status_updates) from memory, and manages the connection (refresh,
// poll_position, disconnect).
//
//   std::shared_ptr<Device> device = connect(...);
//   Device::Scope scope(device);                 // disconnects however the scope ends
//   device->move.joystick({.pan = 0.3});
//   device->move.stop();
//   DeviceStatus now = device->status();        // never touches the radio
//
// A Device is neither copyable nor movable: its groups hold operations bound to
// it. It lives in a shared_ptr (the registry of open units holds it weakly) and
// its destructor disconnects, swallowing any failure; it waits as disconnect()
// does.
//
// Threads: the public operations run on the caller's thread; one thread drives
// a Device at a time. While status_updates has a listener, each published state
// is turned into a reading on the session's frame-intake thread, which reads
// memory only. Taps on status_updates and connection_changes run on the
// library's delivery thread (connection_changes' false of a disconnect() on
// the disconnecting thread) and are callbacks: a command sent from one of them
// is refused with CommandError from_callback, since the replies come through
// that very thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "daderuvid/api/capability.h"
#include "daderuvid/api/dolly_path.h"
#include "daderuvid/api/focus.h"
#include "daderuvid/api/gimbal.h"
#include "daderuvid/api/guards.h"
#include "daderuvid/api/info.h"
#include "daderuvid/api/move_group.h"
#include "daderuvid/api/point.h"
#include "daderuvid/api/pose_session.h"
#include "daderuvid/api/poses.h"
#include "daderuvid/api/settings.h"
#include "daderuvid/api/status.h"
#include "daderuvid/api/vision.h"
#include "daderuvid/events.h"
#include "daderuvid/session/session.h"
#include "daderuvid/timebase.h"

namespace daderuvid {

// The axes a layout offers on the session's unit: the axes whose numeric move
// the unit's family can build, narrowed to the layout's row; without a row, to
// what the model's catalogue layouts agree on. Sends nothing.
std::vector<RigAxis> axes_of(const DaderuvidSession& session, std::optional<DdvSetup> layout);

class Device {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // The longest wait for a dolly to report its high power mode on.
  static constexpr double MOTOR_SPINUP = 3.0;

  struct Options {
    TimebaseRef time = nullptr;  // null: the process's monotonic clock and sleep
  };

  static std::shared_ptr<Device> create(std::shared_ptr<DaderuvidSession> session);
  static std::shared_ptr<Device> create(std::shared_ptr<DaderuvidSession> session, Options options);
  Device(Passkey, std::shared_ptr<DaderuvidSession> session, Options options);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  Device(Device&&) = delete;
  Device& operator=(Device&&) = delete;

 private:
  // Declared first: every group below is built from these.
  const TimebaseRef time_;
  const CapabilitySet capabilities_;
  const std::shared_ptr<DaderuvidSession> session_;
  // The session as the stored-pose and dolly path groups see it.
  const std::shared_ptr<PoseSession> pose_link_;

 public:
  // ---- the groups, built in this order
  FocusControl focus;
  GimbalControl gimbal;
  PathControl path;

 private:
  // The head-side Vision Module group; programs reach the module over the
  // network instead, so no caller reads this one.
  VisionControl vision_;

 public:
  PoseController poses;
  SettingsControl settings;
  PointControl point;
  MoveControl move;

  // ---- identity, readings and the connection (public errors only)
  // Built on first read and kept until set_modules().
  Info info() const;
  // Built now from the session's latest decoded state; no radio traffic.
  DeviceStatus status() const;
  // One reading per state the session publishes, while someone listens.
  EventFeed<DeviceStatus> status_updates() const;
  bool is_connected() const;
  // False once when the link drops or is disconnected; its taps are callbacks
  // (see Threads above).
  EventFeed<bool> connection_changes() const;
  // During joystick control only a position read; otherwise a status request,
  // the identity when the unit rests, a position read and a status request.
  void refresh();
  // Starts (or re-times) position polling every `every` seconds; none stops it.
  void poll_position(const std::optional<ArgValue>& every = ArgValue(0.25));
  // Closes the readings stream and the session and disposes a radio recorded
  // with owns_radio(). Moving equipment keeps moving: stop first. The work is
  // done once; a later call does nothing more, but waits as the first does.
  // Like untap, every call returns only once no callback of status_updates or
  // connection_changes is running on another thread (one running on the
  // calling thread is not waited for), and that wait has no time limit: a
  // callback that never returns keeps disconnect() waiting for good. So
  // disconnect while holding no lock such a callback takes. The other waits
  // are bounded: the session's workers (DaderuvidSession::CLOSE_GRACE each)
  // and the radio's disconnect (its disconnect time-out).
  void disconnect();

  // Disconnects when the scope ends, whichever way it ends, and waits as
  // disconnect() does.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<Device> device) : device_(std::move(device)) {}
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Device& operator*() const { return *device_; }
    Device* operator->() const { return device_.get(); }

   private:
    std::shared_ptr<Device> device_;
  };

  // "Device(RireVEDO V2, headModule, PAN_TILT_AND_SLIDE)"; without a layout
  // "Device(<name>, <family>)".
  std::string text() const;

  // ---- for the connection step and the application's unit links
  // The session under the device: the one door through which the application's
  // adapter of a real unit reaches the unit's commands, and the connection step
  // its session. Nothing else goes through it; programs use the calls above.
  DaderuvidSession& session() const noexcept { return *session_; }
  const std::shared_ptr<DaderuvidSession>& session_ptr() const noexcept { return session_; }
  void set_modules(std::vector<DeviceRef> modules);
  void owns_radio(std::shared_ptr<Transport> radio);
  // Status polling. After disconnect() start_polling raises CommandError
  // closed; stop_polling does nothing.
  void start_polling();
  void stop_polling();

 private:
  friend struct DeviceTestPeer;

  // Drive groups, in the order every loop over them follows.
  enum Group : std::uint8_t { PAN_TILT = 1, SLIDE = 2, JIB = 4, DOLLY = 8 };
  using Groups = std::uint8_t;
  static constexpr std::array<Group, 4> DRIVE_GROUPS{PAN_TILT, SLIDE, JIB, DOLLY};

  const DaderuvidDeviceModel& model() const noexcept { return session_->device()->model(); }
  const std::string& name() const noexcept { return session_->device()->display_name(); }
  bool layout_is_fixed() const noexcept { return model().device_setups().size() == 1; }
  std::optional<DdvSetup> layout() const;
  bool supports(Capability capability) const { return capabilities_.contains(capability); }
  void require(Capability capability, std::string_view what) const;
  DeviceStatus status_of(const DeviceState& state) const;
  // Whether the dolly has a path and is on it (the point group's dolly step).
  bool dolly_path_ok() const;

  // Layout axes.
  std::vector<RigAxis> drivable() const;
  double ignored(std::string_view key, double value);
  std::optional<std::string> layout_dissolved() const;

  // Manual drive, zeroing, letting go and stopping.
  void drive(const JoystickSpeeds& speeds);
  std::optional<LibHeadModuleMk2HeadState> head_state() const;
  bool in_point_mode() const;
  bool point_held() const;
  void drive_pan_tilt(double pan, double tilt);
  void zero(Group group, bool first = false);
  void release(Groups groups);
  void let_go(Groups groups);
  void stop_driving(double settle);
  void point_mode_stop(Groups held, double settle);
  bool wait_until_idle(double timeout);
  Groups held() const;
  void set_held(Groups groups);

  // Dolly drive and motor power.
  // What the dolly drive reads of the dolly path group.
  struct DollyPath {
    bool has_path = false;     // the unit reports a path (of any kind)
    bool instant = false;      // the path is an instant one
    bool making = false;       // a path is being made, at any step
    bool positioning = false;  // ... and the dolly is moving into place
    bool off_path = false;     // the dolly was pushed off its path
  };
  DollyPath dolly_path() const;
  std::int64_t setup_value() const;
  bool rig_has_dolly() const;
  bool multi_module_dolly() const;
  DaderuvidCommand dolly_free_move(double linear, double angular) const;
  DaderuvidCommand dolly_drive_along(double speed) const;
  std::pair<double, double> drive_dolly(double linear, double angular);
  void ensure_motors_powered();

  // Set once, by the first motor power-up request (the drive's or the path group's).
  std::atomic<bool> motors_powered_{false};
  // Written by the drive, emptied by the release; read by the stop, which may
  // run on a clean-up thread, so both go through a lock.
  mutable std::mutex held_mutex_;
  Groups held_ = 0;
  // Keys of the one-time warnings already logged; only ever added to.
  std::mutex said_mutex_;
  std::set<std::string> said_;

  std::shared_ptr<EventStream<DeviceStatus>> status_updates_;
  mutable std::mutex info_mutex_;  // guards modules_ and info_
  std::vector<DeviceRef> modules_;
  mutable std::optional<Info> info_;
  std::mutex radio_mutex_;  // guards radio_ and radio_disposing_
  std::shared_ptr<Transport> radio_;
  // A disconnect() is disposing the radio; the others wait on radio_disposed_.
  bool radio_disposing_ = false;
  std::condition_variable radio_disposed_;
};

}  // namespace daderuvid
