// SimDevice: one simulated unit, or a linked rig driven through its head,
// behind the UnitDevice seam. A single unit is one world entry with its axis
// (a head's axis always counts as pan); a rig is the connected unit with the
// modules linked to it, reported as a real rig's head reports: the pan angle
// continuous, the tilt head's angle mirrored (sign -1), the modules'
// batteries in fifteenths through rig_batteries().
//
// It answers every call of the seam: readings published at least every 0.25 s
// (a rig's positions renewed only at random moments 0.5-2.2 s apart, or by a
// refresh or a stop), the joystick drive (0.2 s per call, commands due 0.25 s
// later), numeric moves of a rig, the stop (0.4 s plus up to `settle`), stored
// poses with the real units' delete rules, the route rules and measured timing
// of their moves, and the settings and shutter signal. A refusal is a
// ValueError or RuntimeError with a plain text, raised before anything
// changes; the faults of its backend (SimFaults) apply to every address it
// holds.
//
// Threads: its caller (one link's thread) and its clock: a thread of its own
// in the threaded drive, the stepping thread in the stepped drive. The clock
// holds a shared pointer to the unit's state (SimUnitCore); disconnect()
// returns at once, the destructor joins the clock thread. Axis fields are
// guarded by each axis's mutex, the slot table, shown pose and estimates by the
// unit's own small mutex; the status and the rig record are replaced whole
// through atomic shared pointers, never changed in place.
// Time: every wait, `now` and `at` through the backend's clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/unit_device.h"
#include "app/sim/sim_axis.h"
#include "app/sim/sim_world.h"
#include "daderuvid/concurrency.h"
#include "daderuvid/shared_cell.h"

namespace pivotta {

namespace detail {

// One axis of a unit: its kind ("pan", "tilt", "slide"), reading field, the
// world's axis, the address of the unit that owns it and the reading sign.
struct SimAxisSlot {
  std::string kind;
  std::string field;
  std::shared_ptr<SimAxis> axis;
  std::string mac;
  double sign = 1.0;
};

// A stored pose: each axis kind's continuous position, raw.
using SimPose = std::map<std::string, double, std::less<>>;

// A rig's clock renews its positions at random moments this far apart.
inline constexpr double RIG_POSE_MIN_S = 0.5;
inline constexpr double RIG_POSE_MAX_S = 2.2;
// A stepped tick is due when its time is at most this far past the clock's.
inline constexpr double TICK_SLACK = 1e-9;

// An angle brought into one turn, [-180, 180), by the floored remainder.
double turn180(double angle);
// Sets the pose's field "pan_deg", "tilt_deg" or "slide_cm".
void set_field(daderuvid::RigPose& pose, std::string_view field, double value);

// The unit's state, shared by the device and its clock.
class SimUnitCore {
 public:
  SimUnitCore(std::shared_ptr<SimContext> context, const SimUnitEntry& own,
              const std::vector<std::string>& with_modules, std::uint64_t clock_seed,
              std::uint64_t caller_seed);

  // ---- fixed at construction
  const std::shared_ptr<SimContext> ctx;
  const std::string mac;
  const std::string name;
  const std::string kind;  // the connected unit's world kind
  const double own_battery;
  std::vector<SimAxisSlot> axes;     // in map order
  std::vector<std::string> members;  // own address first, then the kept modules once each
  std::vector<std::string> module_names;
  bool rig = false;
  bool has_tilt = false;
  double connected_at = 0.0;

  // ---- connection
  std::atomic<bool> connected{true};
  daderuvid::Signal ended;  // set at disconnect or drop: wakes the clock thread

  // ---- readings: the clock publishes them, any caller reads them
  daderuvid::SharedCell<daderuvid::DeviceStatus> status;
  daderuvid::SharedCell<RigBatteries> rig_record;

  // ---- the unit's mutex and what it guards
  mutable std::mutex mutex;
  std::map<std::int64_t, SimPose> slot_table;
  std::optional<daderuvid::RigPose> shown;
  std::optional<double> last_estimate;
  std::optional<double> prev_estimate;
  double estimate_from = 0.0;
  std::optional<std::string> dropped_mac;
  SimRandom caller_rng;
  bool muted = false;
  double shutter_s = 0.25;

  std::atomic<std::int64_t> aim_slot;

  // ---- the clock's own (its thread, or the stepping pass)
  SimRandom clock_rng;
  double next_pose = 0.0;
  std::optional<double> last_publication;
  double origin = 0.0;
  double last_tick = 0.0;
  std::int64_t ticks = 0;

  // Publishes a status: the pose values anew when `fresh` (or none yet), else
  // the last ones again; the battery; the held slots. A rig also renews its
  // record. Nothing while the readings are frozen.
  void publish(bool fresh, double wall);
  // One pass of the clock at `now`: steps every axis by `dt`, publishes when
  // due. False when the unit has been dropped and the clock must end.
  bool tick(double dt, double now, double wall);
  // Stepped drive: every 0.01 s tick up to `now`.
  void advance_to(double now, double wall_offset);

  // The address dropped for this unit, noting the drop; none while linked.
  std::optional<std::string> drop_check(double now);
  // RuntimeError "SIM: <mac> dropped off" once dropped.
  void alive();

  double battery_of(const std::string& unit_mac, double table) const;
  std::optional<std::int64_t> on_pose_locked() const;
  bool any_axis_moving_fast() const;
};

}  // namespace detail

class SimDevice final : public UnitDevice {
 public:
  // Timings of the calls, seconds.
  static constexpr double JOYSTICK_WAIT_S = 0.2;
  static constexpr double STOP_WAIT_S = 0.4;
  static constexpr double STOP_POLL_S = 0.02;
  static constexpr double STOP_LATENCY_S = 0.15;
  static constexpr double STORE_WAIT_S = 0.15;
  static constexpr double ESTIMATE_WAIT_S = 0.15;
  static constexpr double REFRESH_WAIT_S = 0.05;
  static constexpr double TICK_S = 0.01;
  static constexpr double PUBLISH_EVERY_S = 0.25;

  // Opens `mac` with the modules of `with_modules` that the world has and that
  // differ from it (a repeated one counts twice in the module names). KeyError
  // with the quoted address for a unit not in the world, before anything runs.
  SimDevice(std::shared_ptr<detail::SimContext> context, const std::string& mac,
            const std::vector<std::string>& with_modules, std::uint64_t clock_seed,
            std::uint64_t caller_seed);
  ~SimDevice() override;
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  // ---- identity, readings and the connection
  daderuvid::Info info() const override;
  daderuvid::DeviceStatus status() const override;
  bool is_connected() const override;
  // Waits 0.05 s, then publishes fresh readings (a rig too).
  void refresh() override;
  void read_position() noexcept override;
  // The clock publishes anyway: the interval is accepted and ignored.
  void poll_position(std::optional<double> every) override;
  bool has_session() const override { return false; }
  void start_polling() override {}
  void stop_polling() override {}
  void disconnect() override;

  // ---- moving by hand
  void joystick(const daderuvid::JoystickSpeeds& speeds) override;
  void stop(double settle) override;
  std::optional<bool> is_moving() const override;

  // ---- stored poses
  std::vector<std::int64_t> stored_slots() const override;
  bool store(std::int64_t slot) override;
  void clear(std::int64_t slot) override;
  void start_move_to(std::int64_t slot, std::optional<daderuvid::MoveStyle> style,
                     std::optional<std::int64_t> start) override;
  std::optional<daderuvid::RigPose> pose_in_slot(std::int64_t slot) override;
  std::optional<double> estimated_duration() override;

  // ---- settings and the camera port
  void buzzer(bool muted) override;
  void shutter_duration(double seconds) override;
  void fire_shutter() override;

  // ---- capabilities
  bool is_head() const override;
  bool has_shutter() const override { return true; }
  void numeric_move(std::string_view sdk, double value) override;
  // The same move as start_move_to from `start`.
  void send_keypose(std::int64_t slot, const daderuvid::MoveStyle& style, std::int64_t start) override;
  // The slot the unit sits on (on_pose).
  std::optional<std::int64_t> current_slot_raw() override;
  // The in-place store; nothing is answered.
  void store_direct(std::int64_t slot) override;
  std::optional<bool> store_in_place(std::int64_t slot) override;
  // Waits 0.05 s, then publishes fresh readings.
  void refresh_status() override;
  RigBatteries rig_batteries() const override;
  // The clock never stops publishing: nothing to restart.
  bool restart_stopped_readings(bool /*status_too*/) override { return false; }

  // ---- the simulator's own
  bool rig() const noexcept { return core_->rig; }
  const std::vector<std::string>& members() const noexcept { return core_->members; }
  // The stored slot the unit sits on: the current slot first, then the lowest;
  // within 0.015 cm on a slide and 0.1 degrees on an angle.
  std::optional<std::int64_t> on_pose() const;
  // The slot last stored or moved to; SLOT_NONE when none.
  std::int64_t aim_slot() const noexcept { return core_->aim_slot.load(); }
  bool muted() const;
  double shutter_s() const;

 private:
  void store_here(std::int64_t slot);
  void rig_move(std::int64_t slot, double sp, double acc, bool from_key);

  std::shared_ptr<detail::SimUnitCore> core_;
  std::thread clock_;
};

}  // namespace pivotta
