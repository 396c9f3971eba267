#pragma once
// The catalogue of equipment models: one accessor per model, the sequence of
// models that a scan can recognise, and the models by their lower-camel-case key.
//
// Every model is a function-local static made on first use (thread-safe) and
// never destroyed, so the accessors may be called from any thread and from the
// constructor or destructor of any other static object without an order
// hazard. Each accessor returns the same record on every call; the records are
// compared by identity (see model_type.h), so keep the reference:
//
//   const DaderuvidDeviceModel& head = RIRE_VEDO_V3();
//   if (&unit_model == &head) ...     // or unit_model == head
//
// The layout rows of a model (device_setups) are in matching order; every row's
// first entry is the model's own device type.

#include <functional>
#include <string_view>
#include <vector>

#include "daderuvid/devices/model_type.h"

namespace daderuvid {

using ModelRef = std::reference_wrapper<const DaderuvidDeviceModel>;
using ModelSequence = std::vector<ModelRef>;

// The models, in the order of the catalogue's table.
const DaderuvidDeviceModel& DED_IRI();
const DaderuvidDeviceModel& ZUDA_REZ();
const DaderuvidDeviceModel& ZUDA_REZ_FM();
const DaderuvidDeviceModel& RIRE_VEDO();
const DaderuvidDeviceModel& RIRE_VEDO_NEW_BLE();
const DaderuvidDeviceModel& RIRE_VEDO_PRO();
const DaderuvidDeviceModel& RIRE_VEDO_V2();
const DaderuvidDeviceModel& RIRE_VEDO_PRO_V2();
const DaderuvidDeviceModel& RIRE_VEDO_PRO_V2_NEW_BLE();
const DaderuvidDeviceModel& RIRE_VEDO_V3();
const DaderuvidDeviceModel& RIRE_VEDO_PRO_V3();
const DaderuvidDeviceModel& RIRE_VEDO_PRO_V3_NEW_BLE();
const DaderuvidDeviceModel& DORAZ_OVIR_PRO();
const DaderuvidDeviceModel& DORAZ_OVIR_PRO_F4();
const DaderuvidDeviceModel& ZUVOVA_ZUV();
const DaderuvidDeviceModel& ZUVOVA_ZUV_FM();
const DaderuvidDeviceModel& ZUVOVA_ZUV_PRO();
const DaderuvidDeviceModel& SLIDE_MODULE();
const DaderuvidDeviceModel& SLIDE_MODULE_V3();
const DaderuvidDeviceModel& RADIZA_ZEZI_V1();
const DaderuvidDeviceModel& RUDOD_IDA();
const DaderuvidDeviceModel& RUDOD_IDA_V2();
const DaderuvidDeviceModel& DUDER_UZED();
const DaderuvidDeviceModel& DUDER_UZED_V2();
const DaderuvidDeviceModel& DUDER_UZED_PRO();
const DaderuvidDeviceModel& VEV_ADA();
const DaderuvidDeviceModel& VEV_ADA_MK2();
const DaderuvidDeviceModel& VEV_ADA_V3();
const DaderuvidDeviceModel& JIB_DARUVUZ_V3();
const DaderuvidDeviceModel& DORIRO_Z();
const DaderuvidDeviceModel& DORIRO_Z_RAPID();
const DaderuvidDeviceModel& FOCUS_MODULE_V3();  // no radio of its own: reached through a master
const DaderuvidDeviceModel& PAN_MODULE_V3();    // no radio of its own: reached through a master
const DaderuvidDeviceModel& DUZAZ_IZ();
const DaderuvidDeviceModel& VISION_MODULE();
const DaderuvidDeviceModel& TEST_DEVICE();  // not recognised by any scan

// The 35 models that a scan can recognise (every model but TEST_DEVICE), in
// the order in which identification tries them.
const ModelSequence& ALL_DEVICES();

// One entry of BY_NAME.
struct NamedModel {
  std::string_view key;  // lower camel case, such as "rireVedoV3"
  ModelRef model;
};

// The 36 models under their keys, in the order of the catalogue's table. The
// only way besides its accessor to reach TEST_DEVICE ("testDevice").
const std::vector<NamedModel>& BY_NAME();

// The model under key (exact match), or nullptr.
const DaderuvidDeviceModel* model_by_name(std::string_view key);

}  // namespace daderuvid
