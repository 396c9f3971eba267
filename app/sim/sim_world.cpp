/*
 * Builds the fixed table of units and opens devices on them. The backend owns one shared context
 * with the clock, world, faults and camera, and passes it to the devices it connects. A connection
 * waits, looks the address up, asks for a pending refusal and only then draws its seeds, so a
 * failed attempt does not shift the random numbers of later ones. In stepped drive, step_to()
 * advances the enlisted unit cores on the calling thread.
 */
#include "app/sim/sim_world.h"

#include <algorithm>
#include <utility>

#include "app/core/errors.h"
#include "app/sim/sim_device.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

std::uint64_t fresh_seed() {
  std::random_device device;
  // One draw gives an unsigned int, so two are joined, the first as the upper half.
  return (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
}

}  // namespace

// ---------------------------------------------------------------- SimWorld

SimWorld::SimWorld() {
  units_.push_back(
      {std::string(PAN_HEAD), "ZudaREZ V2", "pan", "head", 55.0,
       std::make_shared<SimAxis>(SimAxisSpec{.pos = -12.0, .rate_per_speed = 18.0, .overshoot = 1.0})});
  units_.push_back({std::string(TILT_HEAD), "ZudaREZ V2", "tilt", "head", 81.0,
                    std::make_shared<SimAxis>(SimAxisSpec{.pos = 0.0, .rate_per_speed = 18.0})});
  units_.push_back({std::string(SLIDER), "ZuvovaZUV V3", "-", "slider", 32.0,
                    std::make_shared<SimAxis>(SimAxisSpec{
                        .pos = 12.0, .rate_per_speed = 2.2, .lo = 0.12, .hi = 19.88, .wake = 0.9})});
}

const SimUnitEntry* SimWorld::find(std::string_view mac) const noexcept {
  const auto it =
      std::find_if(units_.begin(), units_.end(), [&](const SimUnitEntry& u) { return u.mac == mac; });
  // The pointer leads into units_, which is filled only in the constructor, so it stays good as
  // long as the world does.
  return it == units_.end() ? nullptr : &*it;
}

ScanRows SimWorld::scan() const {
  ScanRows rows;
  std::int64_t i = 0;
  for (const SimUnitEntry& unit : units_) {
    // The last five characters, such as "00:A1" for the pan head.
    const std::string id = unit.mac.substr(unit.mac.size() - 5);
    rows.push_back({.name = unit.name,
                    .mac = unit.mac,
                    .id = id,
                    .signal = -48 - 6 * i,
                    .firmware = "sim",
                    .role = unit.role,
                    .group = i,
                    .is_master = true,
                    .master_id = id,
                    .joined_with = {}});
    // The position sets signal and group: the rows get -48, -54 and -60 with groups 0, 1 and 2.
    ++i;
  }
  return rows;
}

// ---------------------------------------------------------------- SimContext

namespace detail {

// Members are initialised in the order the class declares them. `clock` must stay ahead of
// `faults` and `camera`, which read the member because the parameter has been moved from.
SimContext::SimContext(ClockRef clock_ref, SimDrive drive_kind, std::shared_ptr<SimFaults> fault_set,
                       std::optional<std::filesystem::path> card)
    : clock(std::move(clock_ref)),
      drive(drive_kind),
      faults(fault_set ? std::move(fault_set) : std::make_shared<SimFaults>(clock)),
      camera(clock, std::move(card)) {}

void SimContext::enlist(const std::shared_ptr<SimUnitCore>& unit) {
  std::lock_guard lock(units_mutex_);
  // Held weakly: units keep the context alive, so a strong pointer here would form a cycle and
  // neither would be freed.
  units_.push_back(unit);
}

void SimContext::step_to(double now) {
  if (drive != SimDrive::Stepped) return;
  std::lock_guard step(step_mutex_);
  std::vector<std::shared_ptr<SimUnitCore>> live;
  {
    std::lock_guard lock(units_mutex_);
    std::erase_if(units_, [](const std::weak_ptr<SimUnitCore>& u) { return u.expired(); });
    for (const auto& weak : units_) {
      // A unit can vanish after the clean-up above, so lock() is still tested. The strong pointers
      // keep units alive through the pass, and units_mutex_ is free again while they advance, so
      // enlist() need not wait for it.
      if (auto unit = weak.lock()) live.push_back(std::move(unit));
    }
  }
  // Taken once per pass, so the units share the same offset from clock time to wall time.
  const double wall_offset = clock->wall() - clock->now();
  for (const auto& unit : live) unit->advance_to(now, wall_offset);
}

}  // namespace detail

// ---------------------------------------------------------------- SimBackend

SimBackend::SimBackend(SimOptions options)
    : context_(std::make_shared<detail::SimContext>(options.clock ? options.clock : real_clock(),
                                                    options.drive, std::move(options.faults),
                                                    std::move(options.card))),
      seeds_(options.seed ? *options.seed : fresh_seed()) {}

ScanRows SimBackend::scan(double /*seconds*/) {
  context_->clock->sleep(SCAN_S);
  return context_->world.scan();
}

std::shared_ptr<UnitDevice> SimBackend::connect(const ConnectRequest& request) {
  context_->clock->sleep(CONNECT_S);
  // Comes after the wait, so an unknown address also takes the full connection time.
  if (!context_->world.find(request.mac)) throw KeyError(daderuvid::pyfmt::repr(request.mac));
  const std::vector<std::string> modules = request.with_modules.value_or(std::vector<std::string>{});
  // The unit comes first, then the known modules; take_refusal() searches in this order.
  std::vector<std::string> involved{request.mac};
  for (const std::string& m : modules) {
    if (m != request.mac && context_->world.find(m)) involved.push_back(m);
  }
  if (const auto refusal = context_->faults->take_refusal(involved)) throw RuntimeError(*refusal);
  std::uint64_t clock_seed = 0;
  std::uint64_t caller_seed = 0;
  {
    // Both draws happen under one lock, so connections made at once get whole pairs: the first
    // takes draws 1 and 2, the next 3 and 4.
    std::lock_guard lock(seeds_mutex_);
    clock_seed = seeds_.next();
    caller_seed = seeds_.next();
  }
  return std::make_shared<SimDevice>(context_, request.mac, modules, clock_seed, caller_seed);
}

void SimBackend::step_to(double now) {
  context_->step_to(now);
}

}  // namespace pivotta
