/*
 * Plays a motorised unit for tests, answering from a script or from a small simulation of its
 * axes. Device calls pass through enter(), which logs them and throws any failure set for that
 * method, before they touch state under mutex_. The simulation has no thread: calls that depend on
 * it read the clock and let advance_to() work through the events since the last time. Commands set
 * velocities or queue future ones, and status() returns the last frame emitted, not the present
 * position. A reading function or list set by the test takes precedence over the simulation.
 */
#include "tests/support/app/scripted_unit_device.h"

#include <algorithm>
#include <cmath>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/tilt_ref.h"

namespace pivotta::testing {

namespace {

constexpr double MIN_INTERVAL = 1e-3;  // keeps a zero reading interval from spinning

Json optional_json(const std::optional<double>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Zero speeds are left out, so a call that sets pan alone is logged with that one key, and a full
// stop as an empty object.
Json speeds_json(const daderuvid::JoystickSpeeds& speeds) {
  Json out = Json::object();
  const auto put = [&](const char* name, double value) {
    if (value != 0.0) out[name] = value;
  };
  put("pan", speeds.pan);
  put("tilt", speeds.tilt);
  put("slide", speeds.slide);
  put("jib_pan", speeds.jib_pan);
  put("jib_tilt", speeds.jib_tilt);
  put("linear", speeds.linear);
  put("angular", speeds.angular);
  return out;
}

// The other speeds reach the log but drive no simulated axis.
double speed_of(const daderuvid::JoystickSpeeds& speeds, const std::string& sdk) {
  if (sdk == "pan") return speeds.pan;
  if (sdk == "tilt") return speeds.tilt;
  if (sdk == "slide") return speeds.slide;
  return 0.0;
}

// An empty value clears the field, which is how a reading without a position is made.
void set_field(daderuvid::RigPose& pose, const std::string& field, std::optional<double> value) {
  if (field == "pan_deg") pose.pan_deg = value;
  if (field == "tilt_deg") pose.tilt_deg = value;
  if (field == "slide_cm") pose.slide_cm = value;
}

}  // namespace

ScriptedUnitDevice::ScriptedUnitDevice(ClockRef clock) : clock_(std::move(clock)) {
  if (!clock_) throw ValueError("a scripted unit device needs a clock");
  sim_t_ = clock_->now();
}

// ---------------------------------------------------------------- the test's side

void ScriptedUnitDevice::readings_from(std::vector<TimedStatus> list) {
  // The stable sort keeps entries with equal times in the order given; status() then picks the
  // last of them.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.t < b.t; });
  std::lock_guard lock(mutex_);
  list_ = std::move(list);
  reading_ = nullptr;
}

void ScriptedUnitDevice::readings_from(std::function<daderuvid::DeviceStatus(double now)> reading) {
  std::lock_guard lock(mutex_);
  reading_ = std::move(reading);
  list_.clear();
}

void ScriptedUnitDevice::simulate(const std::string& sdk, SimAxis knobs, SimReadings readings) {
  std::lock_guard lock(mutex_);
  const double now = clock_->now();
  // Axes already simulated run up to now under the old reading settings first, because knobs_ and
  // the generator serve the whole unit.
  advance_to(now);
  Axis axis;
  axis.knobs = knobs;
  const AxisSpec& spec = sdk_axis(sdk);
  axis.angular = spec.angular;
  axis.field = std::string(spec.field);
  axis.output = knobs.start;
  // With start 10 and backlash 2 the motor begins at 11: an upward move carries the output at
  // once, while a downward one must first run 2 units through the slack.
  axis.motor = knobs.start + knobs.backlash / 2.0;  // the slack taken up as by a move upwards
  axes_[sdk] = axis;
  knobs_ = readings;
  rng_.seed(readings.seed);
  next_reading_ = now + next_interval();
  // With no earlier request waiting, this one is due at once, so the advance below emits a first
  // frame and status() need not wait an interval for simulated values.
  asked_.push_back(now);
  advance_to(now);
}

// Time is brought up to now first, so the change cannot alter motion already past. Velocities and
// starts already set stay as they are: a new rps or latency counts from the next command. An axis
// that was never simulated makes at() throw.
void ScriptedUnitDevice::tune_axis(const std::string& sdk, const std::function<void(SimAxis&)>& change) {
  std::lock_guard lock(mutex_);
  advance_to(clock_->now());
  change(axes_.at(sdk).knobs);
}

void ScriptedUnitDevice::tune_readings(const std::function<void(SimReadings&)>& change) {
  std::lock_guard lock(mutex_);
  advance_to(clock_->now());
  change(knobs_);
}

double ScriptedUnitDevice::position(const std::string& sdk) {
  std::lock_guard lock(mutex_);
  advance_to(clock_->now());
  return axes_.at(sdk).output;
}

void ScriptedUnitDevice::fail(const std::string& method, std::exception_ptr error, int times) {
  std::lock_guard lock(mutex_);
  // A positive count is used up call by call, 0 turns the failure off, and a negative count keeps
  // it until it is replaced.
  failures_[method] = {std::move(error), times};
}

void ScriptedUnitDevice::enter(const std::string& method, Json args) const {
  // Logged before the failure is looked up, so a call that throws is still on record.
  log_.note(method, std::move(args));
  std::exception_ptr error;
  {
    std::lock_guard lock(mutex_);
    const auto it = failures_.find(method);
    if (it != failures_.end() && it->second.second != 0) {
      error = it->second.first;
      if (it->second.second > 0) --it->second.second;
    }
  }
  if (error) std::rethrow_exception(error);
}

// ---------------------------------------------------------------- the simulation

double ScriptedUnitDevice::next_interval() const {
  // The divisor is 2^32, which turns a 32-bit draw into a fraction below 1. With every_min 0.1 and
  // every_max 0.3, a fraction of 0.5 gives an interval of 0.2.
  const double unit = static_cast<double>(rng_()) / 4294967296.0;
  return std::max(MIN_INTERVAL, knobs_.every_min + (knobs_.every_max - knobs_.every_min) * unit);
}

void ScriptedUnitDevice::shift(Axis& axis, double distance) {
  axis.motor += distance;
  // The ends limit the motor, not the output: with ends 0 to 100 and backlash 2, an upward run
  // leaves the output at 99.
  if (axis.knobs.ends) axis.motor = std::clamp(axis.motor, axis.knobs.ends->first, axis.knobs.ends->second);
  // The output follows the motor only once the slack between them is taken up.
  const double half = axis.knobs.backlash / 2.0;
  if (axis.motor - axis.output > half) axis.output = axis.motor - half;
  if (axis.output - axis.motor > half) axis.output = axis.motor + half;
}

void ScriptedUnitDevice::move_axes(double dt) const {
  if (dt <= 0.0) return;
  for (auto& [sdk, axis] : axes_) {
    // A jammed axis keeps its velocity and merely stops travelling, so readings still say MOVING
    // while the position stays put.
    if (axis.knobs.jam_at && sim_t_ >= *axis.knobs.jam_at) continue;
    shift(axis, axis.velocity * dt);
  }
}

void ScriptedUnitDevice::emit(double t) const {
  // After stop_at, current_ keeps the last frame and status() goes on returning it with its old
  // time. A frame due exactly at stop_at still comes.
  if (knobs_.stop_at && t > *knobs_.stop_at) return;
  daderuvid::DeviceStatus reading = script_.status;
  // Simulated time runs on the scale of now(), while readings are stamped in wall time; the
  // present offset between the two converts it.
  reading.at = t + (clock_->wall() - clock_->now());
  bool moving = false;
  const bool stripped = knobs_.no_position_from && t >= *knobs_.no_position_from;
  for (const auto& [sdk, axis] : axes_) {
    // A start still waiting out its latency does not count as movement here, though is_moving()
    // counts it.
    moving = moving || axis.velocity != 0.0;
    std::optional<double> value;
    if (!stripped) value = axis.angular ? wrap180(axis.output) : axis.output;
    set_field(reading.pose, axis.field, value);
  }
  reading.activity = moving ? daderuvid::ActivityState::MOVING : daderuvid::ActivityState::IDLE;
  current_ = reading;
}

// Goes from event to event rather than straight to t. Velocities change only at events, so a step
// at constant velocity is exact however long the gap between calls. Each pass applies what is due,
// emits at most one frame and then moves on; events due at t itself are applied before the return.
// The caller holds mutex_.
void ScriptedUnitDevice::advance_to(double t) const {
  if (axes_.empty()) {
    sim_t_ = std::max(sim_t_, t);
    return;
  }
  for (;;) {
    // What falls due now.
    for (auto& [sdk, axis] : axes_) {
      while (!axis.pending.empty() && axis.pending.front().first <= sim_t_) {
        axis.velocity = axis.pending.front().second;
        axis.coast_until.reset();
        axis.pending.pop_front();
      }
      if (axis.coast_until && *axis.coast_until <= sim_t_) {
        axis.velocity = 0.0;
        axis.coast_until.reset();
      }
      // The start must have left the queue first, or it would set a velocity after the move's end
      // with nothing left to stop it.
      if (axis.numeric_until && *axis.numeric_until <= sim_t_ && axis.pending.empty()) {
        axis.velocity = 0.0;
        axis.numeric_until.reset();
      }
      // An axis with no fresh joystick call stops by itself: a last call at 2.0 with lapse_s 0.5
      // gives a stop dated 2.5. That stop zeroes commanded, so the lapse does not fire twice.
      if (const auto lapse = lapse_time(axis); lapse && *lapse <= sim_t_) command(axis, 0.0, *lapse);
    }
    bool frame = false;
    if (next_reading_ <= sim_t_) {
      frame = true;
      next_reading_ = sim_t_ + next_interval();
    }
    while (!asked_.empty() && asked_.front() <= sim_t_) {
      frame = true;
      asked_.pop_front();
    }
    if (frame) emit(sim_t_);
    if (sim_t_ >= t) return;

    // Move on to the next event or to t.
    double next = std::min(t, next_reading_);
    if (!asked_.empty()) next = std::min(next, asked_.front());
    for (const auto& [sdk, axis] : axes_) {
      if (!axis.pending.empty()) next = std::min(next, axis.pending.front().first);
      if (axis.coast_until) next = std::min(next, *axis.coast_until);
      if (axis.numeric_until) next = std::min(next, *axis.numeric_until);
      if (const auto lapse = lapse_time(axis)) next = std::min(next, *lapse);
      // A jam must begin a step of its own, because move_axes() compares it only with the time at
      // which the step starts.
      if (axis.knobs.jam_at && *axis.knobs.jam_at > sim_t_) next = std::min(next, *axis.knobs.jam_at);
    }
    // An event dated in the past must not turn time back; the step is then empty and the next pass
    // applies the event.
    next = std::max(next, sim_t_);
    move_axes(next - sim_t_);
    sim_t_ = next;
  }
}

std::optional<double> ScriptedUnitDevice::lapse_time(const Axis& axis) {
  if (!axis.knobs.lapse_s || axis.commanded == 0.0) return std::nullopt;
  return axis.called_at + *axis.knobs.lapse_s;
}

void ScriptedUnitDevice::ask_reading(double t) const {
  if (axes_.empty()) return;
  asked_.push_back(t + knobs_.answer_s);
  // answer_s may have been changed between requests, so a later one can be due first, and
  // advance_to() looks only at the front.
  std::sort(asked_.begin(), asked_.end());
}

void ScriptedUnitDevice::end_numeric(Axis& axis) {
  if (!axis.numeric_until) return;
  axis.numeric_until.reset();
  axis.pending.clear();
  axis.velocity = 0.0;
}

void ScriptedUnitDevice::command(Axis& axis, double speed, double t) const {
  if (speed != 0.0) end_numeric(axis);
  // Repeating a speed neither queues another start nor puts off the one waiting. A numeric move
  // runs with commanded at 0, so a speed of 0 returns here and leaves it running.
  if (speed == axis.commanded) return;
  axis.commanded = speed;
  if (speed == 0.0) {
    // A start still within its latency is dropped, so a short enough press never moves the axis.
    axis.pending.clear();
    if (axis.velocity == 0.0 || axis.coast_until) return;
    const double dir = axis.velocity > 0.0 ? 1.0 : -1.0;
    if (axis.knobs.run_on > 0.0) {
      // The overshoot is spread over the run-on: velocity 10, overshoot 1 and run_on 0.5 give 12
      // for half a second, which is 6 units, the 5 of plain coasting plus 1.
      axis.velocity += dir * axis.knobs.overshoot / axis.knobs.run_on;
      axis.coast_until = t + axis.knobs.run_on;
    } else {
      axis.velocity = 0.0;
      if (!(axis.knobs.jam_at && t >= *axis.knobs.jam_at)) shift(axis, dir * axis.knobs.overshoot);
    }
    return;
  }
  if (axis.knobs.no_start) return;
  // Any earlier motion goes on until the latency has passed. With latency 0.2 and rps 4, speed 0.5
  // commanded at 1.0 gives velocity 2 from 1.2.
  axis.pending.emplace_back(t + axis.knobs.latency, axis.knobs.rps * speed);
}

double ScriptedUnitDevice::rest_time(double t) const {
  double until = t;
  for (const auto& [sdk, axis] : axes_) {
    if (axis.coast_until) until = std::max(until, *axis.coast_until);
  }
  return until;
}

// ---------------------------------------------------------------- readings and the connection

daderuvid::Info ScriptedUnitDevice::info() const {
  enter("info", Json::array());
  std::lock_guard lock(mutex_);
  return script_.info;
}

daderuvid::DeviceStatus ScriptedUnitDevice::status() const {
  enter("status", Json::array());
  std::function<daderuvid::DeviceStatus(double)> reading;
  double now = 0.0;
  {
    std::lock_guard lock(mutex_);
    now = clock_->now();
    advance_to(now);
    if (!reading_) {
      if (!list_.empty()) {
        // Finds the last entry not later than now. With entries at 1 and 3, a call at 3 gets the
        // second, one at 2 the first, and one at 0.5 the scripted status.
        const auto after = std::upper_bound(list_.begin(), list_.end(), now,
                                            [](double t, const TimedStatus& entry) { return t < entry.t; });
        return after == list_.begin() ? script_.status : std::prev(after)->status;
      }
      if (!axes_.empty() && current_) {
        daderuvid::DeviceStatus reading = *current_;
        // Slots are filled in when asked rather than when the frame was made, so a store or clear
        // shows without a new frame.
        reading.stored_pose_slots = script_.slots;
        return reading;
      }
      return script_.status;
    }
    reading = reading_;
  }
  // Called with the lock released, so the test's function may itself use the device.
  return reading(now);
}

bool ScriptedUnitDevice::is_connected() const {
  enter("is_connected", Json::array());
  std::lock_guard lock(mutex_);
  return script_.connected;
}

void ScriptedUnitDevice::answer_soon() const {
  std::lock_guard lock(mutex_);
  const double now = clock_->now();
  advance_to(now);
  // This only dates the answer; the frame is made by a later advance that reaches now plus
  // answer_s.
  ask_reading(now);
}

void ScriptedUnitDevice::refresh() {
  enter("refresh", Json::array());
  answer_soon();
}

void ScriptedUnitDevice::read_position() noexcept {
  try {
    enter("read_position", Json::array());
    answer_soon();
  } catch (...) {
    // a failing request is a reading that does not come
  }
}

void ScriptedUnitDevice::poll_position(std::optional<double> every) {
  enter("poll_position", Json::array({optional_json(every)}));
}

bool ScriptedUnitDevice::has_session() const {
  enter("has_session", Json::array());
  std::lock_guard lock(mutex_);
  return script_.session;
}

void ScriptedUnitDevice::start_polling() {
  enter("start_polling", Json::array());
}

void ScriptedUnitDevice::stop_polling() {
  enter("stop_polling", Json::array());
}

void ScriptedUnitDevice::disconnect() {
  enter("disconnect", Json::array());
  std::lock_guard lock(mutex_);
  script_.connected = false;
}

// ---------------------------------------------------------------- moving by hand

void ScriptedUnitDevice::joystick(const daderuvid::JoystickSpeeds& speeds) {
  enter("joystick", Json::array({speeds_json(speeds)}));
  double call_s = 0.0;
  {
    std::lock_guard lock(mutex_);
    const double now = clock_->now();
    advance_to(now);
    for (auto& [sdk, axis] : axes_) {
      const double speed = speed_of(speeds, sdk);
      // Renewed even when the speed is unchanged, which is what keeps an axis with lapse_s from
      // stopping.
      if (speed != 0.0) axis.called_at = now;
      command(axis, speed, now);
    }
    call_s = knobs_.joystick_call_s;
  }
  // Slept outside the lock, so other threads can use the unit while this call blocks.
  if (call_s > 0.0) clock_->sleep(call_s);
}

void ScriptedUnitDevice::stop(double settle) {
  enter("stop", Json::array({settle}));
  double wait = 0.0;
  {
    std::lock_guard lock(mutex_);
    const double now = clock_->now();
    advance_to(now);
    for (auto& [sdk, axis] : axes_) {
      // Needed besides command(), which returns early for a numeric move because its commanded
      // speed is already 0.
      end_numeric(axis);
      command(axis, 0.0, now);
    }
    // Waits for the longest coast, but no longer than settle: 0.8 s of coasting with settle 0.5
    // waits 0.5, and the unit is then still moving. The inner max keeps the range valid when
    // settle is negative.
    wait = std::clamp(rest_time(now) - now, 0.0, std::max(settle, 0.0));
  }
  if (wait > 0.0) clock_->sleep(wait);
  std::lock_guard lock(mutex_);
  const double now = clock_->now();
  advance_to(now);
  if (!axes_.empty()) {
    // The stop reads the position where the unit came to rest.
    asked_.push_front(now);
    // The request went to the front because those still waiting are due after now, and asked_ must
    // stay in time order.
    advance_to(now);
  }
}

std::optional<bool> ScriptedUnitDevice::is_moving() const {
  enter("is_moving", Json::array());
  std::lock_guard lock(mutex_);
  advance_to(clock_->now());
  if (axes_.empty()) return script_.moving;
  for (const auto& [sdk, axis] : axes_) {
    if (axis.velocity != 0.0 || !axis.pending.empty()) return true;
  }
  return false;
}

// ---------------------------------------------------------------- stored poses

void ScriptedUnitDevice::hold(std::vector<std::int64_t> held) {
  std::sort(held.begin(), held.end());
  std::lock_guard lock(mutex_);
  script_.slots = std::move(held);
}

std::vector<std::int64_t> ScriptedUnitDevice::stored_slots() const {
  enter("stored_slots", Json::array());
  std::lock_guard lock(mutex_);
  return script_.slots;
}

bool ScriptedUnitDevice::store(std::int64_t slot) {
  enter("store", Json::array({slot}));
  std::lock_guard lock(mutex_);
  auto& slots = script_.slots;
  // Storing 2 again over slots 1, 2, 3, 4 first leaves just 1, then adds 2 back. If store_ok is
  // false the removal stands; a slot not yet held removes nothing.
  if (script_.store_clears_later && std::find(slots.begin(), slots.end(), slot) != slots.end()) {
    std::erase_if(slots, [&](std::int64_t s) { return s >= slot; });
  }
  if (!script_.store_ok) return false;
  if (std::find(slots.begin(), slots.end(), slot) == slots.end()) {
    slots.push_back(slot);
    std::sort(slots.begin(), slots.end());
  }
  return true;
}

void ScriptedUnitDevice::clear(std::int64_t slot) {
  enter("clear", Json::array({slot}));
  std::lock_guard lock(mutex_);
  auto& slots = script_.slots;
  slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
}

void ScriptedUnitDevice::start_move_to(std::int64_t slot, std::optional<daderuvid::MoveStyle> style,
                                       std::optional<std::int64_t> start) {
  // The move is only recorded: simulated axes stay where they are.
  Json style_json = style ? Json::array({style->speed, style->acceleration, style->loop}) : Json(nullptr);
  enter("start_move_to", Json::array({slot, style_json, start ? Json(*start) : Json(nullptr)}));
}

std::optional<daderuvid::RigPose> ScriptedUnitDevice::pose_in_slot(std::int64_t slot) {
  enter("pose_in_slot", Json::array({slot}));
  std::lock_guard lock(mutex_);
  const auto it = script_.slot_poses.find(slot);
  if (it == script_.slot_poses.end()) return std::nullopt;
  return it->second;
}

std::optional<double> ScriptedUnitDevice::estimated_duration() {
  enter("estimated_duration", Json::array());
  std::lock_guard lock(mutex_);
  // Queued estimates go first, one per call, and a queued none counts as an answer; after them the
  // fixed value is repeated.
  if (!script_.estimates.empty()) {
    const std::optional<double> answer = script_.estimates.front();
    script_.estimates.pop_front();
    return answer;
  }
  return script_.estimated_duration;
}

// ---------------------------------------------------------------- settings and the camera port

void ScriptedUnitDevice::buzzer(bool muted) {
  enter("buzzer", Json::array({muted}));
}

void ScriptedUnitDevice::shutter_duration(double seconds) {
  enter("shutter_duration", Json::array({seconds}));
}

void ScriptedUnitDevice::fire_shutter() {
  enter("fire_shutter", Json::array());
}

// ---------------------------------------------------------------- capabilities

bool ScriptedUnitDevice::is_head() const {
  enter("is_head", Json::array());
  std::lock_guard lock(mutex_);
  return script_.head;
}

bool ScriptedUnitDevice::has_shutter() const {
  enter("has_shutter", Json::array());
  std::lock_guard lock(mutex_);
  return script_.shutter;
}

void ScriptedUnitDevice::numeric_move(std::string_view sdk, double value) {
  enter("numeric_move", Json::array({std::string(sdk), value}));
  std::lock_guard lock(mutex_);
  // Comes before the axis is looked up, so it also applies to an axis that is not simulated.
  if (script_.numeric_leaves_slot && script_.current_slot_raw) script_.current_slot_raw = SLOT_NONE;
  const double now = clock_->now();
  advance_to(now);
  const auto it = axes_.find(std::string(sdk));
  if (it == axes_.end()) return;
  Axis& axis = it->second;
  // Whatever the axis was doing ends here without run-on or overshoot, even if the new move turns
  // out to have no distance.
  end_numeric(axis);
  axis.pending.clear();
  axis.commanded = 0.0;
  axis.coast_until.reset();
  axis.velocity = 0.0;
  const double reading = axis.angular ? wrap180(axis.output) : axis.output;
  // An angular axis takes the short way round, so 170 to -170 is 20 rather than -340. The distance
  // is measured at the output but travelled by the motor, so after a reversal the slack leaves the
  // output short.
  double distance = axis.angular ? wrap180(value - reading) : value - reading;
  const std::size_t k = axis.numeric_moves++;
  if (k < axis.knobs.numeric_misses.size()) {
    // A miss lengthens the move in its own direction: 0.5 turns -20 into -20.5, and a negative
    // miss falls short. Moves beyond the list are exact.
    distance += (distance >= 0.0 ? 1.0 : -1.0) * axis.knobs.numeric_misses[k];
  }
  const double rate = axis.knobs.numeric_rps;
  if (rate <= 0.0 || distance == 0.0) return;
  const double start = now + axis.knobs.latency;
  axis.pending.emplace_back(start, distance > 0.0 ? rate : -rate);
  // A distance of 20 at rate 5, sent at 10.0 with latency 0.2, starts at 10.2 and ends at 14.2.
  axis.numeric_until = start + std::fabs(distance) / rate;
}

void ScriptedUnitDevice::send_keypose(std::int64_t slot, const daderuvid::MoveStyle& style, std::int64_t start) {
  enter("send_keypose", Json::array({slot, Json::array({style.speed, style.acceleration, style.loop}), start}));
}

std::optional<std::int64_t> ScriptedUnitDevice::current_slot_raw() {
  enter("current_slot_raw", Json::array());
  std::lock_guard lock(mutex_);
  return script_.current_slot_raw;
}

void ScriptedUnitDevice::store_direct(std::int64_t slot) {
  enter("store_direct", Json::array({slot}));
  std::lock_guard lock(mutex_);
  // No slot is added here; the list either loses this one or stays as it was.
  if (script_.direct_drops_slot) std::erase(script_.slots, slot);
}

std::optional<bool> ScriptedUnitDevice::store_in_place(std::int64_t slot) {
  enter("store_in_place", Json::array({slot}));
  std::lock_guard lock(mutex_);
  // The scripted answer is returned as it is, and the stored slots do not change.
  return script_.store_in_place;
}

void ScriptedUnitDevice::refresh_status() {
  enter("refresh_status", Json::array());
  answer_soon();
}

RigBatteries ScriptedUnitDevice::rig_batteries() const {
  enter("rig_batteries", Json::array());
  std::lock_guard lock(mutex_);
  return script_.batteries;
}

bool ScriptedUnitDevice::restart_stopped_readings(bool status_too) {
  enter("restart_stopped_readings", Json::array({status_too}));
  std::lock_guard lock(mutex_);
  return script_.restart_readings;
}

}  // namespace pivotta::testing
