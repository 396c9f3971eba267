#pragma once
// The motorised tripod's codec: its byte packers, enumerations, reply records,
// the command builders and the reply parsers.
//
// Builders write one command frame into the caller's buffer: N (the bytes before
// the checksum, this one included), the command code, for code 14 the settings
// sub-command, the arguments, then the 16-bit big-endian sum of cells 0..N-1. They
// set len[0] to N + 2, leave the cells past the frame untouched and return 0.
// Arguments are neither scaled, rounded nor clamped: they are cut to the field's
// low 16 or 32 bits.
//
// Parsers take the whole reply (type byte at 0, the sum in the last two cells,
// neither read) and fill the record they are given in place; they check no
// length. A read past the end is a RangeError and leaves the fields assigned
// before it with their new values; a state byte that no member has is a
// StateError before any field is written.
//
// The codec keeps no state: one object serves every unit and thread at once.

#include <cstdint>
#include <span>

#include "daderuvid/protocol/dartcore.h"

namespace daderuvid {

// Reply types (byte 0 of a reply), looked up by value. Only VERSION,
// GENERAL_STATUS and SETTINGS have parsers.
DADERUVID_DART_ENUM(LibTripodBleResponse,
    (GUI_RESPONSE, 0), (VERSION, 1), (GENERAL_STATUS, 2), (TIMELAPSE_STATUS, 3), (SETTINGS, 4),
    (REMOTE_CONTROLLER_VERSION, 5), (SDK_RESPONSE_UNIVERSAL, 24), (NUMERIC_LIMIT_RESPONSE_UNIVERSAL, 26));

// What the tripod is doing; decoded by value through from_value, which fails with
// StateError "firstWhere: no matching element and no orElse given" for 4..255.
DADERUVID_DART_ENUM(LibTripodTripodState, (IDLE, 0), (MOVING, 1), (LEVELING, 2), (LEVEL_CALIBRATING, 3));

// The general status.
struct LibTripodStatus {
  std::int64_t battery_level = 0;       // percent, rounded from hundredths
  std::int64_t tripod_height_perc = 0;  // column height in percent, the byte unchanged
  LibTripodTripodState state = LibTripodTripodState::IDLE;

  bool operator==(const LibTripodStatus&) const = default;
};

// The version reply.
struct LibTripodVersionData {
  std::int64_t unique_id_low = 0;
  std::int64_t unique_id_mid = 0;
  std::int64_t unique_id_high = 0;
  std::int64_t hardware_version_minor = 0;
  std::int64_t hardware_version_major = 0;
  std::int64_t firmware_version_minor = 0;
  std::int64_t firmware_version_major = 0;

  bool operator==(const LibTripodVersionData&) const = default;
};

// The settings reply.
struct LibTripodSettings {
  bool is_buzzer_muted = false;
  std::int64_t auto_power_off_min = 0;
  std::int64_t trigger_duration_ms = 0;

  bool operator==(const LibTripodSettings&) const = default;
};

class LibTripod {
 public:
  // --- Byte packers; the same results as the focus motor codec's namesakes.
  // Positions pass through idx (RangeError "negative index: <p>"), a position past
  // the end is the RangeError of the access.

  // The low 16 bits of val, high byte first, at offset and offset+1.
  static void lib_tripod_put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val);
  // The low 32 bits of val, most significant byte first, at offset..offset+3.
  static void lib_tripod_put32b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val);
  // Four cells read as an unsigned 32-bit number.
  static std::int64_t lib_tripod_make32b(std::span<const std::int64_t> ptr, std::int64_t base);
  // Two cells read as an unsigned 16-bit number.
  static std::int64_t lib_tripod_make16b(std::span<const std::int64_t> ptr, std::int64_t base);
  // The sum of cells 0..len-1 through lib_tripod_put16b at len and len+1. Returns 0.
  static std::int64_t lib_tripod_append_checksum(std::span<std::int64_t> ptr, std::int64_t len);

  // --- Builders (code, sub-command) and parsers.

  // General status request (0): 02 00 00 02.
  std::int64_t status_get(Cells& ptr, Cells& len) const;
  // Reads a general status reply (type 2): bytes 1..4 only.
  std::int64_t status_parse(std::span<const std::int64_t> ptr, LibTripodStatus& arg) const;
  // Stop (1).
  std::int64_t motion_abort(Cells& ptr, Cells& len) const;
  // Start automatic levelling (5).
  std::int64_t auto_level_start(Cells& ptr, Cells& len) const;
  // Drive the column (6): positive extends, negative retracts, 0 stops; 32 bits.
  std::int64_t tripod_move(Cells& ptr, Cells& len, std::int64_t relative_speed) const;
  // Version request (13).
  std::int64_t version_get(Cells& ptr, Cells& len) const;
  // Reads a version reply (type 1); the highest offset read is 15.
  std::int64_t version_parse(std::span<const std::int64_t> ptr, LibTripodVersionData& arg) const;
  // Settings request (14, 0).
  std::int64_t settings_get(Cells& ptr, Cells& len) const;
  // Reads a settings reply (type 4); the highest offset read is 5.
  std::int64_t settings_parse(std::span<const std::int64_t> ptr, LibTripodSettings& arg) const;
  // Buzzer mute (14, 1): 1 or 0.
  std::int64_t settings_buzzer_muted_set(Cells& ptr, Cells& len, bool is_buzzer_muted) const;
  // Trigger pulse length in milliseconds (14, 2), 16 bits.
  std::int64_t settings_trigger_duration_set(Cells& ptr, Cells& len, std::int64_t trigger_duration_ms) const;
  // Auto power-off time in minutes (14, 3), 16 bits.
  std::int64_t settings_auto_power_off_set(Cells& ptr, Cells& len, std::int64_t auto_power_off_min) const;
  // Fire a test trigger pulse (15).
  std::int64_t trigger_duration_test(Cells& ptr, Cells& len) const;
};

}  // namespace daderuvid
