/*
 * Holds a table of fault settings keyed by unit address and answers whether a fault applies to the
 * addresses a unit holds. Setters create an entry on first use; queries look addresses up without
 * adding any. Queries over several members go through first(), which does not lock, so its callers
 * take mutex_ beforehand and copy what they need from the hit before letting go. Among the queries
 * only take_refusal() changes the table.
 */
#include "app/sim/sim_faults.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/errors.h"

namespace pivotta {

SimFaults::SimFaults(ClockRef clock) : clock_(std::move(clock)) {
  // drop() uses clock_ without a check, so an empty one is turned away here.
  if (!clock_) throw ValueError("the simulator's faults need a clock");
}

void SimFaults::drop(const std::string& mac, double after_s) {
  if (!std::isfinite(after_s)) throw ValueError("a drop needs a finite time");
  // A negative delay counts as zero: at clock time 10, after_s 3 gives 13 and after_s -2 gives 10.
  // A later call for the same address replaces the time.
  const double at = clock_->now() + std::max(after_s, 0.0);
  std::lock_guard lock(mutex_);
  knobs_[mac].drop_at = at;
}

void SimFaults::refuse_connect(const std::string& mac, int times, const std::string& text) {
  std::lock_guard lock(mutex_);
  Knobs& k = knobs_[mac];
  // The count is set, not added to, so zero or less cancels refusals still pending.
  k.refusals = std::max(times, 0);
  k.refusal_text = text;
}

void SimFaults::stall(const std::string& mac, bool on) {
  std::lock_guard lock(mutex_);
  knobs_[mac].stalled = on;
}

void SimFaults::freeze_readings(const std::string& mac, bool on) {
  std::lock_guard lock(mutex_);
  knobs_[mac].frozen = on;
}

void SimFaults::fail_store(const std::string& mac, std::int64_t slot) {
  std::lock_guard lock(mutex_);
  knobs_[mac].failed_stores.insert(slot);
}

void SimFaults::no_store_in_place(const std::string& mac) {
  std::lock_guard lock(mutex_);
  knobs_[mac].no_in_place = true;
}

void SimFaults::fail_pose_read(const std::string& mac, std::int64_t slot) {
  std::lock_guard lock(mutex_);
  knobs_[mac].failed_reads.insert(slot);
}

void SimFaults::refuse_pose_move(const std::string& mac, const std::string& text) {
  std::lock_guard lock(mutex_);
  // Even an empty text counts as a refusal, since pose_move_refusal() tests only whether a value
  // is present.
  knobs_[mac].pose_refusal = text;
}

void SimFaults::battery(const std::string& mac, double percent) {
  if (!std::isfinite(percent)) throw ValueError("a battery level must be a finite number");
  std::lock_guard lock(mutex_);
  knobs_[mac].battery = percent;
}

void SimFaults::fail_shutter(const std::string& mac) {
  std::lock_guard lock(mutex_);
  knobs_[mac].shutter_fails = true;
}

void SimFaults::clear(const std::string& mac) {
  std::lock_guard lock(mutex_);
  knobs_.erase(mac);
}

// The order of `members` decides which hit wins, not the order of the table. Table is deduced as
// const or not, so take_refusal() gets an entry it may change while const queries get a read-only
// one. The pointer leads into the map and is good only while the lock is held.
template <class Table, class Test>
auto SimFaults::first(Table& knobs, const std::vector<std::string>& members, Test test)
    -> decltype(&*knobs.begin()) {
  for (const std::string& mac : members) {
    const auto it = knobs.find(mac);
    if (it != knobs.end() && test(it->second)) return &*it;
  }
  return nullptr;
}

std::optional<std::string> SimFaults::dropped(const std::vector<std::string>& members, double connected_at,
                                              double now) const {
  std::lock_guard lock(mutex_);
  const auto* hit = first(knobs_, members, [&](const Knobs& k) {
    // Both ends count. With a drop at 13, a unit connected at 10 is hit from 13 on, and one
    // connected at 14 is not hit.
    return k.drop_at && connected_at <= *k.drop_at && *k.drop_at <= now;
  });
  if (!hit) return std::nullopt;
  return hit->first;
}

std::optional<std::string> SimFaults::take_refusal(const std::vector<std::string>& members) {
  std::lock_guard lock(mutex_);
  auto* hit = first(knobs_, members, [](const Knobs& k) { return k.refusals > 0; });
  if (!hit) return std::nullopt;
  // One attempt uses up one refusal of the first matching member only, even when others have some
  // pending.
  --hit->second.refusals;
  return hit->second.refusal_text;
}

bool SimFaults::stalled(const std::string& mac) const {
  std::lock_guard lock(mutex_);
  const auto it = knobs_.find(mac);
  return it != knobs_.end() && it->second.stalled;
}

bool SimFaults::frozen(const std::vector<std::string>& members) const {
  std::lock_guard lock(mutex_);
  return first(knobs_, members, [](const Knobs& k) { return k.frozen; }) != nullptr;
}

bool SimFaults::store_fails(const std::vector<std::string>& members, std::int64_t slot) const {
  std::lock_guard lock(mutex_);
  return first(knobs_, members, [slot](const Knobs& k) { return k.failed_stores.count(slot) > 0; }) !=
         nullptr;
}

bool SimFaults::in_place_missing(const std::vector<std::string>& members) const {
  std::lock_guard lock(mutex_);
  return first(knobs_, members, [](const Knobs& k) { return k.no_in_place; }) != nullptr;
}

bool SimFaults::pose_read_fails(const std::vector<std::string>& members, std::int64_t slot) const {
  std::lock_guard lock(mutex_);
  return first(knobs_, members, [slot](const Knobs& k) { return k.failed_reads.count(slot) > 0; }) != nullptr;
}

std::optional<std::string> SimFaults::pose_move_refusal(const std::vector<std::string>& members) const {
  std::lock_guard lock(mutex_);
  const auto* hit = first(knobs_, members, [](const Knobs& k) { return k.pose_refusal.has_value(); });
  if (!hit) return std::nullopt;
  return hit->second.pose_refusal;
}

std::optional<double> SimFaults::battery_of(const std::string& mac) const {
  std::lock_guard lock(mutex_);
  const auto it = knobs_.find(mac);
  // Empty also comes back for an address that has other faults but no battery level set.
  if (it == knobs_.end()) return std::nullopt;
  return it->second.battery;
}

bool SimFaults::shutter_fails(const std::vector<std::string>& members) const {
  std::lock_guard lock(mutex_);
  return first(knobs_, members, [](const Knobs& k) { return k.shutter_fails; }) != nullptr;
}

}  // namespace pivotta
