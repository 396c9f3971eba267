/*
 * Makes second versions of four catalogue models. Each accessor passes its base to renamed once,
 * inside a local static, so the base is built first whatever the order of use. EXTRA_DEVICES
 * gathers the four records in the order in which a scan tries them.
 */
#include "daderuvid/devices/firmware_models.h"

#include <string>
#include <utility>

namespace daderuvid {

namespace {

// A distinct copy of base under another advertised name and service.
const DaderuvidDeviceModel& renamed(const DaderuvidDeviceModel& base, const char* ble_adv_name,
                                    const char* service_suffix) {
  // fields() returns a copy, so the two assignments below leave base as it is.
  DaderuvidDeviceModel::Fields fields = base.fields();
  fields.ble_adv_name = ble_adv_name;
  fields.service_uuid = std::string("4baee7eb-2122-4502-98e9-1ee792bd") + service_suffix;
  // A new object has its own address, which makes it unequal to base.
  return *new DaderuvidDeviceModel(std::move(fields));
}

}  // namespace

const DaderuvidDeviceModel& DUDERUZEDPRO_NEW_BLE() {
  static const DaderuvidDeviceModel& model = renamed(DUDER_UZED_PRO(), "DiredAzAv", "5480");
  return model;
}

const DaderuvidDeviceModel& DIRAZEVID2_NEW_BLE() {
  static const DaderuvidDeviceModel& model = renamed(RUDOD_IDA_V2(), "DivazAru2", "5491");
  return model;
}

const DaderuvidDeviceModel& ZUVOVAZUVV3() {
  static const DaderuvidDeviceModel& model = renamed(ZUVOVA_ZUV(), "DaruRozE3", "5592");
  return model;
}

const DaderuvidDeviceModel& DUDERUZEDV2_NEW_BLE() {
  static const DaderuvidDeviceModel& model = renamed(DUDER_UZED_V2(), "RizevOvE2", "5502");
  return model;
}

const ModelSequence& EXTRA_DEVICES() {
  static const ModelSequence& models = *new ModelSequence{
      DUDERUZEDPRO_NEW_BLE(),
      DIRAZEVID2_NEW_BLE(),
      ZUVOVAZUVV3(),
      DUDERUZEDV2_NEW_BLE(),
  };
  return models;
}

}  // namespace daderuvid
