#pragma once
// The focus motor's codec: its byte packers, enumerations, reply records, the
// command builders and the reply parsers.
//
// Builders write one command frame into the caller's buffer: N (the bytes before
// the checksum, this one included), the command code, the arguments, then the
// 16-bit big-endian sum of cells 0..N-1. They set len[0] to N + 2, leave the cells
// past the frame untouched and return 0. Real arguments go out as to_int of the
// argument times its scale (truncated, never rounded, cut to the field's width);
// a non-finite product fails with to_int's ArgumentError before len[0] is set.
// Nothing is clamped or range-checked.
//
// Parsers take the whole reply (type byte at 0, the sum in the last two cells,
// neither read) and fill the record they are given, field by field in the order of
// the reply's layout; they check no length. A read past the end of the reply, or a
// byte decoded by position past an enumeration's last member, is a RangeError; an
// insert-result byte that no member has is a StateError. Either leaves the fields
// assigned before it with their new values and the later ones as they were.
//
// The codec keeps no state: one object serves every unit and thread at once.

#include <array>
#include <cstdint>
#include <span>

#include "daderuvid/protocol/dartcore.h"

namespace daderuvid {

// The rig layout the configuration command sends and the general status reports.
// Positions 0..21 equal the values; BOOTING_UP, FIRMWARE_ERROR and IGNORE sit at
// positions 22..24 (not at 25..27 as in DdvSetup, which has three members more).
// The status byte is decoded by position; the configuration command writes the value.
DADERUVID_DART_ENUM(LibDorazOvirDdvSetup,
    (NONE, 0), (PAN_ONLY, 1), (TILT_ONLY, 2), (PAN_TILT, 3), (SLIDE_ONLY, 4), (DOLLY_ONLY, 5),
    (PAN_AND_SLIDE, 6), (TILT_AND_SLIDE, 7), (PAN_AND_DOLLY, 8), (TILT_AND_DOLLY, 9), (PAN_TILT_AND_SLIDE, 10),
    (PAN_TILT_AND_DOLLY, 11), (GROUP_MEMBER, 12), (PAN_AND_JIB, 13), (TILT_AND_JIB, 14), (PAN_TILT_AND_JIB, 15),
    (JIB_ONLY, 16), (PAN_AND_JIB_DARUVUZ, 17), (TILT_AND_JIB_DARUVUZ, 18), (PAN_TILT_AND_JIB_DARUVUZ, 19),
    (JIB_DARUVUZ_ONLY, 20), (FOLLOW_FOCUS_ONLY, 21), (BOOTING_UP, 96), (FIRMWARE_ERROR, 112), (IGNORE, 127));

// Reply types (byte 0 of a reply), matched by value. The spelling REPONSE is the
// one the reply decoders use.
DADERUVID_DART_ENUM(LibDorazOvirBleResponse,
    (GUI_RESPONSE, 0), (VERSION, 1), (SETTINGS, 2), (GENERAL_STATUS, 3), (KEYPOSE_DATA_RESPONSE, 4),
    (NUMERIC_DATA_RESPONSE, 5), (KEYPOSE_UNIQUE_ID_RESPONSE, 6), (LENS_LEARNING_STATUS_RESPONSE, 7),
    (REMOTE_CONTROLLER_VERSION, 8), (SDK_RESPONSE_UNIVERSAL, 24), (CANBUS_INFO_REPONSE_UNIVERSAL, 25),
    (NUMERIC_LIMIT_RESPONSE_UNIVERSAL, 26));

// What the motor is doing; decoded by position, and KEYPOSE_MOVING (3) is
// declared before BRUSHLESS_CALIBRATING (2).
DADERUVID_DART_ENUM(LibDorazOvirState,
    (IDLE, 0), (LENS_CALIBRATING, 1), (KEYPOSE_MOVING, 3), (BRUSHLESS_CALIBRATING, 2), (MANUAL_SLIDE, 4),
    (NUMERIC_MOVE_RUNNING, 5), (DYNAMIC_MOVE_RUNNING, 6), (LENS_LOADING_SEARCH_INFINITY, 7),
    (LENS_LOADING_SEARCH_MACRO, 8));

// The lens-learning step; decoded by position.
DADERUVID_DART_ENUM(LibDorazOvirLensLearningState,
    (IDLE, 0), (LOCATING_MACRO, 1), (WAITING_MACRO_CONFIRMATION, 2), (LOCATING_INFINITY, 3),
    (LOCATING_KEYFRAME, 4), (WAITING_FOR_INFINITY_CONFIRMATION, 5), (WAITING_FOR_DISTANCE, 6), (STOPPING, 7));

// The result of the last insertion of lens-model data; decoded by value through
// from_value, which fails with StateError for a value no member has. INVALID is
// only the record's default: no reply byte gives it.
DADERUVID_DART_ENUM(LibDorazOvirLensModelDataInsertResult, (INVALID, -1), (OK, 0), (RANGE_ERROR, 1), (FINISHED, 2));

// The general status. The flags hold 0 or 1.
struct LibDorazOvirStatus {
  LibDorazOvirState state = LibDorazOvirState::IDLE;
  LibDorazOvirDdvSetup configuration = LibDorazOvirDdvSetup::NONE;
  double battery_level = 0.0;  // percent, a whole number from one byte
  std::int64_t is_simple_focus_calibration_done = 0;
  std::int64_t focus_direction_calibration_done = 0;
  std::int64_t is_work_as_zoom = 0;
  std::int64_t is_lens_calibrated = 0;
  std::int64_t is_brushless_calibrated = 0;
  std::int64_t is_loop_enabled = 0;
  double move_percentage = 0.0;    // a fraction: 1.0 is 100 %
  double move_duration_sec = 0.0;  // seconds
  std::array<std::int64_t, 6> keypose_valid{};  // 1 where stored pose slot i holds a pose
  std::int64_t keypose_current_aim_index = 0;    // -8..7
  std::int64_t keypose_current_start_index = 0;  // -8..7
  LibDorazOvirLensLearningState lens_learning_state = LibDorazOvirLensLearningState::IDLE;

  bool operator==(const LibDorazOvirStatus&) const = default;
};

// The lens-learning status.
struct LibDorazOvirLensLearningStatus {
  std::int64_t ind = 0;
  double dist_cm = 0.0;
  std::int64_t pos_enc = 0;  // signed 24-bit encoder counts
  double min_dist_cm = 0.0;
  double max_dist_cm = 0.0;
  std::int64_t travel_distance_enc = 0;  // signed 24-bit encoder counts
  LibDorazOvirLensModelDataInsertResult last_insert_result = LibDorazOvirLensModelDataInsertResult::INVALID;

  bool operator==(const LibDorazOvirLensLearningStatus&) const = default;
};

// The version reply.
struct LibDorazOvirVersionData {
  std::int64_t unique_id_low = 0;
  std::int64_t unique_id_mid = 0;
  std::int64_t unique_id_high = 0;
  std::int64_t hardware_version_minor = 0;
  std::int64_t hardware_version_major = 0;
  std::int64_t firmware_version_minor = 0;
  std::int64_t firmware_version_major = 0;

  bool operator==(const LibDorazOvirVersionData&) const = default;
};

// The settings reply.
struct LibDorazOvirSettings {
  std::int64_t auto_power_off_sec = 0;

  bool operator==(const LibDorazOvirSettings&) const = default;
};

class LibDorazOvir {
 public:
  // --- Byte packers. Positions pass through idx (RangeError "negative index: <p>"),
  // a position past the end is the RangeError of the access; a writer keeps the
  // bytes it stored before a failing position.

  // Bit number `bit` of reg, 0 or 1; 0 for bit >= 64. ArgumentError
  // "negative shift: <bit>" for a negative bit.
  static std::int64_t check_bit(std::int64_t reg, std::int64_t bit);
  // The low 32 bits of value, most significant byte first, at offset..offset+3.
  static void put32b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t value);
  // The low 16 bits of value, high byte first, at offset and offset+1.
  static void put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t value);
  // Four cells read as an unsigned 32-bit number (never sign-extended).
  static std::int64_t make32b(std::span<const std::int64_t> ptr, std::int64_t base);
  // Three cells read as a signed 24-bit number.
  static std::int64_t make_s24b(std::span<const std::int64_t> ptr, std::int64_t base);
  // Two cells read as an unsigned 16-bit number.
  static std::int64_t make16b(std::span<const std::int64_t> ptr, std::int64_t base);
  // Writes the sum of cells 0..len-1 (wrapping to 64 bits), its low 16 bits high
  // byte first, at len and len+1: the family-independent checksum
  // (DaderuvidDore::append_checksum). Returns 0. A negative len adds nothing and
  // fails on the write.
  static std::int64_t append_checksum(std::span<std::int64_t> ptr, std::int64_t len);

  // --- Builders (code in brackets).

  // Rig layout (201): the member's value.
  std::int64_t configuration_set(Cells& ptr, Cells& len, LibDorazOvirDdvSetup configuration) const;
  // General status request (17): 02 11 00 13.
  std::int64_t status_get(Cells& ptr, Cells& len) const;
  // Reads a general status reply (type 3); the highest offset read is 12.
  std::int64_t status_parse(std::span<const std::int64_t> ptr, LibDorazOvirStatus& arg) const;
  // Store the current position in a pose slot (14), with a 32-bit identifier.
  std::int64_t keypose_store(Cells& ptr, Cells& len, std::int64_t slot_index, std::int64_t unique_id) const;
  // Delete a stored pose (15).
  std::int64_t keypose_delete(Cells& ptr, Cells& len, std::int64_t slot_index) const;
  // Reads the unique ids of the six pose slots (reply type 6) into
  // unique_id_buff[0..5]; the highest offset read is 24.
  std::int64_t unique_id_parse(std::span<const std::int64_t> ptr, std::span<std::int64_t> unique_id_buff) const;
  // Stop every motion (4).
  std::int64_t motion_abort(Cells& ptr, Cells& len) const;
  // Brushless motor calibration (9).
  std::int64_t brushless_calibration(Cells& ptr, Cells& len) const;
  // Manual drive with the reflex factor fixed at 0.9: what manual_slide gives.
  std::int64_t manual_slide_fixed_reflex(Cells& ptr, Cells& len, double x_spd) const;
  // Manual drive (18): speed and reflex factor, each × 32000 in 16 bits.
  std::int64_t manual_slide(Cells& ptr, Cells& len, double x_spd, double y_kf) const;
  // Version request (19).
  std::int64_t version_info_get(Cells& ptr, Cells& len) const;
  // Reads a version reply (type 1); the highest offset read is 15.
  std::int64_t version_info_parse(std::span<const std::int64_t> ptr, LibDorazOvirVersionData& arg) const;
  // Auto power-off time in seconds (20), 32 bits.
  std::int64_t settings_auto_power_off_set(Cells& ptr, Cells& len, std::int64_t auto_power_off_sec) const;
  // Settings request (21).
  std::int64_t settings_read(Cells& ptr, Cells& len) const;
  // Reads a settings reply (type 2); the highest offset read is 4.
  std::int64_t settings_parse(std::span<const std::int64_t> ptr, LibDorazOvirSettings& arg) const;
  // Numeric read-out request (22): 255 the current position, 0..5 a pose slot's.
  std::int64_t numeric_control_read(Cells& ptr, Cells& len, std::int64_t ind) const;
  // Reads a numeric read-out (type 5) into the three holders, in this order; the
  // highest offset read is 9. Both values are unsigned.
  std::int64_t numeric_control_parse(std::span<const std::int64_t> ptr, std::int64_t& ind, double& focus_setp_cm,
                                     double& focus_setp_percent) const;
  // Move to a percentage of the lens travel (46), in thousandths of a percent, 32 bits.
  std::int64_t numeric_control_move_percentage(Cells& ptr, Cells& len, double focus_setp_percent) const;
  // Lens-learning status request (32).
  std::int64_t lens_learn_status_get(Cells& ptr, Cells& len) const;
  // Reads a lens-learning status (type 7); the highest offset read is 14.
  std::int64_t lens_learn_status_parse(std::span<const std::int64_t> ptr, LibDorazOvirLensLearningStatus& arg) const;
};

}  // namespace daderuvid
