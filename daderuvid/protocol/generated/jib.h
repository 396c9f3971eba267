#pragma once
// Codec of the jib: its byte helpers, command builders, reply parsers,
// enumerations and records.
//
// Frames follow the common rules (N in cell 0, code in cell 1, arguments, 16-bit
// sum of cells 0..N-1 high byte first, len[0] = N + 2, return 0; replies read by
// fixed indices from the type byte, each field written as soon as it is read, a
// short frame RangeError at the first index it lacks).
//
// The jib's readers are its own: its 32-bit reader is not sign-extended (FF FF FF
// FF reads 4294967295) while its 16-bit reader is (80 00 reads -32768). They are
// deliberately not the slide module's or the dolly's helpers.
//
// Direction rule. A jib frame carries the slide target, the jib tilt target and
// the jib tilt speed with the opposite sign whenever the unit's set-up angle
// estimate (bytes 19..20 of its general status) is 0.0 or more, and the numeric
// readout reports slide and tilt the same way. The estimate is held by the codec
// instance, which belongs to one unit: it starts at 0.0 (so the quantities are
// negated until a status says otherwise) and takes the estimate of every general
// status that this instance decodes completely. Another unit's status never
// changes it. It is read and written atomically, so builders may run on other
// threads than the decoder.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/protocol/generated/dore.h"

namespace daderuvid {

inline constexpr std::int64_t lib_jib_min_speed = 10;
inline constexpr std::int64_t lib_jib_max_speed = 1080;
inline constexpr std::int64_t lib_jib_max_position = 8000;

namespace jib {
// (reg & (1 << bit)) >> bit: 1 or 0 for a byte and a bit of 0..7; 0 for bit >= 64;
// ArgumentError "negative shift: <bit>" for a negative bit.
std::int64_t util_check_bit(std::int64_t reg, std::int64_t bit);
// The low 32 (16) bits of val, most significant byte first, from offset on.
void util_put32b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val);
void util_put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val);
// Big-endian readers. make_u32b, make32b (identical: not sign-extended) and
// make_u24b are unsigned; make16b is signed (-32768..32767).
std::int64_t util_make_u32b(std::span<const std::int64_t> ptr, std::int64_t base);
std::int64_t util_make32b(std::span<const std::int64_t> ptr, std::int64_t base);
std::int64_t util_make_u24b(std::span<const std::int64_t> ptr, std::int64_t base);
std::int64_t util_make16b(std::span<const std::int64_t> ptr, std::int64_t base);
// raw / 8000.0, neither clamped nor rounded.
double raw_to_relative_position(std::int64_t raw_position);
// to_int(relative_speed * 1070.0 + 10): truncated, not clamped.
// ArgumentError for a non-finite speed.
std::int64_t relative_to_raw_speed(double relative_speed);
}  // namespace jib

// Reply types (byte 0 of every reply), matched by value by the reply decoders.
DADERUVID_DART_ENUM(LibJibBleResponse,
    (GUI_RESPONSE, 0), (VERSION, 1), (GENERAL_STATUS, 2), (VEV_ADA_LOCATIONS_READBACK, 3), (TIMELAPSE_STATUS, 4),
    (TIMELAPSE_FPS_READBACK, 5), (CONFIGURATION, 6), (SLIDE_POS_UNIQUE_ID_RESPONSE, 7),
    (STOPMOTION_STATUS_RESPONSE, 8), (NUMERIC_DATA_RESPONSE, 9), (REMOTE_CONTROLLER_VERSION, 10),
    (REMOTE_VERSION, 11), (REMOTE_UPDATE, 12), (SDK_REPONSE_UNIVERSAL, 24), (NUMERIC_LIMIT_RESPONSE_UNIVERSAL, 26));

DADERUVID_DART_ENUM(LibJibState,
    (IDLE, 0), (SLIDING, 2), (TIMELAPSING, 3), (STOPMOTION_RUNNING, 4), (POSITIONING, 5), (MANUAL_SLIDE, 14),
    (NUMERIC_MOVE_RUNNING, 15));

// The decoded general status. One-bit fields hold 0 or 1.
struct LibJibStatus {
  std::int64_t battery_level = 0;
  double temp_sense_value = 0.0;
  double poisiton_relative = 0.0;
  std::array<std::int64_t, 12> locations_valid{};  // one 0/1 flag per stored location slot
  std::int64_t is_calibrated = 0;
  std::int64_t is_loop_enabled = 0;
  double move_percentage = 0.0;
  LibJibState state = LibJibState::IDLE;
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
  double setup_angle_deg = 0.0;
  double setup_angle_deg_estimation = 0.0;
  std::int64_t is_pan_module_connected = 0;
  std::int64_t motor_slip_detected_pan_module = 0;
  std::int64_t battery_level_remote_pan_module = 0;
  std::int64_t hard_limit_is_valid = 0;
  std::int64_t a0_ind = 0;
  std::int64_t pan_module_is_broken_fw = 0;
  double chain_motion_percentage_completed = 0.0;

  bool operator==(const LibJibStatus&) const = default;
};

// A move between two stored locations, sent by slide().
struct LibJibSlide {
  std::int64_t end_index = 0;
  std::int64_t start_index = 0;  // -1: from where the unit stands (sent as 255)
  std::int64_t is_loop_enabled = 0;
  double top_speed_relative = 0.0;
  double accel_ratio_at_start = 0.0;
  double accel_ratio_at_end = 0.0;
  double slide_duration_sec = 0.0;  // not sent

  bool operator==(const LibJibSlide&) const = default;
};

struct LibJibVersionData {
  std::int64_t unique_id_low = 0;
  std::int64_t unique_id_mid = 0;
  std::int64_t unique_id_high = 0;
  std::int64_t hardware_version_minor = 0;
  std::int64_t hardware_version_major = 0;
  std::int64_t firmware_version_minor = 0;
  std::int64_t firmware_version_major = 0;

  bool operator==(const LibJibVersionData&) const = default;
};

struct LibJibTimelapseStatus {
  std::int64_t pause_flag = 0;
  std::int64_t total_pause_sec = 0;
  std::int64_t start_time_epoch = 0;
  std::int64_t postpone_time_sec = 0;
  std::int64_t shot_counter_until = 0;
  std::int64_t shot_counter_total_planned = 0;
  std::int64_t how_long_are_we_here_for_sec = 0;
  std::int64_t remaining_time_sec = 0;

  bool operator==(const LibJibTimelapseStatus&) const = default;
};

struct LibJibStopmotionStatus {
  std::int64_t current_frame = 0;
  std::int64_t shot_counter_until = 0;
  std::int64_t shot_counter_total_planned = 0;

  bool operator==(const LibJibStopmotionStatus&) const = default;
};

struct LibJibSettings {
  std::int64_t is_buzzer_muted = 0;
  std::int64_t trigger_duration_ms = 0;
  std::int64_t auto_power_off_sec = 0;
  std::int64_t live_mode_enabled = 0;

  bool operator==(const LibJibSettings&) const = default;
};

// The version of the remote device attached to the jib (device 0 only).
struct LibJibRemoteVersion {
  std::int64_t ready_flag = 0;
  std::int64_t remote_device0_type = 0;
  std::int64_t remote_device0_hw_ver_minor = 0;
  std::int64_t remote_device0_hw_ver_major = 0;
  std::int64_t remote_device0_fw_ver_minor = 0;
  std::int64_t remote_device0_fw_ver_major = 0;
  std::int64_t remote_device0_unique_id_low = 0;
  std::int64_t remote_device0_unique_id_mid = 0;
  std::int64_t remote_device0_unique_id_high = 0;

  bool operator==(const LibJibRemoteVersion&) const = default;
};

class LibJib {
 public:
  using Frame = std::span<const std::int64_t>;
  using Buffer = std::span<std::int64_t>;

  LibJib() = default;
  LibJib(const LibJib&) = delete;
  LibJib& operator=(const LibJib&) = delete;

  // The set-up angle estimate that the direction rule of this instance follows
  // (0.0 until a general status has been decoded).
  double setup_angle_deg_estimation() const noexcept;

  // The sum of cells 0..len-1, wrapping, its low 16 bits high byte first at
  // len and len+1. Returns 0.
  static std::int64_t append_checksum(Buffer ptr, std::int64_t len);

  // Reads a general status reply (at least 25 cells) into arg and, once the
  // whole status has been read, takes its set-up angle estimate.
  std::int64_t status_parse(Frame ptr, LibJibStatus& arg);

  // 02 0F (GENERAL_STATUS).
  std::int64_t status_get(Buffer ptr, Buffer len) const;
  // 03 C9: the layout's value (not its position) in byte 2.
  std::int64_t configuration_set(Buffer ptr, Buffer len, DdvSetup configuration) const;
  // 07 07: slot, 32-bit unique id.
  std::int64_t store_location(Buffer ptr, Buffer len, std::int64_t slot_index, std::int64_t unique_id) const;
  // 03 1D: slot.
  std::int64_t delete_location(Buffer ptr, Buffer len, std::int64_t slot_index) const;
  // 0D 0B: loop, raw top speed (32-bit), two acceleration ratios x 32000 (16-bit),
  // start and end index cut to 8 bits.
  std::int64_t slide(Buffer ptr, Buffer len, const LibJibSlide& arg) const;
  // 02 0C.
  std::int64_t abort_motion(Buffer ptr, Buffer len) const;
  // manual_slide with the reflex value 0.9.
  std::int64_t manual_slide_fixed_reflex(Buffer ptr, Buffer len, double x_spd) const;
  // 06 0D: the speed negated, then speed and reflex x 32000 truncated, 16-bit.
  std::int64_t manual_slide(Buffer ptr, Buffer len, double x_spd, double y_kf) const;
  // 02 0E (VERSION).
  std::int64_t version_info_get(Buffer ptr, Buffer len) const;
  // 03 18.
  std::int64_t settings_buzzer_muted_set(Buffer ptr, Buffer len, std::int64_t is_buzzer_muted) const;
  // 06 20: 32-bit milliseconds.
  std::int64_t settings_trigger_duration_set(Buffer ptr, Buffer len, std::int64_t trigger_duration_ms) const;
  // 02 19 (CONFIGURATION).
  std::int64_t settings_read(Buffer ptr, Buffer len) const;
  // 06 46: 32-bit seconds.
  std::int64_t settings_auto_power_off_set(Buffer ptr, Buffer len, std::int64_t auto_power_off_sec) const;
  // 02 1F.
  std::int64_t trigger_test(Buffer ptr, Buffer len) const;
  // 03 21.
  std::int64_t high_power_slide_enable(Buffer ptr, Buffer len, std::int64_t is_enabled) const;
  // 03 2D: location index, 255 for the live position (NUMERIC_DATA_RESPONSE).
  std::int64_t numeric_control_read(Buffer ptr, Buffer len, std::int64_t ind) const;
  // 06 2A: centimetres x 1000, 32-bit, under the direction rule.
  std::int64_t numeric_control_slider_move(Buffer ptr, Buffer len, double slider_setp_cm) const;
  // 06 3C: degrees x 1000, 32-bit, never negated.
  std::int64_t numeric_control_jib_daruvuz_pan_move(Buffer ptr, Buffer len, double jib_daruvuz_pan_deg) const;
  // 06 3D: degrees x 1000, 32-bit, under the direction rule.
  std::int64_t numeric_control_jib_daruvuz_tilt_move(Buffer ptr, Buffer len, double jib_daruvuz_tilt_deg) const;
  // 0A 35: six address bytes as given, 16-bit group id.
  std::int64_t add_pan_module_to_vev_ada(Buffer ptr, Buffer len, std::span<const std::int64_t> pan_module_mac_address,
                                         std::int64_t group_id) const;
  // 02 41 (REMOTE_VERSION).
  std::int64_t remote_version_get(Buffer ptr, Buffer len) const;
  // 06 42: pan speed x 32000 (never negated), tilt speed x 32000 under the
  // direction rule, 16-bit each.
  std::int64_t manual_jib_pan_tilt(Buffer ptr, Buffer len, double jib_pan_speed_relative,
                                   double jib_tilt_speed_relative) const;
  // 03 4C.
  std::int64_t chain_mode_go_location(Buffer ptr, Buffer len, std::int64_t ind) const;
  // 04 4E 00 flag.
  std::int64_t settings_live_mode_set(Buffer ptr, Buffer len, std::int64_t live_mode_enabled) const;

  std::int64_t version_info_parse(Frame ptr, LibJibVersionData& arg) const;
  std::int64_t timelapse_status_parse(Frame ptr, LibJibTimelapseStatus& arg) const;
  // fps[0] = frame rate in frames per second (thousandths on the wire).
  std::int64_t timelapse_fps_parse(Frame ptr, std::span<double> fps) const;
  std::int64_t stopmotion_status_parse(Frame ptr, LibJibStopmotionStatus& arg) const;
  // Byte 14 (live mode) is read only when has_live_mode; otherwise the field is 0.
  std::int64_t settings_parse(Frame ptr, LibJibSettings& arg, bool has_live_mode) const;
  // Three unsigned 32-bit numbers into unique_id_buff[0..2].
  std::int64_t unique_id_parse(Frame ptr, std::span<std::int64_t> unique_id_buff) const;
  // Index, slide (cm), jib pan and jib tilt (degrees), each not sign-extended and
  // divided by 1000; slide and tilt then under the direction rule.
  std::int64_t numeric_control_parse(Frame ptr, std::span<std::int64_t> ind, std::span<double> slider_setp_cm,
                                     std::span<double> jib_daruvuz_pan_deg,
                                     std::span<double> jib_daruvuz_tilt_deg) const;
  std::int64_t remote_version_parse(Frame ptr, LibJibRemoteVersion& readout) const;

 private:
  // Whether the direction rule negates (estimate >= 0.0), read once.
  bool negates() const noexcept;

  std::atomic<double> m_setup_angle_deg_estimation_{0.0};
  // Reply types whose discarded replies were logged, one bit per type value.
  mutable std::atomic<std::uint64_t> logged_reply_types_{0};
};

}  // namespace daderuvid
