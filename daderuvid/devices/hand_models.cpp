/*
 * Makes one record from a copy of RIRE_VEDO_V3's fields with six of them replaced, keeps it in a
 * local static, and offers it as a one-entry list and as an identity test.
 */
#include "daderuvid/devices/hand_models.h"

#include <utility>

namespace daderuvid {

namespace {

const DaderuvidDeviceModel& make_gimbal_module() {
  DaderuvidDeviceModel::Fields fields = RIRE_VEDO_V3().fields();
  fields.ble_adv_name = "RidiDevO1";
  fields.display_name = "Vizura Redazu V1";
  fields.service_uuid = "4baee7eb-2122-4502-98e9-1ee792bd5605";
  fields.device_firmware_name = "vizuraRedazuV1";
  fields.minimum_main_version = "0.3";
  fields.minimum_radio_version = "0.36";
  return *new DaderuvidDeviceModel(std::move(fields));  // never destroyed: see models.h
}

}  // namespace

const DaderuvidDeviceModel& GIMBAL_MODULE_V1() {
  static const DaderuvidDeviceModel& model = make_gimbal_module();
  return model;
}

const ModelSequence& HAND_DEVICES() {
  static const ModelSequence& models = *new ModelSequence{GIMBAL_MODULE_V1()};
  return models;
}

// Comparing addresses works because GIMBAL_MODULE_V1 returns the same record on each call.
bool is_gimbal_module(const DaderuvidDeviceModel& model) noexcept { return &model == &GIMBAL_MODULE_V1(); }

}  // namespace daderuvid
