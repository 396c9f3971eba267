// The head's reply parsers. Each statement reads what one row of a reply's byte
// map names and stores it at once, so a buffer that ends early leaves exactly the
// fields before the failing read.

#include <cstddef>
#include <optional>

#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/protocol/generated/head_module_util.h"

namespace daderuvid {
namespace {

// Checked reads of a reply buffer by index; a position past its end is
// RangeError "index <pos> out of range for length <n>".
class Reply {
 public:
  // The reader keeps a view, not a copy, so the caller's buffer must outlive it. Each parser
  // builds one on its own stack from its argument and drops it on return.
  explicit Reply(std::span<const std::int64_t> ptr) : ptr_(ptr) {}

  // The cell as it is (0..255 in a reply frame).
  std::int64_t byte(std::int64_t i) const { return at(ptr_, i); }
  // 1 when bit k of byte i is set, else 0.
  std::int64_t bit(std::int64_t i, std::int64_t k) const { return (byte(i) & shl(1, k)) != 0 ? 1 : 0; }
  // Bits lo..hi of byte i, shifted down to bit 0.
  std::int64_t bits(std::int64_t i, std::int64_t lo, std::int64_t hi) const {
    // The difference of the two powers is a mask with exactly bits lo to hi set. For lo 4 and hi 7
    // it is 256 - 16 = 240, so a byte of 163 gives 160, shifted down to 10. lo must not exceed hi.
    return (byte(i) & (shl(1, hi + 1) - shl(1, lo))) >> lo;
  }
  // The multi-byte readers take the index of their first byte, and the layouts below step on by 2,
  // 3 or 4 accordingly. The 16-bit values have their high byte first, which the version parsers
  // rely on when they split one into two numbers.
  std::int64_t s8(std::int64_t i) const { return LibHeadModuleUtil::make_s8b(ptr_, i); }
  std::int64_t s16(std::int64_t i) const { return LibHeadModuleUtil::make16b(ptr_, i); }
  std::int64_t s24(std::int64_t i) const { return LibHeadModuleUtil::make_s24b(ptr_, i); }
  std::int64_t u24(std::int64_t i) const { return LibHeadModuleUtil::make_u24b(ptr_, i); }
  std::int64_t s32(std::int64_t i) const { return LibHeadModuleUtil::make32b(ptr_, i); }

 private:
  std::span<const std::int64_t> ptr_;
};

// A 4-bit battery level as a percentage, and truncated to a whole percent.
double real_level(std::int64_t n) { return dart_div(static_cast<double>(n) * 100.0, 15.0); }
// The fraction is cut off, not rounded: 7 of 15 is 46.67 and becomes 46, 10 becomes 66, and 15
// becomes 100. Fields that keep the fraction call real_level directly.
std::int64_t level(std::int64_t n) { return to_int(real_level(n)); }

// The fields of one of the five remote devices of a remote version reply.
struct RemoteDeviceFields {
  // These are pointers to members, so one loop can fill differently named fields. The rows of
  // REMOTE_DEVICES are initialised by position and all members here have the same type, so a
  // changed order on one side still compiles and silently swaps fields.
  std::int64_t LibHeadModuleMk2RemoteVersion::*type;
  std::int64_t LibHeadModuleMk2RemoteVersion::*hw_ver_minor;
  std::int64_t LibHeadModuleMk2RemoteVersion::*hw_ver_major;
  std::int64_t LibHeadModuleMk2RemoteVersion::*fw_ver_minor;
  std::int64_t LibHeadModuleMk2RemoteVersion::*fw_ver_major;
  std::int64_t LibHeadModuleMk2RemoteVersion::*unique_id_low;
  std::int64_t LibHeadModuleMk2RemoteVersion::*unique_id_mid;
  std::int64_t LibHeadModuleMk2RemoteVersion::*unique_id_high;
};

using RV = LibHeadModuleMk2RemoteVersion;
// The row index is also the block number on the wire: row k is filled from the block at 2 + 17k.
// The parser loops over the size of this table, so another row would make it require 17 more
// bytes.
constexpr RemoteDeviceFields REMOTE_DEVICES[] = {
    {&RV::remote_device0_type, &RV::remote_device0_hw_ver_minor, &RV::remote_device0_hw_ver_major,
     &RV::remote_device0_fw_ver_minor, &RV::remote_device0_fw_ver_major, &RV::remote_device0_unique_id_low,
     &RV::remote_device0_unique_id_mid, &RV::remote_device0_unique_id_high},
    {&RV::remote_device1_type, &RV::remote_device1_hw_ver_minor, &RV::remote_device1_hw_ver_major,
     &RV::remote_device1_fw_ver_minor, &RV::remote_device1_fw_ver_major, &RV::remote_device1_unique_id_low,
     &RV::remote_device1_unique_id_mid, &RV::remote_device1_unique_id_high},
    {&RV::remote_device2_type, &RV::remote_device2_hw_ver_minor, &RV::remote_device2_hw_ver_major,
     &RV::remote_device2_fw_ver_minor, &RV::remote_device2_fw_ver_major, &RV::remote_device2_unique_id_low,
     &RV::remote_device2_unique_id_mid, &RV::remote_device2_unique_id_high},
    {&RV::remote_device3_type, &RV::remote_device3_hw_ver_minor, &RV::remote_device3_hw_ver_major,
     &RV::remote_device3_fw_ver_minor, &RV::remote_device3_fw_ver_major, &RV::remote_device3_unique_id_low,
     &RV::remote_device3_unique_id_mid, &RV::remote_device3_unique_id_high},
    {&RV::remote_device4_type, &RV::remote_device4_hw_ver_minor, &RV::remote_device4_hw_ver_major,
     &RV::remote_device4_fw_ver_minor, &RV::remote_device4_fw_ver_major, &RV::remote_device4_unique_id_low,
     &RV::remote_device4_unique_id_mid, &RV::remote_device4_unique_id_high},
};
// The 17 bytes are one for the type, two for the hardware version, two for the firmware version
// and three times four for the unique id.
constexpr std::int64_t REMOTE_DEVICE_BLOCK = 17;  // bytes per device, from byte 2

// The laser module's fixed offsets in millimetres: candidate i is
// base + step × i, or base + step × (count - 1 - i) for a falling row.
struct LaserOffsets {
  double base;
  double step;
  std::int64_t count;
  // Reverses the numbering only; the set of offsets stays the same. When set, index 0 is the
  // largest offset and index count - 1 is base.
  bool falling;
};
// Index 0 is 82.9 mm and index 15 is 82.9 + 15 × 4.62 = 152.2 mm.
constexpr LaserOffsets LASER_X_PRO{82.9, 4.62, 16, false};
constexpr LaserOffsets LASER_X{78.5, 4.62, 10, false};
// The row falls, so index 0 is 56.7 + 13 × 6.7 = 143.8 mm and index 13 is 56.7 mm.
constexpr LaserOffsets LASER_Z_PRO{56.7, 6.7, 14, true};
// Index 0 is 46.85 + 9 × 6.7 = 107.15 mm and index 9 is 46.85 mm.
constexpr LaserOffsets LASER_Z{46.85, 6.7, 10, true};

// The index of the candidate nearest to an offset in hundredths of a millimetre;
// of equal distances the lowest index.
std::int64_t nearest_laser_offset(const LaserOffsets& row, std::int64_t mm100x) {
  // The start value is far above any distance a 16-bit offset can have from these rows, so the
  // first candidate always replaces it.
  double best_distance = 99999999999.0;
  std::int64_t best_index = 0;
  for (std::int64_t i = 0; i < row.count; ++i) {
    const double offset_mm = row.base + row.step * static_cast<double>(row.falling ? row.count - 1 - i : i);
    // The candidate is scaled to hundredths to match the raw value. With LASER_X and 8300, the
    // first three candidates are 7850, 8312 and 8774, at distances 450, 12 and 474, so index 1
    // wins.
    const double distance = dart_abs(static_cast<double>(mm100x) - offset_mm * 100.0);
    // The strict comparison is what keeps the lowest index on a tie; with <= the last of the equal
    // candidates would win.
    if (distance < best_distance) {
      best_distance = distance;
      best_index = i;
    }
  }
  // There is no limit on how far off the nearest candidate may be. An offset of 0 still gives an
  // index: 0 in a rising row, but the last one in a falling row, where the smallest offset stands
  // at the end.
  return best_index;
}

// 175 bytes of 8 flags make room for 1400 shots, numbered 0 to 1399.
constexpr std::int64_t SHOT_LIST_BYTES = 175;  // bytes 3..177, 8 shots each

}  // namespace

// ---------------------------------------------------------------------------
// General status

std::int64_t LibHeadModule::status_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2Status& arg) {
  const Reply r(ptr);
  arg.state = LibHeadModuleMk2HeadState::from_value(r.byte(1));
  for (std::size_t i = 0; i < 8; ++i) {
    // One wire bit feeds both arrays, so after a complete parse target_valid and keypose_valid
    // hold the same values.
    arg.target_valid[i] = r.bit(2, static_cast<std::int64_t>(i));
    arg.keypose_valid[i] = r.bit(2, static_cast<std::int64_t>(i));
  }
  for (std::size_t i = 0; i < 8; ++i) {
    // The upper eight slots are not next to the lower ones on the wire: slot 11, for example, is
    // bit 3 of byte 106. This read comes early, so a reply shorter than 107 bytes fails here, with
    // little more than the state and the first eight slots stored.
    arg.target_valid[8 + i] = r.bit(106, static_cast<std::int64_t>(i));
    arg.keypose_valid[8 + i] = r.bit(106, static_cast<std::int64_t>(i));
  }
  arg.head_calibrated = r.bit(3, 0);
  arg.have_laser_module = r.bit(3, 1);
  arg.have_focus_module = r.bit(3, 2);
  arg.have_remote_module = r.bit(3, 3);
  arg.lens_calibrated = r.bit(3, 4);
  arg.record_running = r.bit(3, 5);
  arg.record_playback_running = r.bit(3, 6);
  arg.record_valid = r.bit(3, 7);
  // Byte 4 is a percentage shared by both ratios: 37 gives 0.37 in each. The value is not clamped,
  // so a byte above 100 gives a ratio above 1.
  arg.keypose_move_ratio = dart_div(r.byte(4), 100.0);
  arg.target_transition_ratio = dart_div(r.byte(4), 100.0);
  arg.current_target_index = r.byte(5);
  arg.current_keypose_start_index = r.byte(108);
  arg.current_keypose_aim_index = r.byte(109);
  arg.configuration = DdvSetup::from_value(r.byte(6));
  // Byte 7 is split: the low four bits are the UI state, the high four a battery level on the 0 to
  // 15 scale.
  arg.ui_state = LibHeadModuleMk2UiState::from_value(r.bits(7, 0, 3));
  arg.battery_level_remote_tilt_zuda_rez = level(r.bits(7, 4, 7));
  // The wire value is in tenths, so 1234 becomes 123.4 cm.
  arg.current_focus_distance_cm = dart_div(r.s16(8), 10.0);
  for (std::size_t i = 0; i < 8; ++i) arg.remote_pos_valid[i] = r.bit(10, static_cast<std::int64_t>(i));
  // As with the targets, slots 8 to 15 live in a separate byte far from the first eight.
  for (std::size_t i = 0; i < 8; ++i) arg.remote_pos_valid[8 + i] = r.bit(107, static_cast<std::int64_t>(i));
  arg.current_remote_pos_start_index = r.byte(110);
  arg.current_remote_pos_aim_index = r.byte(111);
  // Byte 11 is not decoded. The sign of byte 12 is dropped.
  arg.remote_move_ratio = dart_abs(dart_div(to_signed(r.byte(12), 8), 100.0));
  arg.remote_device_state = r.bits(13, 0, 4);
  arg.remote_module_failed_to_move = r.bit(13, 5);
  arg.high_power_mode_pan_tilt_enabled = r.bit(13, 6);
  arg.motor_slip_detected = r.bit(13, 7);
  arg.remote_module_calibrated = r.bit(14, 0);
  arg.timelapse_running = r.bit(14, 1);
  arg.keypose_initial_location_ok = r.bit(14, 2);
  arg.remote_module_is_locating = r.bit(14, 3);
  arg.stopmotion_running = r.bit(14, 4);
  arg.stopmotion_busy = r.bit(14, 5);
  arg.mode360_busy = r.bit(14, 5);
  arg.head_moved_in_recorded_state = r.bit(14, 6);
  arg.mode360_running = r.bit(14, 7);
  arg.lens_learning_state = LibHeadModuleMk2LensLearningState::from_value(r.byte(15));
  arg.focus_auto_calib_trial_count = r.byte(16);
  arg.battery_level = level(r.bits(17, 0, 3));
  arg.battery_level_remote = level(r.bits(17, 4, 7));
  arg.dolly_have_valid_path = r.bit(18, 0);
  arg.dolly_path_recovery_running = r.bit(18, 1);
  arg.dolly_path_disturbed = r.bit(18, 2);
  arg.dolly_head_orientation_auto_adjusting = r.bit(18, 3);
  arg.sequencer_mode_enabled = r.bit(18, 4);
  arg.dragonframe_is_active = r.bit(18, 5);
  arg.incline_warning = r.bit(18, 6);
  arg.failed_to_move_pan_module = r.bit(18, 7);
  arg.dolly_path_type = LibHeadModuleMk2StandardCircleType::from_value(r.byte(19));
  arg.dolly_path_create_state = LibHeadModuleMk2PathCreateState::from_value(r.byte(20));

  // Byte 21 means something only while a remote module is reported; then it is
  // also this unit's remote module type from now on.
  std::optional<LibHeadModuleMk2RemoteDeviceType> reported_remote_type;
  // The local optional stays empty when no remote module is reported. The store at the end then
  // leaves the unit's remembered type alone, although the caller's struct gets NONE.
  if (arg.have_remote_module != 0) {
    arg.remote_device_type = LibHeadModuleMk2RemoteDeviceType::from_value(r.byte(21));
    reported_remote_type = arg.remote_device_type;
  } else {
    arg.remote_device_type = LibHeadModuleMk2RemoteDeviceType::NONE;
  }

  arg.dragonframe_version_major = r.byte(22);
  arg.dragonframe_version_minor = r.byte(23);
  arg.dragonframe_version_patch = r.byte(24);
  arg.vevada_setup_angle_deg = dart_div(r.s16(25), 10.0);
  arg.vevada_setup_angle_deg_estimation = dart_div(r.s16(27), 10.0);
  // Held in a local until the end, because the unit's own copy may only change once every later
  // byte has been read.
  const double reported_estimation = arg.vevada_setup_angle_deg_estimation;
  arg.park_mode = LibHeadModuleMk2ParkMode::from_value(r.byte(29));
  arg.incline_mode = LibHeadModuleMk2InclineMode::from_value(r.byte(30));
  // From here to byte 35 the flags and levels are whole bytes stored as they come, not reduced to
  // 0 or 1 as the bit fields are.
  arg.is_simple_focus_calibration_done = r.byte(31);
  arg.battery_level_remote_pan_module = r.byte(32);
  arg.is_pan_module_connected = r.byte(33);
  // Byte 34 packs a validity flag above a 7-bit index: 133 is 128 + 5, so the flag is 1 and the
  // index 5. The index is stored even when the flag is 0.
  arg.vev_ada_hard_limit_is_valid = r.bit(34, 7);
  arg.vev_ada_a0_ind = r.bits(34, 0, 6);
  arg.battery_level_remote_doraz_ovir = r.byte(35);
  arg.have_doraz_ovir_pro = r.bit(36, 0);
  arg.remote_devices_connection_ok = r.bit(36, 1);
  arg.focus_direction_calibration_done = r.bit(36, 2);
  arg.is_focus_work_as_zoom = r.bit(36, 3);
  // Bit 4 of byte 36 is passed over, so the bit numbers jump from 3 to 5 here.
  arg.mode360_preview = r.bit(36, 5);
  arg.is_phone_mode_running = r.bit(36, 6);
  arg.this_is_zuda_rez_fm_setup = r.bit(36, 7);

  // The Vision Module block, bytes 37 to 90.
  for (std::size_t i = 0; i < 3; ++i) arg.vision_module_target_slot_is_valid[i] = r.bit(37, static_cast<std::int64_t>(i));
  arg.vision_module_is_connected = r.bit(37, 3);
  arg.vision_module_is_lens_calibrated = r.bit(37, 4);
  arg.vision_module_is_camera_connected = r.bit(37, 5);
  arg.vision_module_is_limits_calibrated = r.bit(37, 6);
  arg.vision_module_tracker_error = LibHeadModuleMk2VisionModuleTrackerError::from_value(r.byte(38));
  arg.vision_module_face_detection_error = LibHeadModuleMk2VisionModuleFaceDetectionError::from_value(r.byte(39));
  arg.vision_module_hdmi_in_state = LibHeadModuleMk2VisionModuleHdmiInState::from_value(r.byte(40));
  arg.vision_module_face_detection_state = LibHeadModuleMk2VisionModuleFaceDetectionState::from_value(r.byte(41));
  arg.vision_module_current_target_index = r.byte(42);
  // The relative sizes and positions of the tracking rectangle are sent in thousandths: 250
  // becomes 0.25.
  arg.vision_module_tracking_rectangle_w_relative = dart_div(r.s16(43), 1000.0);
  arg.vision_module_tracking_rectangle_cx_relative = dart_div(r.s16(45), 1000.0);
  arg.vision_module_tracking_rectangle_cy_relative = dart_div(r.s16(47), 1000.0);
  arg.vision_module_ip_state = LibHeadModuleMk2VisionModuleIpState::from_value(r.byte(49));
  arg.vision_module_tracker_state = LibHeadModuleMk2VisionModuleTrackerState::from_value(r.byte(50));
  arg.vision_module_num_faces_in_scene = r.byte(51);
  // All three faces are decoded, whatever the count of faces says.
  for (std::size_t i = 0; i < 3; ++i) {
    // Each face takes nine bytes, four 16-bit values and an id, so the blocks start at 52, 61 and
    // 70. The last ends at byte 78, directly before the battery level at 79.
    const std::int64_t b = 52 + 9 * static_cast<std::int64_t>(i);
    LibHeadModuleMk2VisionModuleFaceDetection& face = arg.vision_module_face_detections[i];
    face.cx_relative = dart_div(r.s16(b), 1000.0);
    face.cy_relative = dart_div(r.s16(b + 2), 1000.0);
    face.w_relative = dart_div(r.s16(b + 4), 1000.0);
    face.h_relative = dart_div(r.s16(b + 6), 1000.0);
    face.id = r.byte(b + 8);
  }
  arg.vision_module_battery_level = r.byte(79);
  arg.vision_module_width_pix = r.s32(80);
  arg.vision_module_height_pix = r.s32(84);
  arg.vision_module_current_easy_tracking_mode = LibHeadModuleMk2VisionModuleEasyTrackingMode::from_value(r.byte(88));
  arg.vision_module_current_face_search_mode = LibHeadModuleMk2VisionModuleFaceSearch::from_value(r.byte(89));
  arg.vision_module_update_status = LibHeadModuleMk2VisionModuleUpdateStatus::from_value(r.byte(90));

  // The 32-bit tilt takes bytes 91 to 94, in thousandths of a degree: 1500 becomes 1.5.
  arg.incline_tilt_deg = dart_div(r.s32(91), 1000.0);
  arg.focus_module_is_brushless_calibrated = r.bit(95, 0);
  arg.focus_module_is_brushless_calibration_running = r.bit(95, 1);
  arg.is_turntable_connected = r.bit(95, 2);
  arg.is_turntable_calibrated = r.bit(95, 3);
  arg.turntable_calibration_current_cmd = LibHeadModuleMk2TurntableCalibrationCmd::from_value(r.bits(95, 4, 7));
  arg.is_global_point_calibrated = r.bit(96, 0);
  arg.system_stability_check = r.bit(96, 1);
  // Two bits wide, so from_value sees 0 to 3 here; the four-bit command above it in the same byte
  // gives 0 to 15.
  arg.zuda_rez_turntable_calibration_state = LibHeadModuleMk2TurntableCalibrationT::from_value(r.bits(96, 2, 3));
  arg.global_point_calibration_current_cmd = LibHeadModuleMk2GlobalPointLearning::from_value(r.bits(96, 4, 7));
  arg.battery_level_remote_dolly = r.byte(97);
  arg.zidur_o_calibration = LibHeadModuleMk2ZidurOCalibration::from_value(r.byte(98));
  // Stored as a fraction despite the field's name: a byte of 50 gives 0.5. The sequencer's
  // percentage, by contrast, is stored undivided.
  arg.chain_motion_percentage_completed = dart_div(r.byte(99), 100.0);
  // The twelve assignments lie in two runs, bytes 100 to 105 and 112 to 117. Bytes 106 to 111
  // between them hold the upper validity bits and the start and aim indices read earlier, hence
  // the different base in the second loop: k = 6 reads byte 112.
  for (std::size_t k = 0; k < 6; ++k) arg.multi_point_position_assign_ind[k] = r.s8(100 + static_cast<std::int64_t>(k));
  for (std::size_t k = 6; k < 12; ++k) arg.multi_point_position_assign_ind[k] = r.s8(106 + static_cast<std::int64_t>(k));

  // Bytes 118 and 119 come only from newer heads.
  if (length(ptr) > 118) {
    // On a shorter reply these four fields are not reset; they keep whatever the caller's struct
    // held before.
    arg.is_roll_connected = r.bit(118, 0);
    arg.roll_axis_is_vertical_mode_enabled = r.bit(118, 1);
    // These two levels keep their fraction, so 7 gives 46.67 here where the other four-bit levels
    // would give 46.
    arg.battery_level_remote_turntable_zuda_rez = real_level(r.bits(119, 0, 3));
    arg.battery_level_remote_roll_zuda_rez = real_level(r.bits(119, 4, 7));
  }

  // The direction state is taken only now, so that a status which fails at a
  // later byte leaves this unit's slide and jib-tilt direction as it was.
  if (reported_remote_type) m_remote_device_type_.store(*reported_remote_type);
  // Unlike the type, the estimate is stored on every complete status, with or without a remote
  // module.
  m_vevada_setup_angle_deg_estimation_.store(reported_estimation);
  // Parsers that return a status number only return 0. A failed read shows as an error thrown out
  // of the call, not as another number.
  return 0;
}

// ---------------------------------------------------------------------------
// Versions and remote module type

std::int64_t LibHeadModule::head_version_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2HeadVersionData& arg) {
  const Reply r(ptr);
  // Both halves of the hardware version share byte 1: 33 is 2 × 16 + 1, which gives major 2 and
  // minor 1.
  arg.hardware_version_minor = r.byte(1) & 15;
  arg.hardware_version_major = (r.byte(1) & 240) >> 4;
  arg.firmware_version_minor = r.s16(2) & 255;
  // The mask must come before the shift. Bytes 255 and 5 read as -251; masking leaves 0xFF00 and
  // the shift gives 255, whereas shifting first would carry the sign down and give -1.
  arg.firmware_version_major = (r.s16(2) & 0xFF00) >> 8;  // byte 2, also when the value is negative
  arg.unique_id_low = r.s32(4);
  arg.unique_id_mid = r.s32(8);
  arg.unique_id_high = r.s32(12);
  return 0;
}

// Five blocks of 17 bytes from byte 2, always all five: an empty slot decodes
// like any other.
std::int64_t LibHeadModule::remote_version_parse(std::span<const std::int64_t> ptr,
                                                 LibHeadModuleMk2RemoteVersion& readout) {
  const Reply r(ptr);
  // The flag is only recorded. The device blocks are decoded whatever it says, so the caller has
  // to check it.
  readout.ready_flag = r.byte(1);
  for (std::size_t k = 0; k < std::size(REMOTE_DEVICES); ++k) {
    const RemoteDeviceFields& d = REMOTE_DEVICES[k];
    // The fifth block starts at 2 + 17 × 4 = 70 and ends at byte 86, so a complete reply has at
    // least 87 bytes.
    const std::int64_t b = 2 + REMOTE_DEVICE_BLOCK * static_cast<std::int64_t>(k);
    // The dot binds tighter than the member-pointer operator, so this reads as readout.*(d.type)
    // and needs no parentheses.
    readout.*d.type = r.byte(b);
    readout.*d.hw_ver_minor = r.s16(b + 1) & 15;  // byte b+1 is read and not used
    // The version nibbles sit in byte b+2, the low half of the 16-bit value: 49 there gives major
    // 3 and minor 1.
    readout.*d.hw_ver_major = (r.s16(b + 1) & 240) >> 4;
    readout.*d.fw_ver_minor = r.s16(b + 3) & 255;
    readout.*d.fw_ver_major = (r.s16(b + 3) & 0xFF00) >> 8;
    readout.*d.unique_id_low = r.s32(b + 5);
    readout.*d.unique_id_mid = r.s32(b + 9);
    readout.*d.unique_id_high = r.s32(b + 13);
  }
  return 0;
}

std::int64_t LibHeadModule::slave_firmware_version_parse(std::span<const std::int64_t> ptr,
                                                         LibHeadModuleMk2RemoteFirmwareVersions& slave_fw_versions) {
  const Reply r(ptr);
  // Bytes 3 and 4 are read before 1 and 2, so a reply that ends after byte 2 fails before anything
  // is stored.
  slave_fw_versions.remote_zuda_rez_firmware_version_major = r.byte(3);
  slave_fw_versions.remote_zuda_rez_firmware_version_minor = r.byte(4);
  slave_fw_versions.remote_slide_dolly_firmware_version_major = r.byte(1);
  slave_fw_versions.remote_slide_dolly_firmware_version_minor = r.byte(2);
  return 0;
}

LibHeadModuleMk2RemoteDeviceType LibHeadModule::remote_device_type_parse(std::span<const std::int64_t> ptr) {
  const Reply r(ptr);
  // The type is only returned to the caller. It does not change the type this unit remembers,
  // which status_parse updates.
  return LibHeadModuleMk2RemoteDeviceType::from_value(r.byte(1));
}

// ---------------------------------------------------------------------------
// Key poses, targets, remote positions

std::int64_t LibHeadModule::keypose_unique_id_parse(std::span<const std::int64_t> ptr,
                                                    LibHeadModuleMk2KeyposeUniqueID& arg) {
  const Reply r(ptr);
  arg.index = r.byte(1);
  arg.unique_id = r.s32(2);
  return 0;
}

std::int64_t LibHeadModule::keypose_move_duration_parse(std::span<const std::int64_t> ptr,
                                                        std::span<double> keypose_move_duration_sec) {
  const Reply r(ptr);
  // Milliseconds to seconds: 2500 becomes 2.5. The value is computed before the output is touched,
  // so a short reply leaves the caller's number as it was.
  const double seconds = dart_div(r.s32(1), 1000.0);
  // The span serves as an output parameter and must have at least one element; further elements
  // are left alone.
  at(keypose_move_duration_sec, 0) = seconds;
  return 0;
}

std::int64_t LibHeadModule::target_unique_id_parse(std::span<const std::int64_t> ptr,
                                                   LibHeadModuleMk2TargetUniqueID& arg) {
  const Reply r(ptr);
  arg.index = r.byte(1);
  arg.unique_id = r.s32(2);
  return 0;
}

std::int64_t LibHeadModule::target_transition_duration_parse(std::span<const std::int64_t> ptr,
                                                             std::span<double> target_transition_duration_sec) {
  const Reply r(ptr);
  const double seconds = dart_div(r.s32(1), 1000.0);
  at(target_transition_duration_sec, 0) = seconds;
  return 0;
}

std::int64_t LibHeadModule::remote_position_move_duration_parse(std::span<const std::int64_t> ptr,
                                                                std::span<double> remote_move_duration_sec) {
  const Reply r(ptr);
  const double seconds = dart_div(r.s32(1), 1000.0);
  at(remote_move_duration_sec, 0) = seconds;
  return 0;
}

std::int64_t LibHeadModule::record_status_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2RecordStatus& arg) {
  const Reply r(ptr);
  arg.current_record_time_sec = dart_div(r.s32(1), 1000.0);
  arg.current_playback_time_sec = dart_div(r.s32(5), 1000.0);
  arg.is_suitable_for_motion_warper = r.byte(9) & 0xFF;
  return 0;
}

std::int64_t LibHeadModule::remote_unique_id_parse(std::span<const std::int64_t> ptr,
                                                   LibHeadModuleMk2RemotePosUniqueID& arg) {
  const Reply r(ptr);
  arg.index = r.byte(1);
  arg.unique_id = r.s32(2);
  return 0;
}

// ---------------------------------------------------------------------------
// Numeric readout

std::int64_t LibHeadModule::numeric_control_parse(std::span<const std::int64_t> ptr, std::span<std::int64_t> keyp_index,
                                                  LibHeadModuleMk2DigitalReadout& readout) const {
  const Reply r(ptr);
  // The index is written before the readout is decoded, so after a failed read it may already be
  // new while the angles and distances are still old.
  at(keyp_index, 0) = r.byte(1);
  readout.pan_deg = dart_div(r.s32(2), 1000.0);
  readout.tilt_deg = dart_div(r.s32(6), 1000.0);
  readout.focus_cm = dart_div(r.s32(10), 1000.0);
  readout.slider_cm = dart_div(r.s32(14), 1000.0);
  readout.jib_pan_deg = dart_div(r.s32(18), 1000.0);
  readout.jib_tilt_deg = dart_div(r.s32(22), 1000.0);
  readout.focus_percent = dart_div(r.s32(26), 1000.0);
  // The direction depends on state kept from the last complete status, so the same bytes can
  // decode differently before and after one. Only the slider and the jib tilt change sign; the jib
  // pan does not. A zero becomes -0.0, which still compares equal to 0.
  if (jib_direction_flipped()) {
    readout.slider_cm *= -1.0;
    readout.jib_tilt_deg *= -1.0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Settings and lens learning

std::int64_t LibHeadModule::settings_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2Settings& arg,
                                           bool is_pro, bool has_live_mode) {
  const Reply r(ptr);
  arg.is_buzzer_muted = r.byte(1);
  arg.focus_backlash_enc = r.s16(2);
  arg.focus_backlash_epoch = r.s32(4);
  arg.trigger_duration_ms = r.s16(8);
  arg.laser_x_offset_mm100x = r.s16(10);
  arg.laser_z_offset_mm100x = r.s16(12);
  arg.auto_power_off_sec = r.s32(14);
  // The sensor positions and the second laser index are sent in tenths, so 35 becomes 3.5 and
  // fractional indices are possible.
  arg.sensor_x_offset_ind = dart_div(r.s16(18), 10.0);
  arg.sensor_y_offset_ind = dart_div(r.s16(20), 10.0);
  arg.sensor_z_offset_ind = dart_div(r.s16(22), 10.0);
  arg.laser_z_offset_ind_v2 = dart_div(r.s16(24), 10.0);
  arg.is_system_stability_enabled = r.byte(26);
  // Byte 32 is touched only when the caller says the head has live mode. Without it a reply of 27
  // bytes is enough and the field is set to 0.
  arg.live_mode_enabled = has_live_mode ? r.byte(32) : 0;  // bytes 27-31 are not read
  // Not on the wire but derived from the raw offsets stored above, so these two lines must follow
  // those reads. The caller must pass the right is_pro: the same offset gives different indices in
  // the two rows.
  arg.laser_x_offset_ind = nearest_laser_offset(is_pro ? LASER_X_PRO : LASER_X, arg.laser_x_offset_mm100x);
  // For example, 10000 in LASER_Z lies 715 from index 0 (107.15 mm), 45 from index 1 (100.45 mm)
  // and 625 from index 2, so the result is 1.
  arg.laser_z_offset_ind = nearest_laser_offset(is_pro ? LASER_Z_PRO : LASER_Z, arg.laser_z_offset_mm100x);
  return 0;
}

// The encoder position comes before the distance on the wire.
std::int64_t LibHeadModule::lens_learn_status_parse(std::span<const std::int64_t> ptr,
                                                    LibHeadModuleMk2LensLearningStatus& arg) {
  const Reply r(ptr);
  arg.ind = r.byte(1);
  // A 24-bit value in bytes 2 to 4, which is why the distances start at the odd offset 5.
  arg.pos_enc = r.s24(2);
  arg.dist_cm = dart_div(r.s16(5), 10.0);
  arg.min_dist_cm = dart_div(r.s16(7), 10.0);
  arg.max_dist_cm = dart_div(r.s16(9), 10.0);
  arg.travel_distance_enc = r.s24(11);
  arg.last_insert_result = LibHeadModuleMk2LensModelDataInsertResult::from_value(r.byte(14));
  return 0;
}

// ---------------------------------------------------------------------------
// Run status replies

std::int64_t LibHeadModule::sequencer_status_parse(std::span<const std::int64_t> ptr,
                                                   LibHeadModuleMk2SequenceState& state) {
  const Reply r(ptr);
  state.moving_to = r.byte(1);
  state.sub_seq_percentage_completed = static_cast<double>(r.byte(2));
  for (std::size_t k = 0; k < 5; ++k) {
    // Five 16-bit values in tenths of a second from byte 3: k = 4 reads bytes 11 and 12, and 25
    // becomes 2.5 s.
    state.motion_duration_sec[k] = dart_div(r.s16(3 + 2 * static_cast<std::int64_t>(k)), 10.0);
  }
  // Speeds are scaled so that 32000 is 1.0; 16000 gives 0.5.
  for (std::size_t k = 0; k < 5; ++k) state.speed[k] = dart_div(r.s16(13 + 2 * static_cast<std::int64_t>(k)), 32000.0);
  for (std::size_t k = 0; k < 6; ++k) state.keypose_slots[k] = r.byte(23 + static_cast<std::int64_t>(k));
  state.is_at_initial_position = r.byte(29);
  state.is_loop_enabled = r.byte(30);
  state.accel_ratio = dart_div(r.s16(31), 32000.0);
  // The acceleration has half the full scale of the speeds: 16000 gives 0.5 above and 1.0 after
  // doubling.
  state.accel_ratio = state.accel_ratio * 2.0;
  return 0;
}

std::int64_t LibHeadModule::stopmotion_status_parse(std::span<const std::int64_t> ptr,
                                                    LibHeadModuleMk2StopmotionStatus& arg) {
  const Reply r(ptr);
  // Three counters of three bytes each, at 1, 4 and 7, so the reply needs ten bytes.
  arg.shot_counter_until = r.u24(1);
  arg.shot_counter_total_planned = r.u24(4);
  arg.current_frame = r.u24(7);
  return 0;
}

// Byte 3 + i holds shots 8i .. 8i+7, least significant bit first. Every position
// is visited; one above the shot count is skipped without reading its byte.
std::int64_t LibHeadModule::stopmotion_shot_list_parse(std::span<const std::int64_t> ptr,
                                                       std::span<std::int64_t> shot_list) {
  const Reply r(ptr);
  // The count decides how many flag bytes are needed, so it is read first. A negative count stores
  // nothing.
  const std::int64_t total_shot_count = r.s16(1);
  for (std::int64_t i = 0; i < SHOT_LIST_BYTES; ++i) {
    for (std::int64_t j = 0; j < 8; ++j) {
      const std::int64_t shot_index = i * 8 + j;
      // The comparison includes the count itself, so shot_list needs count + 1 entries; entries
      // beyond that keep their old values. Flag bytes past the last needed one are never read, so
      // the reply may be shorter than 178 bytes.
      if (shot_index <= total_shot_count) {
        // Shot 10 is i = 1 and j = 2, that is bit 2 of byte 4. Flags are stored one by one, so a
        // reply that ends early leaves the earlier shots updated.
        const std::int64_t flag = r.bit(3 + i, j);
        at(shot_list, shot_index) = flag;
      }
    }
  }
  return 0;
}

std::int64_t LibHeadModule::timelapse_status_parse(std::span<const std::int64_t> ptr,
                                                   LibHeadModuleMk2TimelapseStatus& arg) {
  const Reply r(ptr);
  // Three-byte and four-byte fields alternate irregularly in this reply, so no common stride
  // applies and each offset must be checked against the width before it. The last field ends at
  // byte 26.
  arg.shot_counter_until = r.u24(1);
  arg.how_long_are_we_here_for_sec = r.s32(4);
  arg.shot_counter_total_planned = r.u24(8);
  arg.start_time_epoch = r.s32(11);
  arg.postpone_time_sec = r.u24(15);
  arg.pause_flag = r.byte(18);
  arg.total_pause_sec = r.s32(19);
  arg.remaining_time_sec = r.s32(23);
  return 0;
}

std::int64_t LibHeadModule::timelapse_fps_parse(std::span<const std::int64_t> ptr, std::span<double> fps) {
  const Reply r(ptr);
  // Sent in thousandths so that fractional rates survive: 23976 becomes 23.976.
  const double frames_per_second = dart_div(r.s32(1), 1000.0);
  at(fps, 0) = frames_per_second;
  return 0;
}

std::int64_t LibHeadModule::mode360_parse_status(std::span<const std::int64_t> ptr, LibHeadModuleMk2Mode360Status& arg) {
  const Reply r(ptr);
  arg.shot_counter_until = r.u24(1);
  arg.shot_counter_total_planned = r.u24(4);
  arg.is_automatic = r.byte(7);
  arg.is_video_turntable_mode_enabled = r.byte(8);
  // This duration is taken undivided, unlike the millisecond durations of the key pose, target and
  // remote position replies.
  arg.move_duration_sec = static_cast<double>(r.s32(9));
  arg.move_ratio = dart_div(r.s16(13), 1000.0);
  return 0;
}

// ---------------------------------------------------------------------------
// Vision Module and phone mode

std::int64_t LibHeadModule::vision_settings_data_parse(std::span<const std::int64_t> ptr,
                                                       LibHeadModuleMk2VisionModuleSettingsData& data) {
  const Reply r(ptr);
  // The minor number comes before the major one in both version pairs, the reverse of the order in
  // slave_firmware_version_parse.
  data.stm_fw_ver_minor = r.byte(1);
  data.stm_fw_ver_major = r.byte(2);
  data.rpi_fw_ver_minor = r.byte(3);
  data.rpi_fw_ver_major = r.byte(4);
  data.tracking_sensitivity = dart_div(r.s16(5), 1000.0);
  data.lens_calibration_data.field_of_view_mm = r.s16(7);
  // The crop factor is in thousandths, 1500 for 1.5, while the fields of view around it are stored
  // as sent.
  data.lens_calibration_data.crop_factor = dart_div(r.s16(9), 1000.0);
  data.deadzone = dart_div(r.s16(11), 1000.0);
  data.easy_tracking_mode = LibHeadModuleMk2VisionModuleEasyTrackingMode::from_value(r.byte(13));
  // The limits of the field of view come after the tracking mode byte, apart from the current
  // value at byte 7, though all three go into the same nested struct.
  data.lens_calibration_data.field_of_view_min_mm = r.s16(14);
  data.lens_calibration_data.field_of_view_max_mm = r.s16(16);
  return 0;
}

// The dead zone comes first here, the sensitivity first in the Vision Module's reply.
std::int64_t LibHeadModule::phone_mode_settings_data_parse(std::span<const std::int64_t> ptr,
                                                           LibHeadModuleMk2PhoneModeSettingsData& data) {
  const Reply r(ptr);
  // Both values use the same width and scale, so exchanging the two offsets would give plausible
  // but swapped settings with no error.
  data.deadzone = dart_div(r.s16(1), 1000.0);
  data.tracking_sensitivity = dart_div(r.s16(3), 1000.0);
  return 0;
}

}  // namespace daderuvid
