// Fuzz target: advertisement data, the frame checksum and the replies every unit
// sends, fed arbitrary bytes.

#include <span>
#include <vector>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/dore.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {
namespace {

using daderuvid::ArgumentError;
using daderuvid::Cells;
using daderuvid::DaderuvidDore;
using daderuvid::RangeError;
using daderuvid::StateError;

void check_advertisement(std::span<const std::uint8_t> bytes) {
  try {
    const auto adv = DaderuvidDore::adv_parse(bytes);
    require(bytes.size() >= 12);
    require(adv.mac.size() == 6);
    for (std::size_t i = 0; i < 6; ++i) require(adv.mac[i] == bytes[4 + i]);
    require(adv.group_id >= 0 && adv.group_id <= 0xFFFF);
    require(adv.wifi_channel >= 0 && adv.wifi_channel <= 15);
    require(adv.device_firmware_version_minor >= 0 && adv.device_firmware_version_minor <= 127);
    require(adv.device_firmware_version_major >= 0 && adv.device_firmware_version_major <= 15);
    require(adv.esp32_firmware_version_major >= 0 && adv.esp32_firmware_version_major <= 15);
    require(adv.esp32_firmware_version_minor == bytes[2]);
    // The same block given as cells reads the same.
    const Cells cells(bytes.begin(), bytes.end());
    require(DaderuvidDore::adv_parse(cells) == adv);
  } catch (const ArgumentError&) {
    require(bytes.size() < 12);  // the only documented failure: too short
  }
}

void check_checksum(std::span<const std::uint8_t> bytes) {
  const auto len = static_cast<std::int64_t>(bytes.size());
  const std::int64_t result = DaderuvidDore::checksum_control(bytes, len);
  require(len < 2 ? result == -1 : (result == 0 || result == 1));
  const Cells cells(bytes.begin(), bytes.end());
  require(DaderuvidDore::checksum_control(cells, len) == result);

  // A length taken from the input may point past the frame: a range error.
  if (!bytes.empty()) {
    try {
      const std::int64_t r = DaderuvidDore::checksum_control(bytes, bytes[0]);
      require(r >= -1 && r <= 1);
    } catch (const RangeError&) {
      require(bytes[0] > len);
    }
  }

  // Closing the input as a command frame always verifies.
  if (len >= 1) {
    Cells frame(cells);
    frame.resize(frame.size() + 2);
    DaderuvidDore::append_checksum(frame, len);
    require(DaderuvidDore::checksum_control(frame, len + 2) == 0);
  }
}

void check_replies(std::span<const std::uint8_t> bytes) {
  const Cells cells(bytes.begin(), bytes.end());
  try {
    daderuvid::LibDaderuvidDoreIoctlStatus status{
        .group_id = -1,
        .group_member_dev = {daderuvid::DdvDevice::NONE, daderuvid::DdvDevice::NONE},
        .group_member_conf = {daderuvid::DdvConfig::NONE, daderuvid::DdvConfig::NONE},
        .auto_connect_enabled = false,
        .wifi_state = daderuvid::EspWifiState::NONE,
        .wifi_channel = 0,
        .esp32_firmware_version_minor = 0,
        .esp32_firmware_version_major = 0,
    };
    DaderuvidDore::ioctl_status_parse(cells, status);
    require(status.group_id >= 0 && status.group_id <= 0xFFFF);
  } catch (const RangeError&) {
    require(cells.size() < 12);
  } catch (const StateError&) {
    // a model, role or Wi-Fi byte that no member has
  }
  try {
    DaderuvidDore::canbus_info_parse(cells);
  } catch (const RangeError&) {
    require(cells.size() < 3);
  }
}

}  // namespace

int protocol_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check_advertisement(bytes);
  check_checksum(bytes);
  check_replies(bytes);
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::protocol_fuzz_one)
