#pragma once
// Field-by-field views of a model for the catalogue tests: models themselves
// compare by identity, so the tests compare what they hold through these.

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "daderuvid/devices/model_type.h"

namespace daderuvid::testing_models {

// The names of the fields in which a and b differ, in declaration order.
inline std::vector<std::string> differing_fields(const DaderuvidDeviceModel& a, const DaderuvidDeviceModel& b) {
  std::vector<std::string> out;
  auto check = [&](const char* name, bool same) {
    if (!same) out.emplace_back(name);
  };
  check("ble_adv_name", a.ble_adv_name() == b.ble_adv_name());
  check("display_name", a.display_name() == b.display_name());
  check("device_type", a.device_type() == b.device_type());
  check("service_uuid", a.service_uuid() == b.service_uuid());
  check("data_write_uuid", a.data_write_uuid() == b.data_write_uuid());
  check("data_read_uuid", a.data_read_uuid() == b.data_read_uuid());
  check("ioctl_write_uuid", a.ioctl_write_uuid() == b.ioctl_write_uuid());
  check("ioctl_read_uuid", a.ioctl_read_uuid() == b.ioctl_read_uuid());
  check("pairable_devices", a.pairable_devices() == b.pairable_devices());
  check("device_library", a.device_library() == b.device_library());
  check("device_firmware_name", a.device_firmware_name() == b.device_firmware_name());
  check("device_setups", a.device_setups() == b.device_setups());
  check("minimum_main_version", a.minimum_main_version() == b.minimum_main_version());
  check("minimum_radio_version", a.minimum_radio_version() == b.minimum_radio_version());
  check("main_firmware_type", a.main_firmware_type() == b.main_firmware_type());
  check("radio_firmware_type", a.radio_firmware_type() == b.radio_firmware_type());
  check("bootlader_firmware_type", a.bootlader_firmware_type() == b.bootlader_firmware_type());
  return out;
}

// A row as (setup, devices) for readable failure messages and comparisons.
inline DeviceSetupSpec row(DdvSetup setup, std::vector<DdvDevice> devices) {
  return DeviceSetupSpec(setup, std::move(devices));
}

// The rows of a model without the master's own entry.
inline std::vector<DeviceSetupSpec> without_master(const std::vector<DeviceSetupSpec>& rows) {
  std::vector<DeviceSetupSpec> out;
  for (const DeviceSetupSpec& r : rows) {
    out.emplace_back(r.setup(), std::vector<DdvDevice>(r.devices().begin() + 1, r.devices().end()));
  }
  return out;
}

}  // namespace daderuvid::testing_models

namespace daderuvid {
// Readable rows in failure messages.
inline void PrintTo(const DeviceSetupSpec& spec, std::ostream* os) {
  *os << spec.setup().name() << " (";
  for (std::size_t i = 0; i < spec.devices().size(); ++i) *os << (i ? ", " : "") << spec.devices()[i].name();
  *os << ")";
}
inline void PrintTo(const DaderuvidDeviceModel& model, std::ostream* os) {
  *os << "model '" << model.display_name() << "' advertising '" << model.ble_adv_name() << "'";
}
}  // namespace daderuvid
