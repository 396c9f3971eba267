#pragma once
// Codec of the dolly: its byte helpers, command builders, reply parsers,
// enumerations and records.
//
// Frames follow the common rules (N in cell 0, code in cell 1, arguments, 16-bit
// sum of cells 0..N-1 high byte first, len[0] = N + 2, return 0; replies read by
// fixed indices from the type byte, each field written as soon as it is read, a
// short frame RangeError at the first index it lacks). The dolly scales its real
// arguments itself: stored-pose move speed x 1000000, manual and free-move speeds
// x 100000, numeric slide target x 10 (all truncated toward zero).
//
// The dolly's readers are its own and all unsigned: 80 00 reads 32768 and FF FF
// FF FF reads 4294967295. They are deliberately not the slide module's or the
// jib's helpers.
//
// Three fields of the general status (state, rig layout, path type) select their
// member by declaration position, not by value: a byte past the last position is
// RangeError "index <n> out of range for length <count>". The two others (path
// creation state, calibration mode) are looked up by value: StateError for a
// value that no member has. The first such failure of each reply type is also
// logged as a warning, once per codec instance (one instance per unit).

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/protocol/generated/dore.h"

namespace daderuvid {

DADERUVID_DART_ENUM(LibDollyStandardCircleType,
    (SLIDE, 0), (DOLLY, 1), (CURVE, 2), (THREE_SIXTY, 3), (INSTANT_PATH, 4), (FREE_PATH, 5), (NONE, 6));

DADERUVID_DART_ENUM(LibDollyPathCreateState,
    (IDLE, 0), (WAIT_FOR_INITIAL_ROTATION, 1), (INITIAL_ROTATION_CONFIRMED, 2), (CURVE_MOVING_TO_SECOND_POSE, 4),
    (CURVE_WAITING_AT_SECOND_POSE, 5), (CURVE_RETURN_TO_INITIAL_POSE, 6), (WAIT_FOR_HEAD_DOLLY_ORIENTATION, 7),
    (FREE_PATH_WAITING_FOR_POINTS, 8), (FREE_PATH_FINALISE, 9));

// The kind of path the unit is to create (path_create_start_procedure). Its
// numbers on the wire are those of PATH_CREATE_TYPE_CODES, not these values.
DADERUVID_DART_ENUM(LibDollyDollyPathCreateType,
    (LINEAR, 0), (DOLLY, 1), (CURVE, 2), (THREE_SIXTY, 3), (INSTANT, 4), (FREE_PATH, 5), (NONE, 6));

// Reply types (byte 0 of every reply), matched by value by the reply decoders.
DADERUVID_DART_ENUM(LibDollyDollyBleResponse,
    (GUI_RESPONSE, 0), (VERSION, 1), (GENERAL_STATUS, 2), (KEYPOSE_UNIQUE_ID_RESPONSE, 3), (TIMELAPSE_STATUS, 4),
    (STOPMOTION_STATUS, 5), (NUMERIC_DATA_RESPONSE, 6), (MODE360_STATUS_RESPONSE, 7),
    (STOPMOTION_SHOT_LIST_RESPONSE, 8), (SETTINGS, 9), (REMOTE_CONTROLLER_VERSION, 10),
    (SDK_RESPONSE_UNIVERSAL, 24), (NUMERIC_LIMIT_RESPONSE_UNIVERSAL, 26));

DADERUVID_DART_ENUM(LibDollyDollyState,
    (IDLE, 0), (STOPPING, 1), (PLANNED_MOVING, 2), (MANUAL_SLIDE_MOVING, 3), (FREE_MOVING, 4));

DADERUVID_DART_ENUM(LibDollyCalibrationMode,
    (IDLE, 0), (CLEAR_COORDINATES, 1), (THIS_IS360DEGREE, 2), (THIS_IS200CM, 3), (STEPPER_OFFSET_IDLE, 4),
    (STEPPER_OFFSET_START, 5), (STEPPER_OFFSET_LEFT, 6), (STEPPER_OFFSET_RIGHT, 7), (STEPPER_OFFSET_SAVE, 8),
    (ABORT, 9));

struct LibDollyDollyVersionData {
  std::int64_t unique_id_low = 0;
  std::int64_t unique_id_mid = 0;
  std::int64_t unique_id_high = 0;
  std::int64_t hardware_version_minor = 0;
  std::int64_t hardware_version_major = 0;
  std::int64_t firmware_version_minor = 0;
  std::int64_t firmware_version_major = 0;

  bool operator==(const LibDollyDollyVersionData&) const = default;
};

struct LibDollySettings {
  std::int64_t is_buzzer_muted = 0;
  std::int64_t trigger_duration_ms = 0;
  std::int64_t power_led_brightness = 0;
  std::int64_t live_mode_enabled = 0;

  bool operator==(const LibDollySettings&) const = default;
};

// A move between two stored poses, sent by slide().
struct LibDollySlide {
  std::int64_t start_index = 0;
  std::int64_t aim_index = 0;
  std::int64_t is_loop_enabled = 0;
  double relative_speed = 0.0;
  double fixed_duration_sec = 0.0;  // not sent
  double accel_ratio = 0.0;

  bool operator==(const LibDollySlide&) const = default;
};

// The decoded general status. One-bit fields hold 0 or 1.
struct LibDollyStatus {
  std::int64_t battery_level = 0;
  std::int64_t mode360_busy = 0;
  std::int64_t mode360_running = 0;
  LibDollyDollyState state = LibDollyDollyState::IDLE;
  std::array<std::int64_t, 12> keypose_valid{};  // one 0/1 flag per stored pose slot
  std::int64_t keypose_start_index = 0;
  std::int64_t keypose_aim_index = 0;
  double move_percentage = 0.0;
  std::int64_t slip_detected = 0;
  std::int64_t have_valid_path = 0;
  std::int64_t path_disturbed = 0;
  std::int64_t path_creation_is_running = 0;
  std::int64_t path_recovery_is_running = 0;
  LibDollyPathCreateState path_create_state = LibDollyPathCreateState::IDLE;
  double move_duration_sec = 0.0;
  std::int64_t is_power_mode_enabled = 0;
  std::int64_t is_timelapse_running = 0;
  std::int64_t stopmotion_busy = 0;
  std::int64_t is_stopmotion_running = 0;
  DdvSetup ddv_setup = DdvSetup::NONE;
  LibDollyStandardCircleType path_type = LibDollyStandardCircleType::SLIDE;
  std::int64_t is_locating = 0;
  std::int64_t numeric_move_is_running = 0;
  LibDollyCalibrationMode current_calibration_mode = LibDollyCalibrationMode::IDLE;
  double chain_motion_percentage_completed = 0.0;

  bool operator==(const LibDollyStatus&) const = default;
};

struct LibDollyTimelapseStatus {
  std::int64_t pause_flag = 0;
  std::int64_t total_pause_sec = 0;
  std::int64_t shot_counter_until = 0;
  std::int64_t how_long_are_we_here_for_sec = 0;
  std::int64_t shot_counter_total_planned = 0;
  std::int64_t start_time_epoch = 0;
  std::int64_t postpone_time_sec = 0;
  std::int64_t remaining_time_sec = 0;

  bool operator==(const LibDollyTimelapseStatus&) const = default;
};

struct LibDollyStopmotionStatus {
  std::int64_t current_frame = 0;
  std::int64_t shot_counter_until = 0;
  std::int64_t shot_counter_total_planned = 0;

  bool operator==(const LibDollyStopmotionStatus&) const = default;
};

struct LibDollyMode360Status {
  std::int64_t is_automatic = 0;
  std::int64_t shot_counter_until = 0;
  std::int64_t shot_counter_total_planned = 0;

  bool operator==(const LibDollyMode360Status&) const = default;
};

namespace dolly {
// (reg & (1 << bit)) >> bit: 1 or 0 for a byte and a bit of 0..7; 0 for bit >= 64;
// ArgumentError "negative shift: <bit>" for a negative bit.
std::int64_t util_check_bit(std::int64_t reg, std::int64_t bit);
// The low 32 (16) bits of val, most significant byte first, from offset on.
void util_put32b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val);
void util_put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val);
// Big-endian readers, none sign-extended: make_u32b and make32b are identical.
std::int64_t util_make_u32b(std::span<const std::int64_t> ptr, std::int64_t base);
std::int64_t util_make32b(std::span<const std::int64_t> ptr, std::int64_t base);
std::int64_t util_make_u24b(std::span<const std::int64_t> ptr, std::int64_t base);
std::int64_t util_make16b(std::span<const std::int64_t> ptr, std::int64_t base);
// The sum of cells 0..len-1, wrapping, its low 16 bits high byte first at len
// and len+1. Returns 0.
std::int64_t append_checksum(std::span<std::int64_t> ptr, std::int64_t len);
// The status parser's bit test: util_check_bit unchanged.
std::int64_t get_bit_value(std::int64_t reg, std::int64_t bit);

// Byte 2 of command 8 that starts a path of each kind. Command 8 carries the
// steps of the procedure in the same number space: 4 finalises a curve, 5
// confirms the initial rotation, 6 aborts, 7 confirms the head and dolly
// orientation.
struct PathCreateTypeCode {
  LibDollyDollyPathCreateType type;
  std::int64_t code;
};
inline constexpr std::array<PathCreateTypeCode, 7> PATH_CREATE_TYPE_CODES{{
    {LibDollyDollyPathCreateType::LINEAR, 0},
    {LibDollyDollyPathCreateType::DOLLY, 1},
    {LibDollyDollyPathCreateType::CURVE, 3},
    {LibDollyDollyPathCreateType::THREE_SIXTY, 2},
    {LibDollyDollyPathCreateType::INSTANT, 8},
    {LibDollyDollyPathCreateType::FREE_PATH, 9},
    {LibDollyDollyPathCreateType::NONE, 10},
}};
}  // namespace dolly

class LibDolly {
 public:
  using Frame = std::span<const std::int64_t>;
  using Buffer = std::span<std::int64_t>;

  LibDolly() = default;
  LibDolly(const LibDolly&) = delete;
  LibDolly& operator=(const LibDolly&) = delete;

  // 03 C9: the layout's value (not its position) in byte 2.
  std::int64_t configuration_set(Buffer ptr, Buffer len, DdvSetup configuration) const;
  // 02 15 (GENERAL_STATUS).
  std::int64_t status_get(Buffer ptr, Buffer len) const;
  // Reads a general status reply (at least 17 cells) into arg.
  std::int64_t status_parse(Frame ptr, LibDollyStatus& arg) const;
  // 07 0D: slot, 32-bit unique id.
  std::int64_t store_location(Buffer ptr, Buffer len, std::int64_t slot_index, std::int64_t unique_id) const;
  // 03 0E: slot.
  std::int64_t delete_location(Buffer ptr, Buffer len, std::int64_t slot_index) const;
  // Three unsigned 32-bit numbers into unique_id_buff[0..2].
  std::int64_t keypose_unique_id_parse(Frame ptr, std::span<std::int64_t> unique_id_buff) const;
  // 0B 16: start and aim index cut to 8 bits, speed x 1000000 (32-bit),
  // acceleration ratio x 32000 (16-bit), loop flag.
  std::int64_t slide(Buffer ptr, Buffer len, const LibDollySlide& arg) const;
  // 02 02.
  std::int64_t abort_motion(Buffer ptr, Buffer len) const;
  // 06 0B: speed x 100000, 32-bit.
  std::int64_t manual_slide_fixed_reflex(Buffer ptr, Buffer len, double x_spd) const;
  // 02 17 (VERSION).
  std::int64_t version_info_get(Buffer ptr, Buffer len) const;
  std::int64_t version_info_parse(Frame ptr, LibDollyDollyVersionData& arg) const;
  std::int64_t timelapse_status_parse(Frame ptr, LibDollyTimelapseStatus& arg) const;
  std::int64_t stopmotion_status_parse(Frame ptr, LibDollyStopmotionStatus& arg) const;
  // Flags of shots 0..min(count, 1399) into shot_list (count read unsigned).
  std::int64_t stopmotion_shot_list_parse(Frame ptr, std::span<std::int64_t> shot_list) const;
  std::int64_t mode360_parse_status(Frame ptr, LibDollyMode360Status& arg) const;
  // 03 18.
  std::int64_t settings_buzzer_muted_set(Buffer ptr, Buffer len, std::int64_t is_buzzer_muted) const;
  // 06 19: 32-bit milliseconds.
  std::int64_t settings_trigger_duration_set(Buffer ptr, Buffer len, std::int64_t trigger_duration_ms) const;
  // 02 1A (SETTINGS).
  std::int64_t settings_read(Buffer ptr, Buffer len) const;
  // Byte 10 (live mode) is read only when has_live_mode; otherwise the field is 0.
  std::int64_t settings_parse(Frame ptr, LibDollySettings& arg, bool has_live_mode) const;
  // 06 1C: 32-bit milliseconds.
  std::int64_t trigger_test(Buffer ptr, Buffer len, std::int64_t trigger_duration_ms) const;
  // 03 1D.
  std::int64_t power_mode_enable(Buffer ptr, Buffer len, std::int64_t is_power_mode_enabled) const;
  // 0A 0A: linear speed then angular speed (note the order of the arguments),
  // each x 100000, 32-bit.
  std::int64_t free_move(Buffer ptr, Buffer len, double angular_speed, double linear_speed) const;
  // 03 08: the type's code from PATH_CREATE_TYPE_CODES.
  std::int64_t path_create_start_procedure(Buffer ptr, Buffer len, LibDollyDollyPathCreateType type_) const;
  // 03 08 07.
  std::int64_t path_create_head_dolly_orientation_ok(Buffer ptr, Buffer len) const;
  // 03 08 05.
  std::int64_t path_create_initial_rotation_ok(Buffer ptr, Buffer len) const;
  // 03 08 04.
  std::int64_t path_create_curve_finalise(Buffer ptr, Buffer len) const;
  // 03 08 06.
  std::int64_t path_create_abort(Buffer ptr, Buffer len) const;
  // 02 0C.
  std::int64_t path_recover(Buffer ptr, Buffer len) const;
  // 07 28 00: centimetres x 10 truncated, 32-bit.
  std::int64_t numeric_control_slider_move(Buffer ptr, Buffer len, double setp_cm) const;
  // 03 2A (NUMERIC_DATA_RESPONSE).
  std::int64_t numeric_control_read(Buffer ptr, Buffer len, std::int64_t ind) const;
  // ind[0] = byte 1, setp_cm[0] = the unsigned 32-bit value / 1000 (negative
  // positions arrive as 2147483.648 or more; the decoders fold them back).
  std::int64_t numeric_control_parse(Frame ptr, std::span<std::int64_t> ind, std::span<double> setp_cm) const;
  // 03 3B.
  std::int64_t chain_mode_go_location(Buffer ptr, Buffer len, std::int64_t ind) const;
  // 04 66 00 flag.
  std::int64_t settings_live_mode_set(Buffer ptr, Buffer len, std::int64_t live_mode_enabled) const;

 private:
  template <class E>
  E by_position(std::int64_t byte, const char* field) const;
  template <class E>
  E by_value(std::int64_t byte, const char* field) const;
  void note_unknown(const char* field, std::int64_t byte) const;

  // Reply types whose discarded replies were logged, one bit per type value.
  mutable std::atomic<std::uint64_t> logged_reply_types_{0};
};

}  // namespace daderuvid
