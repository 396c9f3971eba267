#pragma once
// The hand-held divaro dovozo: a RireVEDO V3 under its own advertised name,
// display name, service, firmware name and firmware minimums. It shares the
// device type RIRE_VEDO_V3 and every layout row with the RireVEDO V3, so only
// identity tells the two apart: use is_gimbal_module, never the device type.

#include "daderuvid/devices/models.h"

namespace daderuvid {

const DaderuvidDeviceModel& GIMBAL_MODULE_V1();

// GIMBAL_MODULE_V1 alone; identification tries it after EXTRA_DEVICES.
const ModelSequence& HAND_DEVICES();

// True for the record GIMBAL_MODULE_V1 itself; false for every other model,
// RIRE_VEDO_V3 and any copy with the same fields included. Reads no field.
bool is_gimbal_module(const DaderuvidDeviceModel& model) noexcept;

}  // namespace daderuvid
