#pragma once
// Codec of the slide module (a motorised camera slider): the command builders,
// the reply parsers, the enumerations and the records they fill.
//
// Builders take the build buffer and the one-cell length cell, write N into cell
// 0, the code into cell 1 and the arguments from cell 2, close the frame with
// append_checksum over N, set len[0] = N + 2 and return 0. Single-byte arguments
// are stored as given (callers keep them within 0..255); the packers of
// LibSlideModuleUtil cut multi-byte fields to their width in two's complement.
//
// Parsers take the whole reply frame (type byte at index 0, checksum last, no
// length byte), read fixed indices and fill the record or lists they are given,
// each field as soon as it is read. A frame too short for a read is RangeError
// at that index; the fields written before it stay written. An enumerated byte
// that no member has is StateError "firstWhere: no matching element and no
// orElse given"; the first such failure of each reply type is also logged as a
// warning, once per codec instance (one instance per unit), so a unit whose
// status keeps being discarded shows up in the diagnostic log.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/protocol/generated/slide_module_util.h"

namespace daderuvid {

inline constexpr std::int64_t lib_slide_module_min_speed = 10;
inline constexpr std::int64_t lib_slide_module_max_speed = 1080;
inline constexpr std::int64_t lib_slide_module_max_position = 8000;

DADERUVID_DART_ENUM(LibSlideModulePlacementType,
    (ON_TRIPOD_MODULE_LEFT_SIDE, 0), (ON_TRIPOD_MODULE_RIGHT_SIDE, 1), (ON_GROUND_MODULE_LEFT_SIDE, 2),
    (ON_GROUND_MODULE_RIGHT_SIDE, 3));

// The slide module's own list of rig layouts (the first 13 of DdvSetup), the
// argument of configuration_set.
DADERUVID_DART_ENUM(LibSlideModuleDdvSetup,
    (NONE, 0), (PAN_ONLY, 1), (TILT_ONLY, 2), (PAN_TILT, 3), (SLIDE_ONLY, 4), (DOLLY_ONLY, 5),
    (PAN_AND_SLIDE, 6), (TILT_AND_SLIDE, 7), (PAN_AND_DOLLY, 8), (TILT_AND_DOLLY, 9), (PAN_TILT_AND_SLIDE, 10),
    (PAN_TILT_AND_DOLLY, 11), (GROUP_MEMBER, 12));

// Reply types (byte 0 of every reply). Matched by value by the reply decoders.
DADERUVID_DART_ENUM(LibSlideModuleSliderBleResponse,
    (GUI_RESPONSE, 0), (VERSION, 1), (GENERAL_STATUS, 2), (SLIDER_LOCATIONS_READBACK, 3), (TIMELAPSE_STATUS, 4),
    (TIMELAPSE_FPS_READBACK, 5), (CONFIGURATION, 6), (SLIDE_POS_UNIQUE_ID_RESPONSE, 7),
    (STOPMOTION_STATUS_RESPONSE, 8), (NUMERIC_DATA_RESPONSE, 9), (STOPMOTION_SHOT_LIST_RESPONSE, 10),
    (SDK_REPONSE_UNIVERSAL, 24), (CANBUS_INFO_REPONSE_UNIVERSAL, 25), (NUMERIC_LIMIT_RESPONSE_UNIVERSAL, 26));

DADERUVID_DART_ENUM(LibSlideModuleSliderState,
    (IDLE, 0), (SLIDING, 2), (TIMELAPSING, 3), (STOPMOTION_RUNNING, 4), (POSITIONING, 5), (MANUAL_SLIDE, 14),
    (NUMERIC_MOVE_RUNNING, 15));

DADERUVID_DART_ENUM(LibSlideModuleInclineMode, (INVALID, 0), (FLAT, 1), (SAFE, 2), (DANGER, 3));

DADERUVID_DART_ENUM(LibSlideModuleParkMode, (IDLE, 0), (POSITIONING, 1), (PARKED, 2));

DADERUVID_DART_ENUM(LibSlideModuleVerticalModuleMode, (IDLE, 0), (ACTIVE, 1), (ACTIVE_WARNING, 2));

struct LibSlideModuleTimelapseStatus {
  std::int64_t pause_flag = 0;
  std::int64_t total_pause_sec = 0;
  std::int64_t start_time_epoch = 0;
  std::int64_t postpone_time_sec = 0;
  std::int64_t shot_counter_until = 0;
  std::int64_t shot_counter_total_planned = 0;
  std::int64_t how_long_are_we_here_for_sec = 0;
  std::int64_t remaining_time_sec = 0;

  bool operator==(const LibSlideModuleTimelapseStatus&) const = default;
};

struct LibSlideModuleStopmotionStatus {
  std::int64_t current_frame = 0;
  std::int64_t shot_counter_until = 0;
  std::int64_t shot_counter_total_planned = 0;

  bool operator==(const LibSlideModuleStopmotionStatus&) const = default;
};

// A move between two stored locations, sent by slide().
struct LibSlideModuleSlide {
  std::int64_t end_index = 0;
  std::int64_t start_index = -1;  // -1: from where the unit stands (sent as 255)
  std::int64_t is_loop_enabled = 0;
  double top_speed_relative = 0.0;  // 0..1 of the speed range
  double accel_ratio_at_start = 0.0;
  double accel_ratio_at_end = 0.0;
  double slide_duration_sec = 0.0;  // not sent

  bool operator==(const LibSlideModuleSlide&) const = default;
};

// The decoded general status. One-bit fields hold 0 or 1.
struct LibSlideModuleStatus {
  std::int64_t battery_level = 0;
  double temp_sense_value = 0.0;
  double position_relative = 0.0;
  std::array<std::int64_t, 12> locations_valid{};  // one 0/1 flag per stored location slot
  std::int64_t is_calibrated = 0;
  std::int64_t is_loop_enabled = 0;
  double move_percentage = 0.0;
  LibSlideModuleSliderState state = LibSlideModuleSliderState::IDLE;
  LibSlideModulePlacementType placement_type = LibSlideModulePlacementType::ON_TRIPOD_MODULE_LEFT_SIDE;
  std::int64_t remote_module_connected = 0;
  std::int64_t slide_start_index = 0;
  std::int64_t slider_end_index = 0;
  double move_duration_sec = 0.0;
  std::int64_t is_locating = 0;
  std::int64_t motor_slip_detected = 0;
  std::int64_t stopmotion_busy = 0;
  std::int64_t is_stopmotion_running = 0;
  std::int64_t is_timelapse_running = 0;
  std::int64_t high_power_slide_enabled = 0;
  DdvSetup configuration = DdvSetup::NONE;
  std::int64_t incline_warning = 0;
  double incline_tilt_deg = 0.0;
  std::int64_t vertical_module_warning = 0;
  LibSlideModuleParkMode park_mode = LibSlideModuleParkMode::IDLE;
  LibSlideModuleInclineMode incline_mode = LibSlideModuleInclineMode::INVALID;
  LibSlideModuleVerticalModuleMode vertical_module_mode = LibSlideModuleVerticalModuleMode::IDLE;
  double chain_motion_percentage_completed = 0.0;

  bool operator==(const LibSlideModuleStatus&) const = default;
};

struct LibSlideModuleSliderVersionData {
  std::int64_t unique_id_low = 0;
  std::int64_t unique_id_mid = 0;
  std::int64_t unique_id_high = 0;
  std::int64_t hardware_version_minor = 0;
  std::int64_t hardware_version_major = 0;
  std::int64_t firmware_version_minor = 0;
  std::int64_t firmware_version_major = 0;

  bool operator==(const LibSlideModuleSliderVersionData&) const = default;
};

struct LibSlideModuleSettings {
  std::int64_t is_buzzer_muted = 0;
  std::int64_t trigger_duration_ms = 0;
  std::int64_t auto_power_off_sec = 0;
  std::int64_t live_mode_enabled = 0;

  bool operator==(const LibSlideModuleSettings&) const = default;
};

class LibSlideModule {
 public:
  using Frame = std::span<const std::int64_t>;
  using Buffer = std::span<std::int64_t>;

  LibSlideModule() = default;
  LibSlideModule(const LibSlideModule&) = delete;
  LibSlideModule& operator=(const LibSlideModule&) = delete;

  // raw / 8000.0, neither clamped nor rounded.
  static double raw_to_relative_position(std::int64_t raw_position);
  // to_int(relative_speed * 1070.0 + 10): truncated, not clamped (0 gives 10).
  // ArgumentError for a non-finite speed.
  static std::int64_t relative_to_raw_speed(double relative_speed);
  // The sum of cells 0..len-1, wrapping, its low 16 bits high byte first at
  // len and len+1. Returns 0.
  static std::int64_t append_checksum(Buffer ptr, std::int64_t len);

  // 02 0F: asks for the general status (GENERAL_STATUS).
  std::int64_t status_get(Buffer ptr, Buffer len) const;
  // 03 C9: the layout's declaration position in byte 2.
  std::int64_t configuration_set(Buffer ptr, Buffer len, LibSlideModuleDdvSetup configuration) const;
  // Reads a general status reply (at least 25 cells) into arg.
  std::int64_t status_parse(Frame ptr, LibSlideModuleStatus& arg) const;
  // 07 07: slot, 32-bit unique id.
  std::int64_t store_location(Buffer ptr, Buffer len, std::int64_t slot_index, std::int64_t unique_id) const;
  // 03 1D: slot.
  std::int64_t delete_location(Buffer ptr, Buffer len, std::int64_t slot_index) const;
  // 0D 0B: loop, raw top speed (32-bit), two acceleration ratios x 32000 (16-bit),
  // start and end index cut to 8 bits.
  std::int64_t slide(Buffer ptr, Buffer len, const LibSlideModuleSlide& arg) const;
  // 02 0C.
  std::int64_t abort_motion(Buffer ptr, Buffer len) const;
  // manual_slide with the reflex value 0.9.
  std::int64_t manual_slide_fixed_reflex(Buffer ptr, Buffer len, double x_spd) const;
  // 06 0D: speed and reflex, each x 32000 truncated, 16-bit.
  std::int64_t manual_slide(Buffer ptr, Buffer len, double x_spd, double y_kf) const;
  // 02 0E: asks for the version (VERSION).
  std::int64_t version_info_get(Buffer ptr, Buffer len) const;
  std::int64_t version_info_parse(Frame ptr, LibSlideModuleSliderVersionData& arg) const;
  std::int64_t timelapse_status_parse(Frame ptr, LibSlideModuleTimelapseStatus& arg) const;
  // fps[0] = frame rate in frames per second (thousandths on the wire).
  std::int64_t timelapse_fps_parse(Frame ptr, std::span<double> fps) const;
  std::int64_t stopmotion_status_parse(Frame ptr, LibSlideModuleStopmotionStatus& arg) const;
  // Flags of shots 0..min(count, 1399) into shot_list (count read signed).
  std::int64_t stopmotion_shot_list_parse(Frame ptr, std::span<std::int64_t> shot_list) const;
  // 03 18.
  std::int64_t settings_buzzer_muted_set(Buffer ptr, Buffer len, std::int64_t is_buzzer_muted) const;
  // 06 20: 32-bit milliseconds.
  std::int64_t settings_trigger_duration_set(Buffer ptr, Buffer len, std::int64_t trigger_duration_ms) const;
  // 06 33: 32-bit seconds.
  std::int64_t settings_auto_power_off_set(Buffer ptr, Buffer len, std::int64_t auto_power_off_sec) const;
  // 02 19: asks for the settings (CONFIGURATION).
  std::int64_t settings_read(Buffer ptr, Buffer len) const;
  // Byte 10 (live mode) is read only when has_live_mode; otherwise the field is 0.
  std::int64_t settings_parse(Frame ptr, LibSlideModuleSettings& arg, bool has_live_mode) const;
  // Three signed 32-bit numbers into unique_id_buff[0..2].
  std::int64_t unique_id_parse(Frame ptr, std::span<std::int64_t> unique_id_buff) const;
  // 02 1F.
  std::int64_t trigger_test(Buffer ptr, Buffer len) const;
  // 03 21.
  std::int64_t high_power_slide_enable(Buffer ptr, Buffer len, std::int64_t is_enabled) const;
  // 03 2D: location index, 255 for the live position (NUMERIC_DATA_RESPONSE).
  std::int64_t numeric_control_read(Buffer ptr, Buffer len, std::int64_t ind) const;
  // ind[0] = the index echoed, slider_setp_cm[0] = the position in centimetres.
  std::int64_t numeric_control_parse(Frame ptr, std::span<std::int64_t> ind, std::span<double> slider_setp_cm) const;
  // 06 2A: centimetres x 1000 truncated, 32-bit.
  std::int64_t numeric_control_slider_move(Buffer ptr, Buffer len, double slider_setp_cm) const;
  // 03 39.
  std::int64_t chain_mode_go_location(Buffer ptr, Buffer len, std::int64_t ind) const;
  // 04 8C 00 flag.
  std::int64_t settings_live_mode_set(Buffer ptr, Buffer len, std::int64_t live_mode_enabled) const;

 private:
  template <class E>
  E lookup(std::int64_t byte, const char* field) const;

  // Reply types whose discarded replies were logged, one bit per type value.
  mutable std::atomic<std::uint64_t> logged_reply_types_{0};
};

}  // namespace daderuvid
