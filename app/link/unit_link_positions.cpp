// UnitLink: unwrapped positions, origins and turns, the travel limits of an
// axis, and a motion run's key envelope.

#include <cmath>

#include "app/core/constants.h"
#include "app/link/unit_link.h"

namespace pivotta {

// The name is checked first, so one that is not a device axis gives false without reaching
// sdk_axis.
bool UnitLink::angular(const std::string& sdk) {
  return is_sdk_axis(sdk) && sdk_axis(sdk).angular;
}

// Not a plain query: each finite reading moves the axis's record on, and the next reading is
// unwrapped against it. A missing reading returns the last known value, or nothing if the axis has
// never been read.
std::optional<double> UnitLink::unwrapped(const std::string& sdk, std::optional<double> raw) {
  std::lock_guard lock(mutex_);
  const auto it = unwrap_.find(sdk);
  // An infinite reading would loop the fold for ever and a NaN would poison
  // the record: neither counts as a reading.
  if (!raw || !std::isfinite(*raw)) {
    if (it == unwrap_.end()) return std::nullopt;
    return it->second.value;
  }
  if (it == unwrap_.end()) {
    // The first reading has no earlier record to continue from, so the step starts from none.
    return unwrap_.emplace(sdk, unwrap_step(std::nullopt, *raw, angular(sdk))).first->second.value;
  }
  it->second = unwrap_step(it->second, *raw, angular(sdk));
  return it->second.value;
}

// The first origin stays: try_emplace ignores later calls for the same axis. An axis without a
// reading yet gets no origin, so this has to follow a call of unwrapped().
void UnitLink::note_origin(const std::string& sdk) {
  if (!angular(sdk)) return;
  std::lock_guard lock(mutex_);
  const auto it = unwrap_.find(sdk);
  if (it != unwrap_.end()) origin_.try_emplace(sdk, it->second.value);
}

std::optional<UnwrapRecord> UnitLink::unwrap_record(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  const auto it = unwrap_.find(sdk);
  if (it == unwrap_.end()) return std::nullopt;
  return it->second;
}

// Takes no lock here, since unwrap_record locks and returns a copy.
std::optional<double> UnitLink::last_pos(const std::string& sdk) const {
  const auto record = unwrap_record(sdk);
  if (!record) return std::nullopt;
  return record->value;
}

// The turn is signed and counts whole revolutions: with an origin of 10 and an unwrapped value of
// 370 it is 360. Both an origin and a reading are needed.
std::optional<UnwindTarget> UnitLink::unwind_target(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  const auto record = unwrap_.find(sdk);
  const auto origin = origin_.find(sdk);
  if (record == unwrap_.end() || origin == origin_.end()) return std::nullopt;
  return UnwindTarget{origin->second, record->second.value - origin->second};
}

std::optional<double> UnitLink::turned(const std::string& sdk) const {
  const auto target = unwind_target(sdk);
  if (!target) return std::nullopt;
  return target->turned;
}

std::optional<Limits> UnitLink::limits_for(const std::string& sdk, std::optional<double> margin) const {
  ModelRef model;
  std::optional<TaughtLimits> taught;
  std::optional<UnwrapRecord> unwrap;
  {
    // One lock covers all three lookups, so they belong to the same moment; the limits are then
    // worked out on these copies after it is released.
    std::lock_guard lock(mutex_);
    if (const auto it = models_.find(sdk); it != models_.end()) model = it->second;
    if (const auto it = taught_.find(sdk); it != taught_.end()) taught = it->second;
    if (const auto it = unwrap_.find(sdk); it != unwrap_.end()) unwrap = it->second;
  }
  std::optional<Limits> soft;
  if (model) {
    soft = model->soft_limits();
  } else {
    sdk_axis(sdk);  // an untuned model has no ends, but only a device axis has a model at all
  }
  return travel_limits(soft, taught, unwrap, margin);
}

// An empty envelope removes the axis's entry, after which motion_env() returns nothing for it.
void UnitLink::set_motion_env(const std::string& sdk, std::optional<Limits> envelope) {
  std::lock_guard lock(mutex_);
  if (envelope) {
    motion_env_.insert_or_assign(sdk, *envelope);
  } else {
    motion_env_.erase(sdk);
  }
}

std::optional<Limits> UnitLink::motion_env(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  const auto it = motion_env_.find(sdk);
  if (it == motion_env_.end()) return std::nullopt;
  return it->second;
}

}  // namespace pivotta
