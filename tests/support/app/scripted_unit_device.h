#pragma once
// A UnitDevice for tests, the one every test of links, jobs and runs drives.
// Every call is recorded (method name and arguments as JSON) and a test can make
// the next calls of a method throw. Its readings come from one of three sources:
//
// - a list of readings, each standing from its clock time on (status() answers
//   the newest one whose time has come);
// - a function of the clock's time;
// - simulated axes ("pan", "tilt", "slide"), moved on the clock: a joystick
//   speed takes effect after a command latency at rps x speed, a stop lets the
//   axis run on for a while (plus a steady overshoot), a reversal loses the
//   backlash, hard ends and a jam stop it, and a knob keeps it from starting;
//   a numeric move takes it to the value sent, at its own speed, with the
//   misses the test gives.
//   Readings arrive every 0.4 to 0.7 s (seeded) and shortly after a position
//   request or a stop, with `at` in the clock's wall time and angles wrapped to
//   ±180; knobs stop the readings or strip their positions from a time on, and
//   every joystick call takes a set time on the clock.
//
// Without any source, status() answers the script's reading. The simulation is
// worked out lazily up to the clock's time at every call, so it needs no clock
// hook of its own (the test keeps the hook). Thread-safe; the device sleeps on
// its clock outside its lock (a joystick call, a stop waiting for rest).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/unit_device.h"
#include "tests/support/app/call_log.h"

namespace pivotta::testing {

// One simulated axis. Positions are in the axis unit, unwrapped; the reading of
// an angular axis (SDK_AXIS) is wrapped to ±180.
struct SimAxis {
  double start = 0.0;     // where the axis stands when it is made
  double rps = 17.0;      // units per second at joystick speed 1.0
  double latency = 0.5;   // seconds from a joystick command to movement
  double run_on = 0.8;    // seconds the axis keeps moving after a stop
  double overshoot = 0.0;  // distance added to every stop's carry-on, the way of travel (negative: falls back)
  double backlash = 0.0;  // motion lost on a reversal; the axis starts as if it last moved up
  std::optional<std::pair<double, double>> ends = std::nullopt;  // hard ends (low, high)
  bool no_start = false;  // joystick commands never move it
  std::optional<double> lapse_s = std::nullopt;  // a held speed stops this long after the last joystick call
  std::optional<double> jam_at = std::nullopt;  // clock time from which it cannot move
  // A numeric move (numeric_move) starts after `latency` and runs at this many
  // units per second to the value, read in the frame of the readings (an angle
  // the short way round); 0: numeric moves never move it. A stop or a joystick
  // speed ends it.
  double numeric_rps = 20.0;
  // Added to the landing of the numeric moves in turn, the way of travel
  // (negative: short); the moves after the list land where they were sent.
  std::vector<double> numeric_misses = {};
};

struct SimReadings {
  double every_min = 0.4;  // a reading comes every every_min .. every_max seconds
  double every_max = 0.7;
  std::uint32_t seed = 1;
  double answer_s = 0.08;  // a position request or a stop is answered this long after
  std::optional<double> stop_at = std::nullopt;          // no reading comes after this clock time
  std::optional<double> no_position_from = std::nullopt;  // readings from this clock time on carry no position
  double joystick_call_s = 0.03;          // clock time every joystick call takes
};

// A reading that stands from clock time `t` on.
struct TimedStatus {
  double t = 0.0;
  daderuvid::DeviceStatus status = {};
};

// What the calls without a simulation of their own answer.
struct DeviceScript {
  daderuvid::DeviceStatus status;  // without a reading source; the base of simulated readings
  daderuvid::Info info;
  bool connected = true;
  bool session = false;
  std::optional<bool> moving = std::nullopt;  // is_moving() without simulated axes
  std::vector<std::int64_t> slots;
  bool store_ok = true;  // store() succeeds and adds the slot
  // store() over a held slot first deletes it and every later slot, as the
  // library's store does on a head or a slider (also when the store then fails).
  bool store_clears_later = false;
  // store_direct() makes the unit stop listing the slot.
  bool direct_drops_slot = false;
  std::map<std::int64_t, daderuvid::RigPose> slot_poses;  // pose_in_slot's answers
  std::optional<double> estimated_duration = std::nullopt;
  // The answers of the next estimate asks, in turn; estimated_duration once used up.
  std::deque<std::optional<double>> estimates;
  bool head = true;
  bool shutter = false;
  std::optional<std::int64_t> current_slot_raw = std::nullopt;
  // A numeric move takes the head off its stored spot: current_slot_raw
  // becomes SLOT_NONE.
  bool numeric_leaves_slot = true;
  std::optional<bool> store_in_place = std::nullopt;
  RigBatteries batteries;
  bool restart_readings = false;
};

class ScriptedUnitDevice final : public UnitDevice {
 public:
  explicit ScriptedUnitDevice(ClockRef clock);

  // ---- the test's side
  template <class F>
  void script(F&& change) {
    std::lock_guard lock(mutex_);
    change(script_);
  }
  // Sets the slots the unit holds, for a test that sees Qt's keyword macros
  // (which take the name DeviceScript::slots).
  void hold(std::vector<std::int64_t> held);
  // Readings from a list (sorted by time here) or from a function of time.
  void readings_from(std::vector<TimedStatus> list);
  void readings_from(std::function<daderuvid::DeviceStatus(double now)> reading);
  // Simulates an axis from now on, with a first reading at once.
  void simulate(const std::string& sdk, SimAxis axis, SimReadings readings = {});
  // Changes a simulated axis's knobs (not its position) from now on.
  void tune_axis(const std::string& sdk, const std::function<void(SimAxis&)>& change);
  void tune_readings(const std::function<void(SimReadings&)>& change);
  // Where a simulated axis really is (unwrapped) at the clock's time.
  double position(const std::string& sdk);
  // The next `times` calls of `method` throw `error` (after being recorded);
  // a negative count: every call.
  void fail(const std::string& method, std::exception_ptr error, int times = 1);

  std::vector<RecordedCall> calls() const { return log_.calls(); }
  std::vector<RecordedCall> calls(const std::string& method) const { return log_.calls(method); }
  std::size_t count(const std::string& method) const { return log_.count(method); }
  std::vector<std::string> names() const { return log_.names(); }

  // ---- UnitDevice
  daderuvid::Info info() const override;
  daderuvid::DeviceStatus status() const override;
  bool is_connected() const override;
  void refresh() override;
  void read_position() noexcept override;
  void poll_position(std::optional<double> every) override;
  bool has_session() const override;
  void start_polling() override;
  void stop_polling() override;
  void disconnect() override;
  void joystick(const daderuvid::JoystickSpeeds& speeds) override;
  void stop(double settle) override;
  std::optional<bool> is_moving() const override;
  std::vector<std::int64_t> stored_slots() const override;
  bool store(std::int64_t slot) override;
  void clear(std::int64_t slot) override;
  void start_move_to(std::int64_t slot, std::optional<daderuvid::MoveStyle> style,
                     std::optional<std::int64_t> start) override;
  std::optional<daderuvid::RigPose> pose_in_slot(std::int64_t slot) override;
  std::optional<double> estimated_duration() override;
  void buzzer(bool muted) override;
  void shutter_duration(double seconds) override;
  void fire_shutter() override;
  bool is_head() const override;
  bool has_shutter() const override;
  void numeric_move(std::string_view sdk, double value) override;
  void send_keypose(std::int64_t slot, const daderuvid::MoveStyle& style, std::int64_t start) override;
  std::optional<std::int64_t> current_slot_raw() override;
  void store_direct(std::int64_t slot) override;
  std::optional<bool> store_in_place(std::int64_t slot) override;
  void refresh_status() override;
  RigBatteries rig_batteries() const override;
  bool restart_stopped_readings(bool status_too) override;

 private:
  struct Axis {
    SimAxis knobs;
    bool angular = false;
    std::string field;
    double motor = 0.0;
    double output = 0.0;
    double velocity = 0.0;   // units per second now
    double commanded = 0.0;  // the joystick speed in force
    double called_at = 0.0;  // the last joystick call that held it
    std::deque<std::pair<double, double>> pending;  // (clock time, velocity) commands not yet in effect
    std::optional<double> coast_until = std::nullopt;              // the run-on after a stop ends then
    std::optional<double> numeric_until = std::nullopt;            // a numeric move arrives then
    std::size_t numeric_moves = 0;                                 // numeric moves sent so far
  };

  // Records the call and throws when a failure is due.
  void enter(const std::string& method, Json args) const;
  // Works the simulation out up to `t`. Lock held.
  void advance_to(double t) const;
  void move_axes(double dt) const;
  static void shift(Axis& axis, double distance);
  // Ends a numeric move under way: the axis stands at once.
  static void end_numeric(Axis& axis);
  void emit(double t) const;
  double next_interval() const;
  void ask_reading(double t) const;
  // A reading shortly after now (a request for one). Takes the lock.
  void answer_soon() const;
  void command(Axis& axis, double speed, double t) const;
  // When a held speed lapses; none without a lapse or a speed.
  static std::optional<double> lapse_time(const Axis& axis);
  // The clock time until which a stop sent now keeps some axis moving. Lock held.
  double rest_time(double t) const;

  const ClockRef clock_;
  mutable CallLog log_;
  mutable std::mutex mutex_;  // guards what follows
  DeviceScript script_;
  std::vector<TimedStatus> list_;
  std::function<daderuvid::DeviceStatus(double)> reading_;
  mutable std::map<std::string, Axis> axes_;
  SimReadings knobs_;
  mutable std::mt19937 rng_;
  mutable double sim_t_ = 0.0;
  mutable double next_reading_ = 0.0;
  mutable std::deque<double> asked_;  // clock times of answers due
  mutable std::optional<daderuvid::DeviceStatus> current_ = std::nullopt;
  mutable std::map<std::string, std::pair<std::exception_ptr, int>> failures_;
};

}  // namespace pivotta::testing
