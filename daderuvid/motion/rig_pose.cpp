/*
 * Implements poses as six optional values that are reached through one table of member pointers.
 * Lookup, change, marker removal, the emptiness test and hashing all go through that table, so its
 * order must match the axis positions in RigAxis. The text form walks the axes in the same order
 * and skips absent ones.
 */
#include "daderuvid/motion/rig_pose.h"

#include "daderuvid/protocol/dartcore.h"

namespace daderuvid {

namespace {

// The field of each axis, in declaration order.
constexpr std::optional<double> RigPose::* FIELDS[] = {
    &RigPose::pan_deg, &RigPose::tilt_deg, &RigPose::slide_cm, &RigPose::focus_cm, &RigPose::jib_pan_deg, &RigPose::jib_tilt_deg,
};

// Absent for the not-fitted marker (exact equality), the value otherwise.
std::optional<double> fitted(std::optional<double> value) noexcept {
  if (value && *value == AXIS_NOT_FITTED) return std::nullopt;
  return value;
}

// Equal values hash alike: 0.0 and -0.0 are equal, and std::hash<double> maps both to 0.
std::size_t combine(std::size_t seed, std::size_t value) noexcept {
  // The result depends on the order of calls, so the same value on pan or on tilt generally gives
  // different hashes.
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// A present value is mixed with seed 1, so that a present 0.0 does not hash like an absent axis,
// which gives 0.
std::size_t hash_of(const std::optional<double>& value) noexcept {
  return value ? combine(1, std::hash<double>{}(*value)) : 0;
}

}  // namespace

std::string RigAxis::format(double value) const {
  return to_fixed(value, angular() ? 2 : 1) + std::string(unit());
}

std::optional<double> RigPose::operator[](RigAxis axis) const noexcept { return this->*FIELDS[axis.index()]; }

std::vector<RigAxis> RigPose::present_axes() const {
  std::vector<RigAxis> out;
  for (const RigAxis axis : RigAxis::members()) {
    if ((*this)[axis]) out.push_back(axis);
  }
  return out;
}

bool RigPose::is_empty() const noexcept {
  for (const auto field : FIELDS) {
    if (this->*field) return false;
  }
  return true;
}

// Stores the value as given: -1.0 stays a real position here, as only from_raw treats it as the
// not-fitted marker.
RigPose RigPose::with_axis(RigAxis axis, std::optional<double> value) const noexcept {
  RigPose out = *this;
  out.*FIELDS[axis.index()] = value;
  return out;
}

RigPose RigPose::from_raw(const RigPose& raw) noexcept {
  RigPose out;
  for (const auto field : FIELDS) out.*field = fitted(raw.*field);
  return out;
}

std::string RigPose::text() const {
  std::string parts;
  for (const RigAxis axis : RigAxis::members()) {
    const std::optional<double> value = (*this)[axis];
    if (!value) continue;
    if (!parts.empty()) parts += ", ";
    parts += std::string(axis.label()) + " " + axis.format(*value);
  }
  return "RigPose(" + (parts.empty() ? std::string("unknown") : parts) + ")";
}

std::size_t RigPose::hash() const noexcept {
  std::size_t seed = 0;
  for (const auto field : FIELDS) seed = combine(seed, hash_of(this->*field));
  return seed;
}

// Mixes in every field that the defaulted equality compares; a field added to the struct belongs
// here as well.
std::size_t AbsoluteReading::hash() const noexcept {
  std::size_t seed = pose.hash();
  seed = combine(seed, std::hash<double>{}(at));
  seed = combine(seed, hash_of(slide_fraction));
  return combine(seed, trusted ? 1 : 0);
}

}  // namespace daderuvid
