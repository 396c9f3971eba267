#pragma once
// The Vision Module's own Bluetooth set-up link: the four requests (status, join a
// Wi-Fi network, open an access point, leave the network) and the status reply.
//
// A request is the command byte, its payload and the 16-bit big-endian sum of
// both (modulo 65536); there is no length byte. The join and access-point payload
// is the network name's UTF-8 bytes, one 0 byte, then the password's UTF-8 bytes
// running up to the check bytes.
//
// Every function is pure and may be called from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace daderuvid::vision_ble {

// What the Vision Module reports about itself. All integers unsigned.
struct ModuleStatusFrame {
  std::int64_t version_computer;      // 0..65535
  std::int64_t version_mcu;           // 0..65535
  std::int64_t uptime;                // seconds, 0..65535
  std::int64_t tracker_state;         // 0..255, carried through
  std::int64_t face_detection_state;  // 0..255, carried through
  std::int64_t network_state;         // 0 disconnected .. 5 access point
  std::int64_t hdmi_state;            // 0 no signal, 1 720p, 2 1080p, 3 unsupported
  std::int64_t battery;               // percent
  std::array<std::int64_t, 4> ip;     // octets in order
  std::vector<std::int64_t> mac;      // six bytes in order
  std::string ssid;                   // UTF-8; empty when the module names none

  bool operator==(const ModuleStatusFrame&) const = default;
};

// The status request: 14 00 14.
std::vector<std::uint8_t> status_get();
// Join the Wi-Fi network ssid with password (command 2). ArgumentError when
// either text is not well-formed UTF-8. Nothing else is checked: the caller keeps
// the name free of 0 bytes, which would make the frame ambiguous to the module.
std::vector<std::uint8_t> join_wifi(std::string_view ssid, std::string_view password);
// Open an access point named ssid protected by password (command 3); as join_wifi.
std::vector<std::uint8_t> create_access_point(std::string_view ssid, std::string_view password);
// Leave the network: 04 00 04.
std::vector<std::uint8_t> leave_wifi();

// Reads a status reply; std::nullopt when the bytes are not a complete one: fewer
// than 23 bytes, a type byte other than 0, or fewer name bytes than byte 22
// declares. Never fails: name bytes that are not UTF-8 become U+FFFD, one for
// each maximal ill-formed subsequence. Bytes after the name are not read and no
// checksum is checked.
std::optional<ModuleStatusFrame> parse_status(std::span<const std::uint8_t> data);

}  // namespace daderuvid::vision_ble

template <>
struct std::hash<daderuvid::vision_ble::ModuleStatusFrame> {
  std::size_t operator()(const daderuvid::vision_ble::ModuleStatusFrame& frame) const noexcept;
};
