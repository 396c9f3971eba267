#pragma once
// The family-independent codec: the command/reply frame checksum, the shared
// enumerations, the messages every unit understands and the advertisement data.
//
// Frames. A command frame is N + 2 cells: N (the count of bytes before the
// checksum, this one included), the command code, the arguments, then the 16-bit
// big-endian sum of cells 0..N-1. A reply frame is its type byte, the payload and
// the same checksum over everything before it.
//
// Builder convention, kept by every family's builders: a builder takes the build
// buffer (cells, zeroed and sized by the caller) and the length cell, then its
// own arguments; writes N into cell 0, the code into cell 1 and the arguments
// from cell 2; closes the frame with its family's checksum routine over N read
// back from cell 0; stores N + 2 into the length cell; and returns 0. Callers take
// the frame's length from cell 0 alone.
//
// Buffer positions go through idx(): a negative one is RangeError
// "negative index: <pos>", one past the end RangeError of the access. Cells
// written before a failure stay written.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "daderuvid/protocol/dartcore.h"

namespace daderuvid {

// Module-level packers of this codec (not re-exported by protocol/dore.h).
namespace dore {
// The low 16 bits of val's two's complement, high byte first, at offset and offset+1.
void put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val);
// (cell base << 8) | cell base+1, read unsigned: 0..65535 for cells holding bytes.
std::int64_t make16b(std::span<const std::int64_t> ptr, std::int64_t base);
}  // namespace dore

// Model numbers of units.
DADERUVID_DART_ENUM(DdvDevice,
    (SLIDE_MODULE, 0), (RIRE_VEDO, 1), (RIRE_VEDO_PRO, 2), (ZUDA_REZ, 3), (DUDURUZ_ERI, 4), (DUDER_UZED, 5),
    (ZUVOVA_ZUV_PRO, 6), (ZUVOVA_ZUV, 7), (RUDOD_IDA, 8), (DUDER_UZED_PRO, 9), (VEV_ADA, 10), (CONTROLLER, 11),
    (SLIDE_MODULE_V3, 12), (PAN_MODULE_FOR_VEV_ADA, 13), (VEV_ADA_MK2, 14), (DORAZ_OVIR_PRO, 15),
    (RIRE_VEDO_V2, 16), (RIRE_VEDO_PRO_V2, 17), (VISION_MODULE, 18), (RUDOD_IDA_V2, 19), (RIRE_VEDO_V3, 20),
    (RIRE_VEDO_PRO_V3, 21), (TRIPOD, 22), (VEV_ADA_V3, 23), (JIB_DARUVUZ_V3, 24), (FOCUS_MODULE_V3, 25),
    (ZUVOVA_ZUV_FM, 26), (DUDER_UZED_V2, 27), (RADIZA_ZEZI_V1, 28), (LINK_ADAPTER, 31),
    (GIMBAL_CONTROLLER, 32), (PAN_MODULE_FOR_JIB, 33), (DUZAZ_IZ_V1, 34), (SLIDE_MODULE_V1, 201),
    (NONE, 255));

// The role of a module in a group.
DADERUVID_DART_ENUM(DdvConfig,
    (PAN_TILT, 0), (PAN_ONLY, 1), (TILT_ONLY, 2), (DOLLY, 3), (SLIDER, 4), (JIB, 5), (REMOTE_CONTROLLER, 6),
    (DOESNT_MATTER, 7), (NONE, 255));

// Rig layouts a unit advertises, reports and is configured to. A value that no
// member has reads as NONE. Positions and values part from position 22 on.
DADERUVID_DART_ENUM_FALLBACK(DdvSetup, NONE,
    (NONE, 0), (PAN_ONLY, 1), (TILT_ONLY, 2), (PAN_TILT, 3), (SLIDE_ONLY, 4), (DOLLY_ONLY, 5),
    (PAN_AND_SLIDE, 6), (TILT_AND_SLIDE, 7), (PAN_AND_DOLLY, 8), (TILT_AND_DOLLY, 9), (PAN_TILT_AND_SLIDE, 10),
    (PAN_TILT_AND_DOLLY, 11), (GROUP_MEMBER, 12), (PAN_AND_JIB, 13), (TILT_AND_JIB, 14), (PAN_TILT_AND_JIB, 15),
    (JIB_ONLY, 16), (PAN_AND_JIB_DARUVUZ, 17), (TILT_AND_JIB_DARUVUZ, 18), (PAN_TILT_AND_JIB_DARUVUZ, 19),
    (JIB_DARUVUZ_ONLY, 20), (FOLLOW_FOCUS_ONLY, 21), (PAN_TILT_DOLLY_AND_JIB_DARUVUZ, 28),
    (PAN_TILT_DOLLY_AND_SLIDER, 29), (POSSIBLE_CANBUS_MASTER, 31), (BOOTING_UP, 96), (FIRMWARE_ERROR, 112),
    (IGNORE, 127));

// State of the unit's Wi-Fi radio chip.
DADERUVID_DART_ENUM(EspWifiState,
    (NONE, 0), (BOOTING, 1), (READY_TO_CONNECT, 2), (CONNECTING, 3), (GOT_IP, 4), (CONNECTION_TRIAL_FAILED, 5));

// Reply types (byte 0 of a reply frame) of the messages every unit understands.
DADERUVID_DART_ENUM(LibDaderuvidDoreResponse,
    (IOCTL_STATUS, 0), (WIFI_INFO_READOUT, 1), (CANBUS_INFO_READOUT, 25), (NUMERIC_LIMIT_READOUT, 26));

DADERUVID_DART_ENUM(LibDaderuvidDoreCanbusPairState, (IDLE, 0), (PING_RECEIVED, 1), (CONNECTING, 2), (CONNECTED, 3));

DADERUVID_DART_ENUM(LibDaderuvidDoreCanbusPairError,
    (NONE, 0), (IMPOSSIBLE_SCENARIO, 1), (DEVICE_FIRMWARE_UPDATE_REQUIRED, 2), (UNKNOWN, 3),
    (CANT_APPEND_DEVICE, 4));

// The I/O-control status reply. group_id 65535 means "in no group".
struct LibDaderuvidDoreIoctlStatus {
  std::int64_t group_id;
  std::array<DdvDevice, 2> group_member_dev;
  std::array<DdvConfig, 2> group_member_conf;
  bool auto_connect_enabled;
  EspWifiState wifi_state;
  std::int64_t wifi_channel;
  std::int64_t esp32_firmware_version_minor;
  std::int64_t esp32_firmware_version_major;

  bool operator==(const LibDaderuvidDoreIoctlStatus&) const = default;
};

// The CAN-bus pairing readout.
struct LibDaderuvidDoreCanbusInfo {
  LibDaderuvidDoreCanbusPairState canbus_pair_state;
  LibDaderuvidDoreCanbusPairError canbus_pair_error;

  bool operator==(const LibDaderuvidDoreCanbusInfo&) const = default;
};

// A unit's advertised service data.
struct LibDaderuvidDoreAdvData {
  std::vector<std::int64_t> mac;  // 6 bytes, in the order advertised
  std::int64_t group_id;          // 0..65535
  DdvSetup setup;
  std::int64_t wifi_channel;  // 0..15
  EspWifiState wifi_state;
  bool is_tilted;
  bool old_slide_module_connected;
  std::int64_t esp32_firmware_version_minor;
  std::int64_t esp32_firmware_version_major;
  std::int64_t device_firmware_version_minor;
  std::int64_t device_firmware_version_major;
  bool canbus_pairing_active;

  bool operator==(const LibDaderuvidDoreAdvData&) const = default;
};

class DaderuvidDore {
 public:
  // Writes the 16-bit sum of cells 0..len-1 (each cell added whole, the running
  // sum wrapping to 64 bits) into cells len and len+1, high byte first. Returns 0.
  static std::int64_t append_checksum(std::span<std::int64_t> ptr, std::int64_t len);
  // Checks the frame in cells 0..len-1, len counting the checksum: -1 when len is
  // below 2 (nothing read), 0 when the stored sum matches the low 16 bits of the
  // sum of cells 0..len-3, 1 when it does not. A len beyond the frame is RangeError.
  static std::int64_t checksum_control(std::span<const std::int64_t> ptr, std::int64_t len);
  static std::int64_t checksum_control(std::span<const std::uint8_t> ptr, std::int64_t len);

  // Add peer (code 1, 14 bytes): invites the unit with this MAC (element 0 first,
  // as advertised; elements written unchanged), model and role into group_id.
  static std::int64_t add_peer(std::span<std::int64_t> ptr, std::int64_t& ptr_len,
                               std::span<const std::int64_t> mac, DdvDevice device, DdvConfig config,
                               std::int64_t group_id);
  // I/O-control status request (code 2): 02 02 00 04.
  std::int64_t ioctl_status_get(std::span<std::int64_t> ptr, std::int64_t& ptr_len) const;
  // Reads an I/O-control status reply (type byte included) into status, which is
  // left unchanged on failure: RangeError for fewer than 12 bytes, StateError
  // "firstWhere: no matching element and no orElse given" for a model, role or
  // Wi-Fi state byte that no member has. Returns 0.
  static std::int64_t ioctl_status_parse(std::span<const std::int64_t> ptr, LibDaderuvidDoreIoctlStatus& status);
  // Reads advertised service data (at least 12 bytes; byte 12, the major
  // versions, is optional). ArgumentError
  // "Advertisement data too short (<n> bytes, need at least 12)".
  static LibDaderuvidDoreAdvData adv_parse(std::span<const std::int64_t> adv_data);
  static LibDaderuvidDoreAdvData adv_parse(std::span<const std::uint8_t> adv_data);
  // Set own group id (code 9, 6 bytes), the id cut to its low 16 bits.
  static std::int64_t group_id_self_set(std::span<std::int64_t> ptr, std::int64_t& ptr_len, std::int64_t group_id);
  // CAN-bus auto pair (code 197): 02 C5 00 C7.
  std::int64_t canbus_auto_pair(std::span<std::int64_t> ptr, std::int64_t& ptr_len) const;
  // CAN-bus info request (code 196): 02 C4 00 C6.
  std::int64_t canbus_info_get(std::span<std::int64_t> ptr, std::int64_t& ptr_len) const;
  // Reads a CAN-bus pairing readout (type byte included): a state or error value
  // that no member has reads as IDLE or NONE. RangeError for fewer than 3 bytes.
  static LibDaderuvidDoreCanbusInfo canbus_info_parse(std::span<const std::int64_t> buffer);
};

}  // namespace daderuvid
