/*
 * Derives a model's capabilities from its device family, then refines head modules by device type.
 * A model without a family gets an empty set, as does DORAZ_OVIR.
 */
#include "daderuvid/api/capability.h"

#include <algorithm>
#include <optional>

#include "daderuvid/session/family.h"
#include "daderuvid/session/errors.h"

namespace daderuvid {

namespace {

// What every family that moves gets.
const CapabilitySet& base() {
  static const CapabilitySet set{Capability::MANUAL_DRIVE, Capability::STORED_POSE, Capability::SETTINGS};
  return set;
}

// The heads with point mode.
constexpr std::array POINT_HEADS{DdvDevice::RIRE_VEDO,    DdvDevice::RIRE_VEDO_PRO,    DdvDevice::RIRE_VEDO_V2,
                                 DdvDevice::RIRE_VEDO_PRO_V2, DdvDevice::RIRE_VEDO_V3, DdvDevice::RIRE_VEDO_PRO_V3};
// The head without a focus motor.
constexpr std::array NO_FOCUS_HEADS{DdvDevice::PAN_MODULE_FOR_VEV_ADA};

template <std::size_t N>
bool contains(const std::array<DdvDevice, N>& types, DdvDevice type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

std::optional<DeviceFamily> family_of(const DaderuvidDeviceModel& model) {
  // A SessionError here means that the model has no family; other exceptions pass through to the
  // caller.
  try {
    return DeviceLibraries::of(model).family();
  } catch (const SessionError&) {
    return std::nullopt;  // no protocol library: the Vision Module, the test device
  }
}

}  // namespace

CapabilitySet capabilities_of(const DaderuvidDeviceModel& model) {
  const std::optional<DeviceFamily> family = family_of(model);
  if (!family) return {};
  CapabilitySet set;
  switch (*family) {
    case DeviceFamily::HEAD_MODULE:
      // Assignment copies the shared set, so the inserts below leave base() unchanged.
      set = base();
      set.insert(Capability::POSITION);
      // One list admits and the other excludes: a head type in neither gets FOCUS but not TARGET.
      // PAN_MODULE_FOR_VEV_ADA gets neither and ends with the three base capabilities plus
      // POSITION.
      if (contains(POINT_HEADS, model.device_type())) set.insert(Capability::TARGET);
      if (!contains(NO_FOCUS_HEADS, model.device_type())) set.insert(Capability::FOCUS);
      break;
    case DeviceFamily::SLIDE_MODULE:
    case DeviceFamily::JIB:
      set = base();
      set.insert(Capability::POSITION);
      break;
    case DeviceFamily::DOLLY:
      set = base();
      break;
    case DeviceFamily::DORAZ_OVIR:
      break;
    case DeviceFamily::TRIPOD:
      // Built without base(), so a tripod has no MANUAL_DRIVE or STORED_POSE.
      set = {Capability::SETTINGS, Capability::TRIPOD_LEVEL};
      break;
  }
  return set;
}

}  // namespace daderuvid
