#pragma once
// Every model that a scan can recognise, and the lookup of a unit's model by
// the name it advertises.

#include <string_view>

#include "daderuvid/devices/models.h"

namespace daderuvid {

// ALL_DEVICES, then EXTRA_DEVICES, then HAND_DEVICES: 40 models.
const ModelSequence& known_models();

// The first known model whose advertised name equals name exactly (case
// matters), or nullptr. The empty name gives nullptr, so the two models that
// never advertise are not found this way; TEST_DEVICE is not a known model.
const DaderuvidDeviceModel* find_model_by_adv_name(std::string_view name);

}  // namespace daderuvid
