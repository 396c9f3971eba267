#include "daderuvid/protocol/generated/dore.h"

#include <fmt/format.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/dartint.h"

namespace daderuvid {

namespace dore {

void put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val) {
  at(ptr, offset) = (val & 0xFF00) >> 8;
  at(ptr, i64_add(offset, 1)) = val & 0xFF;
}

std::int64_t make16b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const std::int64_t high = at(ptr, base);
  const std::int64_t low = at(ptr, i64_add(base, 1));
  return ushr(shl(high, 8) | low, 0);
}

}  // namespace dore

namespace {

template <class Cell>
std::int64_t checksum_control_of(std::span<const Cell> ptr, std::int64_t len) {
  if (len < 2) return -1;
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < len - 2; ++i) sum = i64_add(sum, at(ptr, i));
  const std::int64_t expected = ushr(shl(at(ptr, len - 2), 8) | at(ptr, len - 1), 0);
  return (sum & 0xFFFF) == expected ? 0 : 1;
}

template <class Cell>
LibDaderuvidDoreAdvData adv_parse_of(std::span<const Cell> adv_data) {
  const std::int64_t count = length(adv_data);
  if (count < 12) {
    throw ArgumentError(fmt::format("Advertisement data too short ({} bytes, need at least 12)", count));
  }
  auto byte = [&](std::int64_t i) -> std::int64_t { return at(adv_data, i); };
  const std::int64_t raw_setup_byte = byte(0);
  const bool canbus_pairing_active = (raw_setup_byte & 0x20) != 0;
  const bool old_slide_module_connected = (raw_setup_byte & 0x80) != 0;
  const std::int64_t setup_value = raw_setup_byte >= 96 ? (raw_setup_byte & 0x7F) : (raw_setup_byte & 0x1F);
  const DdvSetup setup = DdvSetup::from_value(setup_value);
  const bool is_tilted = (byte(1) & 1) != 0;
  const std::int64_t device_minor = (byte(1) >> 1) & 0x7F;
  const std::int64_t esp32_minor = byte(2);
  std::int64_t device_major = 0;
  std::int64_t esp32_major = 0;
  if (count > 12) {
    device_major = (byte(12) & 0xF0) >> 4;
    esp32_major = byte(12) & 0x0F;
  }
  const EspWifiState wifi_state = EspWifiState::from_value_or(byte(3) & 0x0F, EspWifiState::NONE);
  const std::int64_t wifi_channel = (byte(3) & 0xF0) >> 4;
  std::vector<std::int64_t> mac = sublist(adv_data, 4, 10);
  const std::int64_t group_id = shl(byte(10), 8) | byte(11);
  return LibDaderuvidDoreAdvData{
      .mac = std::move(mac),
      .group_id = group_id,
      .setup = setup,
      .wifi_channel = wifi_channel,
      .wifi_state = wifi_state,
      .is_tilted = is_tilted,
      .old_slide_module_connected = old_slide_module_connected,
      .esp32_firmware_version_minor = esp32_minor,
      .esp32_firmware_version_major = esp32_major,
      .device_firmware_version_minor = device_minor,
      .device_firmware_version_major = device_major,
      .canbus_pairing_active = canbus_pairing_active,
  };
}

// Cells 0 and 1 of a frame without arguments, closed.
std::int64_t bare_command(std::span<std::int64_t> ptr, std::int64_t& ptr_len, std::int64_t code) {
  at(ptr, 0) = 2;
  at(ptr, 1) = code;
  DaderuvidDore::append_checksum(ptr, at(ptr, 0));
  ptr_len = 4;
  return 0;
}

}  // namespace

std::int64_t DaderuvidDore::append_checksum(std::span<std::int64_t> ptr, std::int64_t len) {
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < len; ++i) sum = i64_add(sum, at(ptr, i));
  dore::put16b(ptr, len, sum);
  return 0;
}

std::int64_t DaderuvidDore::checksum_control(std::span<const std::int64_t> ptr, std::int64_t len) {
  return checksum_control_of(ptr, len);
}

std::int64_t DaderuvidDore::checksum_control(std::span<const std::uint8_t> ptr, std::int64_t len) {
  return checksum_control_of(ptr, len);
}

std::int64_t DaderuvidDore::add_peer(std::span<std::int64_t> ptr, std::int64_t& ptr_len,
                                     std::span<const std::int64_t> mac, DdvDevice device, DdvConfig config,
                                     std::int64_t group_id) {
  at(ptr, 0) = 12;
  at(ptr, 1) = 1;
  for (std::int64_t i = 0; i < 6; ++i) at(ptr, i64_add(2, i)) = at(mac, i);
  at(ptr, 8) = device;
  at(ptr, 9) = config;
  dore::put16b(ptr, 10, group_id);
  append_checksum(ptr, at(ptr, 0));
  ptr_len = i64_add(at(ptr, 0), 2);
  return 0;
}

std::int64_t DaderuvidDore::ioctl_status_get(std::span<std::int64_t> ptr, std::int64_t& ptr_len) const {
  return bare_command(ptr, ptr_len, 2);
}

std::int64_t DaderuvidDore::ioctl_status_parse(std::span<const std::int64_t> ptr,
                                               LibDaderuvidDoreIoctlStatus& status) {
  // The order of these reads decides which failure a bad frame gives.
  const std::int64_t firmware_version = dore::make16b(ptr, 10);
  const std::int64_t group_id = dore::make16b(ptr, 1);
  const DdvDevice dev0 = DdvDevice::from_value(at(ptr, 3));
  const DdvDevice dev1 = DdvDevice::from_value(at(ptr, 4));
  const DdvConfig conf0 = DdvConfig::from_value(at(ptr, 5));
  const DdvConfig conf1 = DdvConfig::from_value(at(ptr, 6));
  const EspWifiState wifi_state = EspWifiState::from_value(at(ptr, 7));
  const std::int64_t wifi_channel = at(ptr, 8);
  const bool auto_connect_enabled = at(ptr, 9) != 0;
  status = LibDaderuvidDoreIoctlStatus{
      .group_id = group_id,
      .group_member_dev = {dev0, dev1},
      .group_member_conf = {conf0, conf1},
      .auto_connect_enabled = auto_connect_enabled,
      .wifi_state = wifi_state,
      .wifi_channel = wifi_channel,
      .esp32_firmware_version_minor = firmware_version & 0xFF,
      .esp32_firmware_version_major = (firmware_version & 0xFF00) >> 8,
  };
  return 0;
}

LibDaderuvidDoreAdvData DaderuvidDore::adv_parse(std::span<const std::int64_t> adv_data) {
  return adv_parse_of(adv_data);
}

LibDaderuvidDoreAdvData DaderuvidDore::adv_parse(std::span<const std::uint8_t> adv_data) {
  return adv_parse_of(adv_data);
}

std::int64_t DaderuvidDore::group_id_self_set(std::span<std::int64_t> ptr, std::int64_t& ptr_len,
                                              std::int64_t group_id) {
  at(ptr, 0) = 4;
  at(ptr, 1) = 9;
  dore::put16b(ptr, 2, group_id);
  append_checksum(ptr, at(ptr, 0));
  ptr_len = i64_add(at(ptr, 0), 2);
  return 0;
}

std::int64_t DaderuvidDore::canbus_auto_pair(std::span<std::int64_t> ptr, std::int64_t& ptr_len) const {
  return bare_command(ptr, ptr_len, 197);
}

std::int64_t DaderuvidDore::canbus_info_get(std::span<std::int64_t> ptr, std::int64_t& ptr_len) const {
  return bare_command(ptr, ptr_len, 196);
}

LibDaderuvidDoreCanbusInfo DaderuvidDore::canbus_info_parse(std::span<const std::int64_t> buffer) {
  const auto state =
      LibDaderuvidDoreCanbusPairState::from_value_or(at(buffer, 1), LibDaderuvidDoreCanbusPairState::IDLE);
  const auto error =
      LibDaderuvidDoreCanbusPairError::from_value_or(at(buffer, 2), LibDaderuvidDoreCanbusPairError::NONE);
  return LibDaderuvidDoreCanbusInfo{.canbus_pair_state = state, .canbus_pair_error = error};
}

}  // namespace daderuvid
