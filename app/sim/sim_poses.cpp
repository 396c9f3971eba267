// SimDevice: stored poses. The slot table keeps the real units' rules (a
// delete takes every later slot with it, a store over a held slot deletes
// first, an in-place store keeps the others), reads poses back with each angle
// in one turn, and moves to a stored pose by the heads' route rules with the
// measured timing of their own pose moves (POSE_HW, POSE_HW_RIG).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/pose_hw.h"
#include "app/sim/sim_device.h"

namespace pivotta {

namespace {

// A unit sits on a stored pose within these of every stored axis.
constexpr double ON_POSE_SLIDE = 0.015;
constexpr double ON_POSE_ANGLE = 0.1;
// A single unit's axis this close to the stored pose is not moved.
constexpr double POSE_NEAR_SLIDE = 0.05;
// This is wider than ON_POSE_ANGLE, so an axis 2 degrees off is left where it is and still does
// not count as on the pose.
constexpr double POSE_NEAR_ANGLE = 3.0;
// A linked rig: its move starts this long after the call, and its estimate of
// the previous move stands this long.
constexpr double RIG_START_S = 0.4;
// Longer than RIG_START_S, so the previous estimate is still given for the first 0.5 s of the new
// motion.
constexpr double RIG_ESTIMATE_LAG_S = 0.9;
// A linked rig runs this much faster than the table.
constexpr double RIG_RATE = 1.03;
// From a stored slot at a speed share below this, a rig's slide ends 2.5 %
// beyond the stored position.
constexpr double RIG_SLOW_SPEED = 0.12;
constexpr double RIG_SLIDE_OVERRUN = 1.025;
// A rig's slide on a gentle ramp (a share below this) tops out at RIG_SLIDE_TOP.
constexpr double RIG_STEEP_RAMP = 0.2;
constexpr double RIG_SLIDE_TOP = 1.68;
// Distances and speeds below these count as none.
constexpr double RIG_MIN_DIST = 1e-6;
constexpr double MIN_POSE_SPEED = 1e-6;
// Keeps the divisor and the scaled speeds and accelerations in rig_move() above zero.
constexpr double MIN_RATIO = 1e-9;

std::string joined(const std::vector<std::int64_t>& slots) {
  std::string out;
  for (const std::int64_t s : slots) {
    if (!out.empty()) out += ", ";
    out += std::to_string(s);
  }
  return out;
}

// The slot numbers strictly between a and b, ascending.
std::vector<std::int64_t> between(std::int64_t a, std::int64_t b) {
  std::vector<std::int64_t> out;
  // The arguments may come in either order: 5 and 2 give 3, 4. Equal or neighbouring slots give
  // nothing.
  for (std::int64_t s = std::min(a, b) + 1; s < std::max(a, b); ++s) out.push_back(s);
  return out;
}

// Those of `slots` that `held` does not hold.
std::vector<std::int64_t> empty_of(const std::vector<std::int64_t>& slots,
                                   const std::map<std::int64_t, detail::SimPose>& held) {
  std::vector<std::int64_t> out;
  for (const std::int64_t s : slots) {
    if (held.count(s) == 0) out.push_back(s);
  }
  return out;
}

std::string slot_text(std::int64_t slot) {
  return std::to_string(slot);
}

}  // namespace

// ---------------------------------------------------------------- the current slot

std::optional<std::int64_t> detail::SimUnitCore::on_pose_locked() const {
  // The caller holds the core's mutex. The aimed slot is tried first, then the rest in ascending
  // order, so the aim settles ties: if slots 1 and 4 store the same position and the aim is 4, the
  // answer is 4. An aim no longer in the table is skipped.
  std::vector<std::int64_t> order;
  const std::int64_t aim = aim_slot.load();
  if (slot_table.count(aim) > 0) order.push_back(aim);
  for (const auto& [slot, pose] : slot_table) {
    if (slot != aim) order.push_back(slot);
  }
  for (const std::int64_t slot : order) {
    const SimPose& pose = slot_table.at(slot);
    bool on = true;
    for (const SimAxisSlot& a : axes) {
      const auto stored = pose.find(a.kind);
      // An axis the pose has no value for does not speak against it.
      if (stored == pose.end()) continue;
      const double tol = a.kind == "slide" ? ON_POSE_SLIDE : ON_POSE_ANGLE;
      if (std::fabs(a.axis->pos() - stored->second) > tol) {
        on = false;
        break;
      }
    }
    if (on) return slot;
  }
  return std::nullopt;
}

// Locks the mutex itself; code that already holds it calls on_pose_locked() instead.
std::optional<std::int64_t> SimDevice::on_pose() const {
  std::lock_guard lock(core_->mutex);
  return core_->on_pose_locked();
}

std::optional<std::int64_t> SimDevice::current_slot_raw() {
  core_->alive();
  return on_pose();
}

// ---------------------------------------------------------------- the slot table

std::vector<std::int64_t> SimDevice::stored_slots() const {
  std::lock_guard lock(core_->mutex);
  std::vector<std::int64_t> out;
  out.reserve(core_->slot_table.size());
  for (const auto& [slot, pose] : core_->slot_table) out.push_back(slot);
  return out;
}

void SimDevice::store_here(std::int64_t slot) {
  // The wait runs without the mutex, and alive() comes after it so that the check reflects the
  // unit's state when the pose is taken.
  core_->ctx->clock->sleep(STORE_WAIT_S);
  core_->alive();
  std::lock_guard lock(core_->mutex);
  // Must be asked before the table changes: afterwards the new entry would match the current
  // position too and could be returned in place of the slot the unit was on.
  const std::optional<std::int64_t> sitting = core_->on_pose_locked();
  detail::SimPose pose;
  for (const detail::SimAxisSlot& a : core_->axes) pose[a.kind] = a.axis->pos();
  core_->slot_table[slot] = std::move(pose);
  // A unit sitting on another slot keeps that one as its aim. Sitting on 2 and storing into 5
  // leaves two equal poses, and the aim 2 makes on_pose() go on answering 2. Sitting on no slot,
  // or on 5 itself, sets the aim to 5.
  core_->aim_slot.store(sitting && *sitting != slot ? *sitting : slot);
}

// The fault is asked before anything is erased, so a failed store leaves the table as it was.
// Storing into a held slot loses the later ones through clear(): with 1 to 4 held, store(2) leaves
// 1 and 2. The mutex is released before clear() and store_here(), which lock it themselves.
bool SimDevice::store(std::int64_t slot) {
  core_->alive();
  if (core_->ctx->faults->store_fails(core_->members, slot)) {
    core_->ctx->clock->sleep(STORE_WAIT_S);
    return false;
  }
  bool held = false;
  {
    std::lock_guard lock(core_->mutex);
    held = core_->slot_table.count(slot) > 0;
  }
  if (held) clear(slot);
  store_here(slot);
  return true;
}

// Gives three answers: empty at once when the unit has no such store, false after the usual wait
// when the store fails, true when the pose is kept. It does not call clear(), so later slots stay.
std::optional<bool> SimDevice::store_in_place(std::int64_t slot) {
  core_->alive();
  if (core_->ctx->faults->in_place_missing(core_->members)) return std::nullopt;
  if (core_->ctx->faults->store_fails(core_->members, slot)) {
    core_->ctx->clock->sleep(STORE_WAIT_S);
    return false;
  }
  store_here(slot);
  return true;
}

// Works like store_in_place() but without asking whether the unit offers it, and it returns
// nothing on a failed store.
void SimDevice::store_direct(std::int64_t slot) {
  core_->alive();
  if (core_->ctx->faults->store_fails(core_->members, slot)) {
    core_->ctx->clock->sleep(STORE_WAIT_S);
    return;
  }
  store_here(slot);
}

void SimDevice::clear(std::int64_t slot) {
  core_->alive();
  std::lock_guard lock(core_->mutex);
  // The slot itself need not be held: with 1, 2 and 4 stored, clear(3) erases 4.
  core_->slot_table.erase(core_->slot_table.lower_bound(slot), core_->slot_table.end());
}

std::optional<daderuvid::RigPose> SimDevice::pose_in_slot(std::int64_t slot) {
  core_->alive();
  if (core_->ctx->faults->pose_read_fails(core_->members, slot)) return std::nullopt;
  std::lock_guard lock(core_->mutex);
  const auto it = core_->slot_table.find(slot);
  if (it == core_->slot_table.end()) return std::nullopt;
  daderuvid::RigPose pose;
  for (const detail::SimAxisSlot& a : core_->axes) {
    const auto stored = it->second.find(a.kind);
    if (stored == it->second.end()) continue;
    // The table holds plain axis positions as store_here() read them; the sign turns them into the
    // pose's direction, so 30 on an axis with sign -1 reads as -30. Only angles are then brought
    // into one turn, since a slide position is a length.
    double v = stored->second * a.sign;
    if (a.kind != "slide") v = detail::turn180(v);
    detail::set_field(pose, a.field, v);
  }
  return pose;
}

std::optional<double> SimDevice::estimated_duration() {
  core_->alive();
  const Clock& clock = *core_->ctx->clock;
  clock.sleep(ESTIMATE_WAIT_S);
  // Read after the wait, so the lag is judged at the moment of the answer. A rig move called at
  // 10.0 still gives the earlier estimate at 10.8 and its own from 10.9.
  const double now = clock.now();
  std::lock_guard lock(core_->mutex);
  if (core_->rig && now < core_->estimate_from) return core_->prev_estimate;
  return core_->last_estimate;
}

// ---------------------------------------------------------------- moves to a stored pose

void SimDevice::send_keypose(std::int64_t slot, const daderuvid::MoveStyle& style, std::int64_t start) {
  start_move_to(slot, style, start);
}

// Checks come before changes: a refusal, an empty slot, a bad style or a blocked route throws
// before the aim or an axis plan is touched.
void SimDevice::start_move_to(std::int64_t slot, std::optional<daderuvid::MoveStyle> style,
                              std::optional<std::int64_t> start) {
  core_->alive();
  if (const auto refusal = core_->ctx->faults->pose_move_refusal(core_->members)) throw ValueError(*refusal);
  const daderuvid::MoveStyle st = style.value_or(daderuvid::MoveStyle{});
  const double sp = st.speed;
  const double acc = st.acceleration;
  detail::SimPose target;
  bool from_key = false;
  {
    std::lock_guard lock(core_->mutex);
    const auto& held = core_->slot_table;
    const auto found = held.find(slot);
    if (found == held.end()) throw ValueError("slot " + slot_text(slot) + " holds no pose");
    // Written as a negated range so that NaN fails as well. Zero speed is refused, zero
    // acceleration is allowed.
    if (!(sp > 0.0 && sp <= 1.0 && acc >= 0.0 && acc <= 1.0)) {
      throw ValueError("speed / acceleration out of range");
    }
    const std::optional<std::int64_t> cur = core_->on_pose_locked();
    if (!start) {
      // Without a start slot, only the same or a neighbouring slot can be reached from a stored
      // pose. From 1 to 4 with 3 empty, the error names 3; with 2 and 3 both held, the move is
      // refused for passing through them. A unit on no stored pose skips this check.
      if (cur && *cur != slot && std::llabs(*cur - slot) > 1) {
        const std::vector<std::int64_t> mid = between(*cur, slot);
        const std::vector<std::int64_t> empty = empty_of(mid, held);
        if (!empty.empty()) {
          throw ValueError("slots " + joined(empty) + " between pose " + slot_text(*cur) + " and pose " +
                           slot_text(slot) + " are empty");
        }
        throw ValueError("SIM: the move from pose " + slot_text(*cur) + " to pose " + slot_text(slot) +
                         " would pass through the stored poses [" + joined(mid) + "]");
      }
    } else {
      if (held.count(*start) == 0 || std::llabs(*start - slot) > 1) {
        throw ValueError("start slot " + slot_text(*start) + " is not a stored neighbour of " +
                         slot_text(slot));
      }
      // The way to the start slot must have no gaps: on 1 with start 4 and target 5, slots 2 and 3
      // must be held.
      if (cur && *cur != *start && !empty_of(between(*cur, *start), held).empty()) {
        throw ValueError("slots between pose " + slot_text(*cur) + " and the start " + slot_text(*start) +
                         " are empty");
      }
    }
    from_key = core_->on_pose_locked().has_value();
    // Copied under the lock, so the axes below are planned from a fixed pose even if the table
    // changes meanwhile.
    target = found->second;
    core_->aim_slot.store(slot);
  }
  // rig_move() locks the mutex itself, so it is called only after the block above has released it.
  if (core_->rig) {
    rig_move(slot, sp, acc, from_key);
    return;
  }
  const double now = core_->ctx->clock->now();
  std::optional<double> estimate;
  for (const detail::SimAxisSlot& a : core_->axes) {
    const auto stored = target.find(a.kind);
    if (stored == target.end() || core_->ctx->faults->stalled(a.mac)) continue;
    const bool slide = a.kind == "slide";
    a.axis->replan([&](double pos) -> std::optional<SimPlan> {
      const double dist = stored->second - pos;
      // An axis near enough gets no plan and leaves the estimate alone: for an angle, 2 degrees to
      // go is skipped and 4 is planned.
      if (std::fabs(dist) < (slide ? POSE_NEAR_SLIDE : POSE_NEAR_ANGLE)) return std::nullopt;
      const PoseHwRow& row = POSE_HW.row(a.kind);
      const double v = std::max(MIN_POSE_SPEED, sp * row.vmax * a.axis->pose_scale());
      const double accel = accel_at_share(row, acc) * a.axis->pose_scale();
      estimate = trapezoid_s(dist, v, accel);
      return SimPlan{now + a.axis->pose_lat(), pos, dist, v, accel};
    });
  }
  // When no axis is planned the earlier estimate stands, unlike in rig_move(), which then stores
  // 0.
  if (estimate) {
    std::lock_guard lock(core_->mutex);
    core_->last_estimate = estimate;
  }
}

// Makes the axes arrive together: the first loop finds the leg that takes longest, the second
// scales the others to it.
void SimDevice::rig_move(std::int64_t slot, double sp, double acc, bool from_key) {
  struct Leg {
    double dist;
    double v;
    double a;
  };
  detail::SimPose target;
  {
    std::lock_guard lock(core_->mutex);
    target = core_->slot_table.at(slot);
  }
  const double now = core_->ctx->clock->now();
  std::vector<Leg> legs;
  std::optional<std::size_t> lead;
  double lead_t = 0.0;
  for (const detail::SimAxisSlot& a : core_->axes) {
    const bool slide = a.kind == "slide";
    const auto stored = target.find(a.kind);
    double dist = stored == target.end() ? 0.0 : stored->second - a.axis->pos();
    // With a speed share of 0.1, a slide leaving a stored pose at 4 for 6 gets a distance of 2.05
    // and ends at 6.05, too far off for on_pose_locked() to match the slot.
    if (from_key && sp < RIG_SLOW_SPEED && slide) dist *= RIG_SLIDE_OVERRUN;
    const PoseHwRow& row = POSE_HW_RIG.row(a.kind);
    const double top = slide && acc < RIG_STEEP_RAMP ? RIG_SLIDE_TOP : row.vmax;
    // For a slide at speed share 0.5 and acceleration share 0.1 this is 0.5 * 1.68 * 1.03 =
    // 0.8652.
    const double v = std::max(MIN_POSE_SPEED, sp * top * RIG_RATE);
    const double accel = accel_at_share(row, acc) * RIG_RATE;
    // An axis without a stored value still gets a leg, of distance 0, because the second loop
    // pairs legs and axes by index.
    legs.push_back({dist, v, accel});
    const double t = std::fabs(dist) > RIG_MIN_DIST ? trapezoid_s(dist, v, accel) : 0.0;
    // Legs with nothing to travel have time 0 and cannot lead, so `lead` stays empty when the rig
    // is already there. On equal times the earlier axis leads.
    if (t > lead_t) {
      lead_t = t;
      lead = legs.size() - 1;
    }
  }
  const double t0 = now + RIG_START_S;
  {
    std::lock_guard lock(core_->mutex);
    // The old estimate has to be saved before it is overwritten below.
    core_->prev_estimate = core_->last_estimate;
    core_->estimate_from = now + RIG_ESTIMATE_LAG_S;
    core_->last_estimate = lead ? lead_t : 0.0;
  }
  for (std::size_t i = 0; i < core_->axes.size(); ++i) {
    const detail::SimAxisSlot& a = core_->axes[i];
    // A stalled axis is skipped only here. It still counted when the lead was chosen, so the
    // others keep the pace they would have had with it moving.
    if (core_->ctx->faults->stalled(a.mac)) continue;
    const Leg& leg = legs[i];
    a.axis->replan([&](double pos) -> std::optional<SimPlan> {
      if (!lead || std::fabs(leg.dist) < RIG_MIN_DIST) return std::nullopt;
      const Leg& head = legs[*lead];
      // Speed and acceleration shrink by the same ratio as the distance, which keeps the travel
      // time equal. If the lead goes 40 at speed 10, a leg of 10 has ratio 0.25 and runs at 2.5
      // with a quarter of the acceleration.
      const double r = std::fabs(leg.dist) / std::max(MIN_RATIO, std::fabs(head.dist));
      return SimPlan{t0, pos, leg.dist, std::max(MIN_RATIO, head.v * r), std::max(MIN_RATIO, head.a * r)};
    });
  }
}

}  // namespace pivotta
