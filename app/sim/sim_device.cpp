// SimDevice: construction, the clock, readings, the connection and settings.
// The drive is in sim_drive.cpp, the stored poses and their moves in
// sim_poses.cpp.

#include "app/sim/sim_device.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/core/clock_member.h"
#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace detail {

// The remainder must be floored for negative input: -190 becomes -10, then 350, then 170. The
// upper edge wraps, so 180 gives -180.
double turn180(double angle) {
  return daderuvid::pyfmt::mod(angle + 180.0, 360.0) - 180.0;
}

// Any name other than the two angle fields lands in slide_cm, without an error.
void set_field(daderuvid::RigPose& pose, std::string_view field, double value) {
  if (field == "pan_deg") {
    pose.pan_deg = value;
  } else if (field == "tilt_deg") {
    pose.tilt_deg = value;
  } else {
    pose.slide_cm = value;
  }
}

namespace {

// A battery level in the head's fifteenths of a full battery, as percent:
// 32.0 gives 26, 81.0 gives 80, 6.0 gives 0.
std::int64_t battery_steps(double percent) {
  // Cuts to whole fifteenths first, then rounds the percentage down: 32.0 is 4.8 fifteenths, cut
  // to 4, and 400 / 15 = 26.7 gives 26.
  const auto q = static_cast<std::int64_t>(std::trunc(percent / 100.0 * 15.0));
  return static_cast<std::int64_t>(std::floor(static_cast<double>(q * 100) / 15.0));
}

SimAxisSlot slot_of(const SimUnitEntry& unit, const std::string& kind) {
  const std::string field = kind == "slide" ? "slide_cm" : kind == "tilt" ? "tilt_deg" : "pan_deg";
  return {kind, field, unit.axis, unit.mac, 1.0};
}

}  // namespace

// Builds the axis map from the unit's own axis plus one slot per kept module, at most one slot for
// each kind. The lists filled here are read later without the mutex, so they must not change after
// construction.
SimUnitCore::SimUnitCore(std::shared_ptr<SimContext> context, const SimUnitEntry& own,
                         const std::vector<std::string>& with_modules, std::uint64_t clock_seed,
                         std::uint64_t caller_seed)
    : ctx(std::move(context)),
      mac(own.mac),
      name(own.name),
      kind(own.kind),
      own_battery(own.battery),
      caller_rng(caller_seed),
      aim_slot(SLOT_NONE),
      clock_rng(clock_seed) {
  axes.push_back(slot_of(own, own.kind == "slider" ? "slide" : "pan"));
  members.push_back(own.mac);
  for (const std::string& module_mac : with_modules) {
    const SimUnitEntry* module = ctx->world.find(module_mac);
    // Unknown addresses and the unit's own are skipped silently, so `rig` turns true only when a
    // module is really kept.
    if (!module || module_mac == own.mac) continue;
    rig = true;
    module_names.push_back(module->name);
    if (std::find(members.begin(), members.end(), module_mac) == members.end()) members.push_back(module_mac);
    const std::string key = module->kind == "slider" ? "slide" : module->role == "tilt" ? "tilt" : "pan";
    SimAxisSlot slot = slot_of(*module, key);
    const auto same =
        std::find_if(axes.begin(), axes.end(), [&](const SimAxisSlot& a) { return a.kind == key; });
    // A module of a kind already present replaces that axis, even the unit's own first one.
    if (same != axes.end()) {
      *same = std::move(slot);  // keeps its place, takes the later axis
    } else {
      axes.push_back(std::move(slot));
    }
  }
  for (SimAxisSlot& a : axes) {
    // Signs wait until the loop is over, because a replacing slot arrives with sign 1.0.
    if (a.kind == "tilt" && rig) a.sign = -1.0;
    if (a.kind == "tilt") has_tilt = true;
  }
  // One clock reading serves as connection time, tick origin and last tick, so the first stepped
  // tick covers exactly one TICK_S.
  connected_at = ctx->clock->now();
  origin = connected_at;
  last_tick = connected_at;
}

double SimUnitCore::battery_of(const std::string& unit_mac, double table) const {
  return ctx->faults->battery_of(unit_mac).value_or(table);
}

// Latches the first drop: once an address is noted, later calls return it without asking the
// faults again. The mutex is released during that question, so two threads may both find a drop;
// the second check under the lock keeps the address noted first. Noting a drop also ends the clock
// loop.
std::optional<std::string> SimUnitCore::drop_check(double now) {
  {
    std::lock_guard lock(mutex);
    if (dropped_mac) return dropped_mac;
  }
  auto dropped = ctx->faults->dropped(members, connected_at, now);
  if (!dropped) return std::nullopt;
  std::lock_guard lock(mutex);
  if (!dropped_mac) dropped_mac = dropped;
  connected.store(false);
  ended.set();
  return dropped_mac;
}

void SimUnitCore::alive() {
  if (const auto dropped = drop_check(ctx->clock->now()))
    throw RuntimeError("SIM: " + *dropped + " dropped off");
}

// Called by the clock and by callers (refresh, stop). Batteries are read before the mutex is
// taken; pose, slots and the swap of the status happen under it.
void SimUnitCore::publish(bool fresh, double wall) {
  // Readers keep the previous status with its old `at` while frozen.
  if (ctx->faults->frozen(members)) return;
  auto next = std::make_shared<daderuvid::DeviceStatus>();
  next->at = wall;
  next->battery_percent = battery_of(mac, own_battery);
  std::shared_ptr<const RigBatteries> batteries;
  if (rig) {
    const SimUnitEntry* slider = ctx->world.find(SimWorld::SLIDER);
    const SimUnitEntry* tilt = ctx->world.find(SimWorld::TILT_HEAD);
    const double slide_level = battery_of(slider->mac, slider->battery);
    const double tilt_level = has_tilt ? battery_of(tilt->mac, tilt->battery) : 0.0;
    batteries = std::make_shared<const RigBatteries>(
        RigBatteries{.slide = static_cast<double>(battery_steps(slide_level)),
                     .tilt = static_cast<double>(battery_steps(tilt_level))});
  }
  std::lock_guard lock(mutex);
  // A drop may have been noted since the batteries were read; a dropped unit keeps its last
  // status.
  if (dropped_mac) return;
  // Without `fresh` the old pose goes out again, though under a new `at` and with current battery
  // and slots.
  if (fresh || !shown) {
    daderuvid::RigPose pose;
    for (const SimAxisSlot& a : axes) {
      double p = a.axis->pos() * a.sign;
      // Only a lone unit wraps its pan: an axis at 190 reads -170 there, but 190 on a rig.
      if (a.field == "pan_deg" && !rig) p = turn180(p);
      set_field(pose, a.field, r3(p));
    }
    shown = pose;
  }
  next->pose = *shown;
  next->stored_pose_slots.reserve(slot_table.size());
  for (const auto& [slot, pose] : slot_table) next->stored_pose_slots.push_back(slot);
  // Swapped while the mutex is held, so a caller's refresh and the clock's tick cannot leave a
  // status whose pose is older than `shown`.
  status.store(std::move(next));
  if (batteries) rig_record.store(std::move(batteries));
}

// The axes step before publishing, so a published pose already includes this tick's motion.
bool SimUnitCore::tick(double dt, double now, double wall) {
  if (drop_check(now)) return false;
  for (const SimAxisSlot& a : axes) a.axis->step(dt, now);
  if (!last_publication || now - *last_publication >= SimDevice::PUBLISH_EVERY_S) {
    last_publication = now;
    bool fresh = true;
    if (rig) {
      // Renewal waits for the first publication at or after next_pose: with next_pose at 1.1 and
      // publications at 1.0 and 1.25, the pose changes at 1.25.
      fresh = now >= next_pose;
      if (fresh) next_pose = now + clock_rng.uniform(RIG_POSE_MIN_S, RIG_POSE_MAX_S);
    }
    publish(fresh, wall);
  }
  return true;
}

// Catches up one tick at a time, however far the clock has jumped, so the axes see the same small
// steps either way.
void SimUnitCore::advance_to(double now, double wall_offset) {
  while (connected.load()) {
    // Computed from the origin and the tick count rather than by repeated addition, so rounding
    // errors do not pile up: origin 100 with 4 ticks done gives 100.05.
    const double t = origin + static_cast<double>(ticks + 1) * SimDevice::TICK_S;
    if (t > now + TICK_SLACK) return;
    if (!tick(t - last_tick, t, t + wall_offset)) return;
    last_tick = t;
    ++ticks;
  }
}

}  // namespace detail

// ---------------------------------------------------------------- construction

namespace {

// Runs while the core's arguments are being built, so an unknown address throws before the core or
// a clock thread exists.
const SimUnitEntry& entry_of(const detail::SimContext& context, const std::string& mac) {
  const SimUnitEntry* entry = context.world.find(mac);
  if (!entry) throw KeyError(daderuvid::pyfmt::repr(mac));
  return *entry;
}

}  // namespace

SimDevice::SimDevice(std::shared_ptr<detail::SimContext> context, const std::string& mac,
                     const std::vector<std::string>& with_modules, std::uint64_t clock_seed,
                     std::uint64_t caller_seed)
    : core_(std::make_shared<detail::SimUnitCore>(context, entry_of(*context, mac), with_modules, clock_seed,
                                                  caller_seed)) {
  // Published before the clock starts, so status() has a reading at once unless the faults freeze
  // it.
  core_->publish(true, core_->ctx->clock->wall());
  if (core_->ctx->drive == SimDrive::Stepped) {
    // The stepped drive starts no thread; clock_ stays empty, which is why the destructor tests
    // joinable().
    core_->ctx->enlist(core_);
    return;
  }
  // The captures are evaluated on the constructing thread, so enlist_thread has returned before
  // the new thread runs adopt_thread.
  clock_ = std::thread([core = core_, member = enlist_thread("sim unit clock")] {
    adopt_thread(member);
    guarded("simulated unit clock", [&] {
      const Clock& clock = *core->ctx->clock;
      double last = clock.now();
      while (core->connected.load()) {
        if (clock.wait(core->ended, TICK_S)) break;
        const double now = clock.now();
        // Passes the time really elapsed, so a late wake-up moves the axes further instead of
        // slowing them down.
        if (!core->tick(now - last, now, clock.wall())) break;
        last = now;
      }
    });
  });
}

SimDevice::~SimDevice() {
  // Both must be set before the join, or the clock loop would keep running and the join would not
  // return.
  core_->connected.store(false);
  core_->ended.set();
  if (clock_.joinable()) clock_.join();
}

// ---------------------------------------------------------------- identity and readings

daderuvid::Info SimDevice::info() const {
  daderuvid::Info info;
  info.name = core_->name;
  info.mac = core_->mac;
  info.firmware = "sim";
  if (core_->rig) {
    info.layout =
        core_->has_tilt ? daderuvid::DdvSetup::PAN_TILT_AND_SLIDE : daderuvid::DdvSetup::PAN_AND_SLIDE;
  }
  info.modules = core_->module_names;
  for (const detail::SimAxisSlot& a : core_->axes) {
    info.axes.push_back(a.kind == "slide"  ? daderuvid::RigAxis::SLIDE
                        : a.kind == "tilt" ? daderuvid::RigAxis::TILT
                                           : daderuvid::RigAxis::PAN);
  }
  return info;
}

// Gives a copy of the latest status, or a default one while nothing has been published.
daderuvid::DeviceStatus SimDevice::status() const {
  const auto latest = core_->status.load();
  return latest ? *latest : daderuvid::DeviceStatus{};
}

RigBatteries SimDevice::rig_batteries() const {
  const auto latest = core_->rig_record.load();
  return latest ? *latest : RigBatteries{};
}

// Not a plain read: asking may itself note a drop and end the clock. After disconnect() the faults
// are not asked.
bool SimDevice::is_connected() const {
  return core_->connected.load() && !core_->drop_check(core_->ctx->clock->now());
}

void SimDevice::refresh() {
  core_->alive();
  core_->ctx->clock->sleep(REFRESH_WAIT_S);
  // Checked again because the unit may drop during the wait.
  core_->alive();
  core_->publish(true, core_->ctx->clock->wall());
}

void SimDevice::refresh_status() {
  refresh();
}

void SimDevice::read_position() noexcept {
  try {
    refresh();
  } catch (...) {
    // a reading that cannot be had is simply not renewed
  }
}

void SimDevice::poll_position(std::optional<double> /*every*/) {
  core_->alive();
}

void SimDevice::disconnect() {
  core_->connected.store(false);
  core_->ended.set();
}

bool SimDevice::is_head() const {
  return core_->kind == "head";
}

// ---------------------------------------------------------------- settings and the camera port

void SimDevice::buzzer(bool muted) {
  core_->alive();
  std::lock_guard lock(core_->mutex);
  core_->muted = muted;
}

void SimDevice::shutter_duration(double seconds) {
  core_->alive();
  if (!std::isfinite(seconds))
    throw ValueError("SIM: a shutter signal length must be a finite number of seconds");
  std::lock_guard lock(core_->mutex);
  core_->shutter_s = seconds;
}

// A failing shutter throws before the camera is reached, so that shot is not counted. A unit that
// does not hold the camera's port succeeds without a photo, and a rig fires the camera if any of
// its members holds the port.
void SimDevice::fire_shutter() {
  core_->alive();
  if (core_->ctx->faults->shutter_fails(core_->members)) {
    throw RuntimeError("SIM: " + core_->mac + " did not send the shutter signal");
  }
  const auto& members = core_->members;
  if (std::find(members.begin(), members.end(), SimCamera::PORT) == members.end()) return;
  try {
    core_->ctx->camera.fire();
  } catch (const std::exception& e) {
    // The cable's signal went out; only the camera failed to keep the photo.
    const std::string text = describe_error(e);
    daderuvid::DaderuvidLog::warning([text] { return "the simulated camera kept no photo: " + text; });
  }
}

bool SimDevice::muted() const {
  std::lock_guard lock(core_->mutex);
  return core_->muted;
}

double SimDevice::shutter_s() const {
  std::lock_guard lock(core_->mutex);
  return core_->shutter_s;
}

}  // namespace pivotta
