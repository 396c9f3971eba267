#include "daderuvid/api/info.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "daderuvid/devices/firmware_compat.h"
#include "daderuvid/failures.h"

namespace daderuvid {

std::string mac_text(std::span<const std::int64_t> mac) {
  std::string out;
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (i > 0) out += ':';
    fmt::format_to(std::back_inserter(out), "{:02X}", mac[i]);
  }
  return out;
}

Info Info::of(const DaderuvidDevice& device, Parts parts) {
  Info info;
  info.name = device.display_name();
  info.mac = mac_text(device.adv_data().mac);
  info.firmware = device.firmware_version();
  info.radio_firmware = device.esp32_version();
  info.firmware_ok = FirmwareCompatibility::of(device).is_supported();
  info.layout = parts.layout;
  for (const DeviceRef& module : parts.modules) {
    if (!module) throw ArgumentError("Info: a module unit record is empty");
    info.modules.push_back(module->display_name());
  }
  info.axes = std::move(parts.axes);
  std::stable_sort(info.axes.begin(), info.axes.end(),
                   [](RigAxis a, RigAxis b) { return a.name() < b.name(); });
  info.capabilities.assign(parts.capabilities.begin(), parts.capabilities.end());
  std::stable_sort(info.capabilities.begin(), info.capabilities.end(),
                   [](Capability a, Capability b) { return a.name() < b.name(); });
  return info;
}

std::string Info::text() const {
  std::string modules_text;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    if (i > 0) modules_text += ", ";
    modules_text += modules[i];
  }
  return fmt::format("{} {} \u00b7 firmware {} \u00b7 layout {} \u00b7 modules {}", name, mac, firmware,
                     layout ? lower_name(layout->name()) : "none", modules_text.empty() ? "none" : modules_text);
}

}  // namespace daderuvid
