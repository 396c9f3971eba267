// The seam between the application and its units: UnitDevice is one connected
// unit (or a linked rig, through its head), UnitBackend finds and opens units.
// The device library's units (RealUnitDevice) and the simulator's units sit
// behind the same interface, so the links, jobs and runs never ask which kind
// they drive; what only some units can do is a call of its own here (a
// capability), never a test of the unit's kind.
//
// Threads: one thread drives a UnitDevice, its unit link's. A backend's scan runs
// on the scan worker, its connect on the link's thread; both block that thread.
// Time: each implementation waits on its own time source (the library's time
// base, the simulator's clock).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/scan_row.h"
#include "daderuvid/api/info.h"
#include "daderuvid/api/move.h"
#include "daderuvid/api/move_group.h"
#include "daderuvid/api/status.h"
#include "daderuvid/motion/rig_pose.h"

namespace pivotta {

// The batteries of a linked rig's modules, percent; each empty when not known.
struct RigBatteries {
  std::optional<double> slide;  // the linked slide module
  std::optional<double> tilt;   // the linked tilt head

  friend bool operator==(const RigBatteries&, const RigBatteries&) = default;
};

class UnitDevice {
 public:
  virtual ~UnitDevice() = default;

  // ---- identity, readings and the connection
  virtual daderuvid::Info info() const = 0;
  // The latest reading, from memory; sends nothing.
  virtual daderuvid::DeviceStatus status() const = 0;
  virtual bool is_connected() const = 0;
  // Asks the unit for its identity, its position and a reading.
  virtual void refresh() = 0;
  // Asks for the position only, a request the units answer without a beep,
  // falling back to a full refresh; never throws.
  virtual void read_position() noexcept = 0;
  // Polls the position every `every` seconds; none stops the polling.
  virtual void poll_position(std::optional<double> every) = 0;
  // Whether the unit is worked through a session of the device library (its
  // status polling, its raw commands).
  virtual bool has_session() const = 0;
  // Starts and stops the session's status polling.
  virtual void start_polling() = 0;
  virtual void stop_polling() = 0;
  // Closes the connection; moving equipment keeps moving, so stop first.
  virtual void disconnect() = 0;

  // ---- moving by hand
  // Joystick speeds, -1 to 1 per axis; repeated about every 100 ms while moving.
  virtual void joystick(const daderuvid::JoystickSpeeds& speeds) = 0;
  // Stops all motion and waits up to `settle` seconds for the unit to rest.
  virtual void stop(double settle) = 0;
  // Empty while the unit has not said.
  virtual std::optional<bool> is_moving() const = 0;

  // ---- stored poses
  // The slots holding a pose, ascending.
  virtual std::vector<std::int64_t> stored_slots() const = 0;
  // Stores where the unit stands; false when the unit did not confirm it.
  virtual bool store(std::int64_t slot) = 0;
  virtual void clear(std::int64_t slot) = 0;
  // Sends the move to a stored pose and returns; `start` plans it from that slot.
  virtual void start_move_to(std::int64_t slot, std::optional<daderuvid::MoveStyle> style,
                             std::optional<std::int64_t> start) = 0;
  // The pose a slot holds, read back from the unit; empty when it cannot be read.
  virtual std::optional<daderuvid::RigPose> pose_in_slot(std::int64_t slot) = 0;
  // The unit's own estimate of its current stored-pose move, seconds.
  virtual std::optional<double> estimated_duration() = 0;

  // ---- settings and the camera port
  virtual void buzzer(bool muted) = 0;
  virtual void shutter_duration(double seconds) = 0;
  virtual void fire_shutter() = 0;

  // ---- what only some units can do
  // Whether the unit is a head.
  virtual bool is_head() const = 0;
  // Whether the unit can send the camera's shutter signal.
  virtual bool has_shutter() const = 0;
  // A linked rig's head places one device axis ("pan", "tilt", "slide") on
  // `value` in the frame of its readings; returns once the move is sent.
  virtual void numeric_move(std::string_view sdk, double value) = 0;
  // The head's own stored-pose move to `slot` planned from `start`, which goes
  // straight from where it stands even when it counts itself on a stored pose.
  virtual void send_keypose(std::int64_t slot, const daderuvid::MoveStyle& style, std::int64_t start) = 0;
  // The current stored slot as the unit reports it, before SLOT_NONE and
  // negative values are read as none; empty when the unit tells none.
  virtual std::optional<std::int64_t> current_slot_raw() = 0;
  // The head's raw store into a slot that holds a pose, without the delete the
  // library's store sends first (which takes every later slot with it); awaits
  // no reply: the caller reads the slots back.
  virtual void store_direct(std::int64_t slot) = 0;
  // Stores into a slot in place, replacing it and keeping every other slot;
  // empty when the unit offers no such store.
  virtual std::optional<bool> store_in_place(std::int64_t slot) = 0;
  // One status request now, waiting for its reply.
  virtual void refresh_status() = 0;
  // The batteries of a linked rig's modules as the head reports them.
  virtual RigBatteries rig_batteries() const = 0;
  // Starts the position readings again when they have stopped although the unit
  // is connected, and the status readings too when `status_too`; whether any
  // were restarted.
  virtual bool restart_stopped_readings(bool status_too) = 0;
};

// What a link asks a backend to open.
struct ConnectRequest {
  std::string mac;                                       // the unit, or a rig's head
  std::optional<std::vector<std::string>> with_modules;  // module addresses to join, for a rig
  double timeout = 20.0;                                 // seconds; limits the search only
  std::optional<double> status_interval;                 // status-poll interval; none: the default
  std::stop_token stop;                                  // asked between attempts: give up
};

class UnitBackend {
 public:
  virtual ~UnitBackend() = default;

  // Whether the units are simulated: only the window's title and the log's
  // header show it.
  virtual bool simulated() const = 0;
  // The units in range after scanning `seconds`, each backend by its own road
  // and waits; blocks for the whole scan.
  virtual ScanRows scan(double seconds) = 0;
  // Opens a unit; blocks for the whole connection.
  virtual std::shared_ptr<UnitDevice> connect(const ConnectRequest& request) = 0;
};

}  // namespace pivotta
