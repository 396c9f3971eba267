#pragma once
// The pan/tilt head's codec: its enumerations, the records its replies fill, and
// LibHeadModule, whose builders write command frames and whose parsers read
// reply frames.
//
// Command frame: cell 0 = N (the count of bytes before the checksum), cell 1 =
// the command code, the arguments from cell 2, then the 16-bit sum of the low 8
// bits of cells 0..N-1, high byte first, at N and N+1. A builder takes the
// command buffer (zero-filled by the caller, 64 cells are always enough) and a
// one-cell length, closes the frame, stores N + 2 in the length cell and returns
// 0. Builders neither clamp nor check their arguments: a one-byte argument goes
// out as its low 8 bits, a scaled value is truncated toward zero and packed as
// its low 16 or 32 bits. A non-finite real stops the builder with to_int's
// ArgumentError; the length cell is then left alone.
//
// Reply buffer: the whole reply frame, byte 0 the reply type, checksum included;
// parsers read neither the type nor the checksum. Every read is checked: a buffer
// that ends before a byte a parser needs fails with RangeError at the first
// missing byte, and the fields written before that read keep their new values
// (each field is written as soon as it is read). An enumeration byte that no
// member has gives the enumeration's fallback member and never fails.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/protocol/generated/dore.h"

namespace daderuvid {

// ---------------------------------------------------------------------------
// Enumerations. Each travels as its value in one byte unless its builder says it
// writes the member's position. A lookup by value that no member has gives the
// named fallback (the second argument of DADERUVID_DART_ENUM_FALLBACK).

// The head's interface mode.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2UiState, NONE,
    (NONE, 0), (KEYPOSE, 1), (TARGET_MODE, 2), (TARGET_MODE_VISION, 3));

// Where the slide module sits (written by position).
DADERUVID_DART_ENUM(LibHeadModuleMk2SlideModulePlacementType,
    (ON_TRIPOD_MODULE_LEFT_SIDE, 0), (ON_TRIPOD_MODULE_RIGHT_SIDE, 1), (ON_GROUND_MODULE_LEFT_SIDE, 2),
    (ON_GROUND_MODULE_RIGHT_SIDE, 3));

// Reply types: byte 0 of every reply frame of the head.
DADERUVID_DART_ENUM(LibHeadModuleMk2BleResponse,
    (GUI_RESPONSE, 0), (HEAD_VERSION, 1), (GENERAL_STATUS, 2), (KEYPOSE_UNIQUE_ID_RESPONSE, 3),
    (KEYPOSE_MOVE_DURATION, 4), (TARGET_UNIQUE_ID_RESPONSE, 5), (TARGET_TRANSITION_DURATION, 6),
    (REMOTE_POSITION_MOVE_DURATION, 7), (RECORD_STATUS_RESPONSE, 8), (REMOTE_POSITION_UNIQUE_ID_RESPONSE, 9),
    (TIMELAPSE_STATUS_RESPONSE, 10), (TIMELAPSE_FPS_RESPONSE, 11), (LENS_LEARNING_STATUS_RESPONSE, 12),
    (SETTINGS, 13), (STOPMOTION_STATUS_RESPONSE, 14), (MODE360_STATUS_RESPONSE, 15),
    (REMOTE_FIRMWARE_VERSION_RESPONSE, 16), (REMOTE_DEVICE_TYPE_RESPONSE, 17), (NUMERIC_VALUE_READOUT, 18),
    (SEQUENCER_STATUS, 19), (STOPMOTION_SHOT_LIST_RESPONSE, 20), (REMOTE_VERSION, 21),
    (REMOTE_CONTROLLER_VERSION, 22), (API_RESPONSE, 23), (SDK_REPONSE_UNIVERSAL, 24),
    (CANBUS_INFO_REPONSE_UNIVERSAL, 25), (NUMERIC_LIMIT_RESPONSE_UNIVERSAL, 26),
    (VISION_MODULE_SETTINGS_DATA, 27), (PHONE_MODE_SETTINGS_DATA, 28),
    (NUMERIC_VALUE_READOUT_REMOTE_DEVICE, 29), (FOCUS_MODULE_UPDATE, 30));

// The head's activity.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2HeadState, IDLE,
    (IDLE, 0), (LENS_LOADING_SEARCH_INFINITY, 1), (LENS_LOADING_SEARCH_MACRO, 2), (TARGET_LOCKED, 3),
    (TARGET_TRANSITION, 4), (KEYPOSE_MOVING, 5), (TARGET_LEARNING_LASER_ON, 6),
    (TARGET_LEARNING_LEARN_WITHOUT_FOCUS_NOT_MOVED_ENOUGH, 7), (TARGET_LEARNING_LEARN_WITHOUT_FOCUS_MOVED_ENOUGH, 8),
    (FOCUS_BACKLASH_CALIBRATION, 9), (BASIC_CALIBRATION_SEARCH_NEGATIVE, 10),
    (BASIC_CALIBRATION_SEARCH_POSITIVE, 11), (NUMERIC_MOVE_RUNNING, 12), (SEQUENCER_RUNNING, 13),
    (TARGET_LEARNING_WITHOUT_FOCUS, 14));

// The step of teaching a target (written by value: the last member sends 10).
DADERUVID_DART_ENUM(LibHeadModuleMk2TargetLearnArgument,
    (LASER_ON, 1), (MEASURE_WITH_LASER_AND_LEARN, 2), (LEARN_WITH_ENTERED_DISTANCE, 3),
    (LEARN_WITH_FOCUS_POSITION, 4), (LEARN_WITHOUT_FOCUS_FIRST_POSE, 5), (LEARN_WITHOUT_FOCUS_SECOND_POSE, 6),
    (ABORT, 7), (LEARN_WITHOUT_FOCUS_START_LEARNING, 10));

// Progress of lens learning.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2LensLearningState, IDLE,
    (IDLE, 0), (LOCATING_MACRO, 1), (WAITING_MACRO_CONFIRMATION, 2), (LOCATING_INFINITY, 3),
    (LOCATING_KEYFRAME, 4), (WAITING_FOR_INFINITY_CONFIRMATION, 5), (WAITING_FOR_DISTANCE, 6), (STOPPING, 7));

// Outcome of the last lens data point. Read from an unsigned byte, so INVALID
// comes only from the fallback.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2LensModelDataInsertResult, INVALID,
    (INVALID, -1), (OK, 0), (RANGE_ERROR, 1), (FINISHED, 2));

// The model of the module attached to the head.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2RemoteDeviceType, NONE,
    (NONE, 0), (SLIDE_MODULE, 128), (SLIDE_MODULE_V2, 129), (ZUVOVA_ZUV_PRO_V2, 130), (DUDER_UZED, 131),
    (ZUVOVA_ZUV_V2, 132), (DUDER_UZED_PRO, 133), (RUDOD_IDA, 134), (VEV_ADA, 135), (SLIDE_MODULE_V3, 136),
    (VEV_ADA_MK2, 137), (VEV_ADA_V3, 138), (JIB_DARUVUZ_V3, 139), (RUDOD_IDA_V2, 140), (DUDER_UZED_V2, 141),
    (RADIZA_ZEZI_V1, 142), (DUZAZ_IZ_V1, 143));

// The kind of dolly path the head holds; NONE: no path. An unknown value reads
// as SLIDE, the first member.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2StandardCircleType, SLIDE,
    (SLIDE, 0), (DOLLY, 1), (CURVE, 2), (CIRCLE360, 3), (INSTANT_PATH, 4), (FREE_PATH, 5), (NONE, 6));

// The step of creating a dolly path (no member has 3).
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2PathCreateState, IDLE,
    (IDLE, 0), (WAIT_FOR_INITAL_ROTATION, 1), (INITIAL_ROTATION_CONFIRMED, 2), (CURVE_MOVING_TO_SECOND_POSE, 4),
    (CURVE_WAITING_AT_SECOND_POSE, 5), (CURVE_RETURN_TO_INITIAL_POSE, 6), (WAIT_FOR_HEAD_DOLLY_ORIENTATION, 7),
    (FREE_PATH_WAITING_FOR_POINTS, 8), (FREE_PATH_FINALISE, 9));

// The kind of path to create (written by position).
DADERUVID_DART_ENUM(LibHeadModuleMk2DollyPathCreateType,
    (LINEAR, 0), (DOLLY, 1), (CURVE, 2), (CIRCLE360, 3), (INSTANT_PATH, 4), (FREE_PATH, 5), (NONE, 6));

// The incline level.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2InclineMode, INVALID,
    (INVALID, 0), (FLAT, 1), (SAFE, 2), (DANGER, 3));

// Where the camera sits on a dolly-and-slider rig.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2ZidurOCalibration, NONE,
    (NONE, 0), (BACK, 1), (LEFT, 2), (RIGHT, 3));

DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2ParkMode, IDLE, (IDLE, 0), (POSITIONING, 1), (PARKED, 2));

// The Vision Module's network state.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2VisionModuleIpState, DISCONNECTED,
    (DISCONNECTED, 0), (WIFI_CLIENT_CONNECTING, 1), (WIFI_CLIENT_SSI_DNOT_FOUND, 2), (WIFI_CLIENT_PSK_FAILED, 3),
    (WIFI_CLIENT, 4), (ACCESS_POINT, 5));

// The Vision Module's HDMI input.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2VisionModuleHdmiInState, NO_SIGNAL,
    (NO_SIGNAL, 0), (RES720P, 1), (RES1080P, 2), (RES_UNSUPPORTED, 3));

DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2VisionModuleTrackerState, IDLE,
    (IDLE, 0), (TRACKING_EASY, 1), (TRACKING_SPECIFIC_TARGET, 2), (TRACKING_SPECIFIC_TARGET_BUT_LOST, 3),
    (NO_RESPONSE, 4), (TRACKING_ARBITRARY_OBJECT, 5), (TRACKING_EASY_ROBUST, 6), (TRACKING_EASY_ROBUST_BUT_LOST, 7),
    (TRACKING_EASY_AUTO_RESTART, 8), (TRACKING_EASY_AUTO_RESTART_BUT_LOST, 9),
    (TRACKING_EASY_AUTO_RESTART_AND_SELECT, 10), (TRACKING_EASY_AUTO_RESTART_AND_SELECT_BUT_LOST, 11));

DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2VisionModuleFaceDetectionState, FREE_RUNNING,
    (FREE_RUNNING, 0), (LEARNING, 1), (FACE_DETECTION_DOWN, 2));

DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2VisionModuleEasyTrackingMode, STANDARD,
    (STANDARD, 0), (ROBUST, 1), (AUTO_RESTART, 2), (AUTO_RESTART_AND_SELECT, 3));

DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2VisionModuleTrackerError, NONE,
    (NONE, 0), (LOST, 1), (MORE_THAN_ONE_FACE, 2), (ALREADY_TRACKING, 3), (CANNOT_FIND_INDEXED_FACE, 4),
    (NO_FACE_TO_START, 5), (ZOOM_IN_DETECTED, 6), (ZOOM_OUT_DETECTED, 7), (JUMP_DETECTED, 8));

DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2VisionModuleFaceDetectionError, NONE,
    (NONE, 0), (NOT_ENOUGH_FEATURES, 1));

// The Vision Module's software update.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2VisionModuleUpdateStatus, IDLE,
    (IDLE, 0), (UPDATING_SYSTEM, 1), (UPDATING_MCU, 2), (FINISHED, 3), (ERROR, 4));

DADERUVID_DART_ENUM(LibHeadModuleMk2VisionModuleCameraPosition, (VERTICAL, 0), (HORIZONTAL, 1));

// The turntable calibration step.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2TurntableCalibrationCmd, FIRST_POSE,
    (FIRST_POSE, 0), (MOVE_BODY, 1), (SECOND_POSE, 2));

// Declared FRONT before BACK, so their positions and values cross.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2TurntableCalibrationT, NONE,
    (NONE, 0), (PAN_TILT, 1), (TURNTABLE_TILT_FRONT, 3), (TURNTABLE_TILT_BACK, 2));

// The steps of global point learning; an unknown value reads as NONE, the last member.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2GlobalPointLearning, NONE,
    (METHOD1_POINT1_FIRST_POSE, 0), (METHOD1_POINT1_SECOND_POSE, 1), (METHOD1_MOVE_TURNTABLE, 2),
    (METHOD1_POINT2_FIRST_POSE, 3), (METHOD1_POINT2_SECOND_POSE, 4), (METHOD2_FIRST_POSE, 5),
    (METHOD2_SECOND_POSE, 6), (METHOD1_START, 7), (METHOD2_START, 8), (METHOD1_POINT1_LEARN_WITH_LASER, 9),
    (METHOD1_MOVE_TURNTABLE_LEARN_WITH_LASER, 10), (METHOD1_POINT2_LEARN_WITH_LASER, 11),
    (METHOD2_LEARN_WITH_LASER, 12), (SKIP, 13), (NONE, 14));

// The Vision Module's face search; IDLE (99) is the last member.
DADERUVID_DART_ENUM_FALLBACK(LibHeadModuleMk2VisionModuleFaceSearch, IDLE,
    (INSTANT_LEFT, 0), (INSTANT_RIGHT, 1), (SPECIFIC_FACE, 2), (AUTO_RESTART_AND_SELECT_LEFT, 3),
    (AUTO_RESTART_AND_SELECT_RIGHT, 4), (STOP, 5), (IDLE, 99));

// Which simple focus calibration to run (written by position).
DADERUVID_DART_ENUM(LibHeadModuleMk2SimpleLensCalibrationCmd, (FULL, 0), (LEFT, 1), (RIGHT, 2));

// ---------------------------------------------------------------------------
// Records. Each is made with every field at its default and filled in place by
// its parser (or read by its builder); fixed-length lists stay at their length.

// The head's own versions and unique id (reply HEAD_VERSION).
struct LibHeadModuleMk2HeadVersionData {
  std::int64_t unique_id_low = 0;  // the three words of the unique id, signed 32-bit
  std::int64_t unique_id_mid = 0;
  std::int64_t unique_id_high = 0;
  std::int64_t hardware_version_minor = 0;  // 0..15
  std::int64_t hardware_version_major = 0;  // 0..15
  std::int64_t firmware_version_minor = 0;  // 0..255
  std::int64_t firmware_version_major = 0;  // 0..255

  bool operator==(const LibHeadModuleMk2HeadVersionData&) const = default;
};

// Versions and unique ids of the five remote devices connected to the head
// (reply REMOTE_VERSION). The type fields hold the raw byte; 0 or 255 is an
// empty slot.
struct LibHeadModuleMk2RemoteVersion {
  std::int64_t ready_flag = 0;
  std::int64_t remote_device0_type = 0;
  std::int64_t remote_device0_hw_ver_minor = 0;
  std::int64_t remote_device0_hw_ver_major = 0;
  std::int64_t remote_device0_fw_ver_minor = 0;
  std::int64_t remote_device0_fw_ver_major = 0;
  std::int64_t remote_device0_unique_id_low = 0;
  std::int64_t remote_device0_unique_id_mid = 0;
  std::int64_t remote_device0_unique_id_high = 0;
  std::int64_t remote_device1_type = 0;
  std::int64_t remote_device1_hw_ver_minor = 0;
  std::int64_t remote_device1_hw_ver_major = 0;
  std::int64_t remote_device1_fw_ver_minor = 0;
  std::int64_t remote_device1_fw_ver_major = 0;
  std::int64_t remote_device1_unique_id_low = 0;
  std::int64_t remote_device1_unique_id_mid = 0;
  std::int64_t remote_device1_unique_id_high = 0;
  std::int64_t remote_device2_type = 0;
  std::int64_t remote_device2_hw_ver_minor = 0;
  std::int64_t remote_device2_hw_ver_major = 0;
  std::int64_t remote_device2_fw_ver_minor = 0;
  std::int64_t remote_device2_fw_ver_major = 0;
  std::int64_t remote_device2_unique_id_low = 0;
  std::int64_t remote_device2_unique_id_mid = 0;
  std::int64_t remote_device2_unique_id_high = 0;
  std::int64_t remote_device3_type = 0;
  std::int64_t remote_device3_hw_ver_minor = 0;
  std::int64_t remote_device3_hw_ver_major = 0;
  std::int64_t remote_device3_fw_ver_minor = 0;
  std::int64_t remote_device3_fw_ver_major = 0;
  std::int64_t remote_device3_unique_id_low = 0;
  std::int64_t remote_device3_unique_id_mid = 0;
  std::int64_t remote_device3_unique_id_high = 0;
  std::int64_t remote_device4_type = 0;
  std::int64_t remote_device4_hw_ver_minor = 0;
  std::int64_t remote_device4_hw_ver_major = 0;
  std::int64_t remote_device4_fw_ver_minor = 0;
  std::int64_t remote_device4_fw_ver_major = 0;
  std::int64_t remote_device4_unique_id_low = 0;
  std::int64_t remote_device4_unique_id_mid = 0;
  std::int64_t remote_device4_unique_id_high = 0;

  bool operator==(const LibHeadModuleMk2RemoteVersion&) const = default;
};

// Firmware versions of a remote head and a remote slide or dolly, raw bytes
// (reply REMOTE_FIRMWARE_VERSION_RESPONSE).
struct LibHeadModuleMk2RemoteFirmwareVersions {
  std::int64_t remote_zuda_rez_firmware_version_major = 0;
  std::int64_t remote_zuda_rez_firmware_version_minor = 0;
  std::int64_t remote_slide_dolly_firmware_version_major = 0;
  std::int64_t remote_slide_dolly_firmware_version_minor = 0;

  bool operator==(const LibHeadModuleMk2RemoteFirmwareVersions&) const = default;
};

// Arguments of a key-pose move.
struct LibHeadModuleMk2KeyposeMoveCmd {
  std::int64_t start_index = 0;   // -1: from where the head stands
  std::int64_t aim_index = 0;
  std::int64_t is_loop_enabled = 0;
  double relative_speed = 0;      // fraction of full speed
  double accel_in_ratio = 0;
  double accel_out_ratio = 0;
  double fixed_duration_sec = 0;  // -1.0: the duration follows from the speed

  bool operator==(const LibHeadModuleMk2KeyposeMoveCmd&) const = default;
};

// A stored key pose's slot and unique id (reply KEYPOSE_UNIQUE_ID_RESPONSE).
struct LibHeadModuleMk2KeyposeUniqueID {
  std::int64_t index = 0;
  std::int64_t unique_id = 0;  // signed 32-bit

  bool operator==(const LibHeadModuleMk2KeyposeUniqueID&) const = default;
};

// Arguments of a remote-position move.
struct LibHeadModuleMk2RemotePositionMoveCmd {
  std::int64_t start_index = 0;   // -1: from where the head stands
  std::int64_t aim_index = 0;
  std::int64_t is_loop_enabled = 0;
  double relative_speed = 0;
  double accel_in_ratio = 0;
  double accel_out_ratio = 0;
  double fixed_duration_sec = 0;

  bool operator==(const LibHeadModuleMk2RemotePositionMoveCmd&) const = default;
};

// A stored remote position's slot and unique id
// (reply REMOTE_POSITION_UNIQUE_ID_RESPONSE).
struct LibHeadModuleMk2RemotePosUniqueID {
  std::int64_t index = 0;
  std::int64_t unique_id = 0;  // signed 32-bit

  bool operator==(const LibHeadModuleMk2RemotePosUniqueID&) const = default;
};

// The head's record status (reply RECORD_STATUS_RESPONSE).
struct LibHeadModuleMk2RecordStatus {
  double current_record_time_sec = 0;
  double current_playback_time_sec = 0;
  std::int64_t is_suitable_for_motion_warper = 0;  // the byte as sent, 0..255

  bool operator==(const LibHeadModuleMk2RecordStatus&) const = default;
};

// Numeric positions of every axis (reply NUMERIC_VALUE_READOUT).
struct LibHeadModuleMk2DigitalReadout {
  double pan_deg = 0;
  double tilt_deg = 0;
  double focus_cm = 0;
  double slider_cm = 0;
  double jib_pan_deg = 0;
  double jib_tilt_deg = 0;
  double focus_percent = 0;

  bool operator==(const LibHeadModuleMk2DigitalReadout&) const = default;
};

// The head's settings block (reply SETTINGS).
struct LibHeadModuleMk2Settings {
  std::int64_t is_buzzer_muted = 0;
  std::int64_t focus_backlash_enc = 0;
  std::int64_t focus_backlash_epoch = 0;
  std::int64_t trigger_duration_ms = 0;
  std::int64_t laser_x_offset_mm100x = 0;  // hundredths of a millimetre
  std::int64_t laser_z_offset_mm100x = 0;
  std::int64_t laser_x_offset_ind = 0;     // nearest fixed laser offset (derived)
  std::int64_t laser_z_offset_ind = 0;
  std::int64_t auto_power_off_sec = 0;
  double sensor_x_offset_ind = 0;
  double sensor_y_offset_ind = 0;
  double sensor_z_offset_ind = 0;
  double laser_z_offset_ind_v2 = 0;
  std::int64_t is_system_stability_enabled = 0;
  std::int64_t live_mode_enabled = 0;  // 0 for a head without live mode

  bool operator==(const LibHeadModuleMk2Settings&) const = default;
};

// Lens learning status (reply LENS_LEARNING_STATUS_RESPONSE).
struct LibHeadModuleMk2LensLearningStatus {
  std::int64_t ind = 0;
  double dist_cm = 0;
  std::int64_t pos_enc = 0;  // signed 24-bit
  double min_dist_cm = 0;
  double max_dist_cm = 0;
  std::int64_t travel_distance_enc = 0;  // signed 24-bit
  LibHeadModuleMk2LensModelDataInsertResult last_insert_result = LibHeadModuleMk2LensModelDataInsertResult::INVALID;

  bool operator==(const LibHeadModuleMk2LensLearningStatus&) const = default;
};

// A sequence of six key poses joined by five moves (reply SEQUENCER_STATUS).
struct LibHeadModuleMk2SequenceState {
  std::int64_t moving_to = 0;
  double sub_seq_percentage_completed = 0;
  std::array<double, 5> motion_duration_sec{};
  std::array<double, 5> speed{};
  std::array<std::int64_t, 6> keypose_slots{};
  std::int64_t is_at_initial_position = 0;
  std::int64_t is_loop_enabled = 0;
  double accel_ratio = 0;

  bool operator==(const LibHeadModuleMk2SequenceState&) const = default;
};

// Reply STOPMOTION_STATUS_RESPONSE.
struct LibHeadModuleMk2StopmotionStatus {
  std::int64_t current_frame = 0;
  std::int64_t shot_counter_until = 0;
  std::int64_t shot_counter_total_planned = 0;

  bool operator==(const LibHeadModuleMk2StopmotionStatus&) const = default;
};

// Reply TIMELAPSE_STATUS_RESPONSE.
struct LibHeadModuleMk2TimelapseStatus {
  std::int64_t pause_flag = 0;
  std::int64_t total_pause_sec = 0;
  std::int64_t shot_counter_until = 0;
  std::int64_t how_long_are_we_here_for_sec = 0;
  std::int64_t shot_counter_total_planned = 0;
  std::int64_t start_time_epoch = 0;
  std::int64_t postpone_time_sec = 0;
  std::int64_t remaining_time_sec = 0;

  bool operator==(const LibHeadModuleMk2TimelapseStatus&) const = default;
};

// Reply MODE360_STATUS_RESPONSE.
struct LibHeadModuleMk2Mode360Status {
  std::int64_t is_automatic = 0;
  std::int64_t shot_counter_until = 0;
  std::int64_t shot_counter_total_planned = 0;
  std::int64_t is_video_turntable_mode_enabled = 0;
  double move_duration_sec = 0;
  double move_ratio = 0;

  bool operator==(const LibHeadModuleMk2Mode360Status&) const = default;
};

// One face that the Vision Module sees (filled by the general status).
struct LibHeadModuleMk2VisionModuleFaceDetection {
  double cx_relative = 0;
  double cy_relative = 0;
  double w_relative = 0;
  double h_relative = 0;
  std::int64_t id = -1;  // -1 until filled

  bool operator==(const LibHeadModuleMk2VisionModuleFaceDetection&) const = default;
};

// The camera lens as the Vision Module knows it.
struct LibHeadModuleMk2VisionModuleLensCalibrationData {
  double crop_factor = 0;
  std::int64_t field_of_view_mm = 0;
  std::int64_t field_of_view_min_mm = 0;
  std::int64_t field_of_view_max_mm = 0;

  bool operator==(const LibHeadModuleMk2VisionModuleLensCalibrationData&) const = default;
};

// Reply PHONE_MODE_SETTINGS_DATA.
struct LibHeadModuleMk2PhoneModeSettingsData {
  double deadzone = 0;
  double tracking_sensitivity = 0;

  bool operator==(const LibHeadModuleMk2PhoneModeSettingsData&) const = default;
};

// Reply VISION_MODULE_SETTINGS_DATA.
struct LibHeadModuleMk2VisionModuleSettingsData {
  std::int64_t stm_fw_ver_minor = 0;
  std::int64_t stm_fw_ver_major = 0;
  std::int64_t rpi_fw_ver_minor = 0;
  std::int64_t rpi_fw_ver_major = 0;
  double tracking_sensitivity = 0;
  double deadzone = 0;
  LibHeadModuleMk2VisionModuleEasyTrackingMode easy_tracking_mode = LibHeadModuleMk2VisionModuleEasyTrackingMode::STANDARD;
  LibHeadModuleMk2VisionModuleLensCalibrationData lens_calibration_data{};

  bool operator==(const LibHeadModuleMk2VisionModuleSettingsData&) const = default;
};

// A learnt target's slot and unique id (reply TARGET_UNIQUE_ID_RESPONSE).
struct LibHeadModuleMk2TargetUniqueID {
  std::int64_t index = 0;
  std::int64_t unique_id = 0;  // signed 32-bit

  bool operator==(const LibHeadModuleMk2TargetUniqueID&) const = default;
};

// A move to a stored target.
struct LibHeadModuleMk2TargetTransitionCmd {
  std::int64_t aim_index = 0;
  double relative_speed = 0;
  double accel_in_out_ratio = 0;  // one ratio for the start and the end of the move

  bool operator==(const LibHeadModuleMk2TargetTransitionCmd&) const = default;
};

// The head's general status (reply GENERAL_STATUS). Flags are integers, 0 or 1
// unless a field's comment says it holds the whole byte.
struct LibHeadModuleMk2Status {
  LibHeadModuleMk2HeadState state = LibHeadModuleMk2HeadState::IDLE;
  std::array<std::int64_t, 16> target_valid{};
  std::array<std::int64_t, 16> keypose_valid{};
  std::array<std::int64_t, 16> remote_pos_valid{};
  double target_transition_ratio = 0;
  double keypose_move_ratio = 0;
  double remote_move_ratio = 0;
  double keypose_temp_move_duration_sec = 0;  // no reply fills it
  std::int64_t current_target_index = 0;
  std::int64_t current_keypose_aim_index = 0;
  std::int64_t current_keypose_start_index = 0;
  std::int64_t current_remote_pos_aim_index = 0;
  std::int64_t current_remote_pos_start_index = 0;
  std::int64_t have_laser_module = 0;
  std::int64_t have_focus_module = 0;
  std::int64_t have_doraz_ovir_pro = 0;
  std::int64_t have_remote_module = 0;
  std::int64_t head_calibrated = 0;
  std::int64_t lens_calibrated = 0;
  std::int64_t record_valid = 0;
  std::int64_t record_running = 0;
  std::int64_t record_playback_running = 0;
  std::int64_t remote_module_calibrated = 0;
  std::int64_t timelapse_running = 0;
  std::int64_t stopmotion_running = 0;
  std::int64_t stopmotion_busy = 0;
  std::int64_t head_moved_in_recorded_state = 0;
  std::int64_t keypose_initial_location_ok = 0;
  std::int64_t battery_level = 0;         // percent
  std::int64_t battery_level_remote = 0;  // percent
  std::int64_t battery_level_remote_doraz_ovir = 0;
  std::int64_t battery_level_remote_tilt_zuda_rez = 0;  // percent
  std::int64_t battery_level_remote_dolly = 0;
  std::int64_t focus_auto_calib_trial_count = 0;
  std::int64_t remote_module_is_locating = 0;
  std::int64_t mode360_running = 0;
  std::int64_t mode360_busy = 0;
  std::int64_t mode360_preview = 0;
  std::int64_t motor_slip_detected = 0;
  std::int64_t is_focus_work_as_zoom = 0;
  std::int64_t remote_module_failed_to_move = 0;
  std::int64_t remote_devices_connection_ok = 0;
  std::int64_t focus_direction_calibration_done = 0;
  std::int64_t high_power_mode_pan_tilt_enabled = 0;
  double current_focus_distance_cm = 0;
  std::int64_t remote_device_state = 0;  // 0..31
  std::int64_t this_is_zuda_rez_fm_setup = 0;
  LibHeadModuleMk2UiState ui_state = LibHeadModuleMk2UiState::NONE;
  DdvSetup configuration = DdvSetup::NONE;
  LibHeadModuleMk2LensLearningState lens_learning_state = LibHeadModuleMk2LensLearningState::IDLE;
  std::int64_t dolly_have_valid_path = 0;
  std::int64_t dolly_path_recovery_running = 0;
  std::int64_t dolly_path_disturbed = 0;
  LibHeadModuleMk2StandardCircleType dolly_path_type = LibHeadModuleMk2StandardCircleType::NONE;
  LibHeadModuleMk2PathCreateState dolly_path_create_state = LibHeadModuleMk2PathCreateState::IDLE;
  LibHeadModuleMk2RemoteDeviceType remote_device_type = LibHeadModuleMk2RemoteDeviceType::NONE;
  std::int64_t dolly_head_orientation_auto_adjusting = 0;
  std::int64_t sequencer_mode_enabled = 0;
  std::int64_t dragonframe_is_active = 0;
  std::int64_t dragonframe_version_major = 0;
  std::int64_t dragonframe_version_minor = 0;
  std::int64_t dragonframe_version_patch = 0;
  std::int64_t vev_ada_a0_ind = 0;  // 0..127
  std::int64_t vev_ada_hard_limit_is_valid = 0;
  double vevada_setup_angle_deg = 0;
  double vevada_setup_angle_deg_estimation = 0;
  std::int64_t incline_warning = 0;
  LibHeadModuleMk2ParkMode park_mode = LibHeadModuleMk2ParkMode::IDLE;
  LibHeadModuleMk2InclineMode incline_mode = LibHeadModuleMk2InclineMode::INVALID;
  double incline_tilt_deg = 0;
  std::int64_t is_simple_focus_calibration_done = 0;  // the whole byte
  std::int64_t is_pan_module_connected = 0;           // the whole byte
  std::int64_t failed_to_move_pan_module = 0;
  std::int64_t battery_level_remote_pan_module = 0;
  std::int64_t is_phone_mode_running = 0;
  // The Vision Module block.
  std::array<std::int64_t, 3> vision_module_target_slot_is_valid{};
  std::int64_t vision_module_is_connected = 0;
  std::int64_t vision_module_is_lens_calibrated = 0;
  std::int64_t vision_module_is_limits_calibrated = 0;
  LibHeadModuleMk2VisionModuleTrackerError vision_module_tracker_error = LibHeadModuleMk2VisionModuleTrackerError::NONE;
  LibHeadModuleMk2VisionModuleFaceDetectionError vision_module_face_detection_error =
      LibHeadModuleMk2VisionModuleFaceDetectionError::NONE;
  LibHeadModuleMk2VisionModuleHdmiInState vision_module_hdmi_in_state = LibHeadModuleMk2VisionModuleHdmiInState::NO_SIGNAL;
  LibHeadModuleMk2VisionModuleFaceDetectionState vision_module_face_detection_state =
      LibHeadModuleMk2VisionModuleFaceDetectionState::FREE_RUNNING;
  std::int64_t vision_module_current_target_index = 0;
  double vision_module_tracking_rectangle_w_relative = 0;
  double vision_module_tracking_rectangle_cx_relative = 0;
  double vision_module_tracking_rectangle_cy_relative = 0;
  LibHeadModuleMk2VisionModuleIpState vision_module_ip_state = LibHeadModuleMk2VisionModuleIpState::DISCONNECTED;
  LibHeadModuleMk2VisionModuleTrackerState vision_module_tracker_state = LibHeadModuleMk2VisionModuleTrackerState::IDLE;
  std::int64_t vision_module_num_faces_in_scene = 0;
  std::array<LibHeadModuleMk2VisionModuleFaceDetection, 3> vision_module_face_detections{};
  std::int64_t vision_module_battery_level = 0;
  std::int64_t vision_module_width_pix = 0;
  std::int64_t vision_module_height_pix = 0;
  LibHeadModuleMk2VisionModuleFaceSearch vision_module_current_face_search_mode = LibHeadModuleMk2VisionModuleFaceSearch::IDLE;
  LibHeadModuleMk2VisionModuleEasyTrackingMode vision_module_current_easy_tracking_mode =
      LibHeadModuleMk2VisionModuleEasyTrackingMode::STANDARD;
  LibHeadModuleMk2VisionModuleUpdateStatus vision_module_update_status = LibHeadModuleMk2VisionModuleUpdateStatus::IDLE;
  std::int64_t vision_module_is_camera_connected = 0;
  // No reply fills these two.
  LibHeadModuleMk2VisionModuleFaceSearch vision_module_face_search_current_mode = LibHeadModuleMk2VisionModuleFaceSearch::IDLE;
  LibHeadModuleMk2VisionModuleCameraPosition vision_module_camera_position =
      LibHeadModuleMk2VisionModuleCameraPosition::VERTICAL;
  // After the Vision Module block.
  std::int64_t focus_module_is_brushless_calibrated = 0;
  std::int64_t focus_module_is_brushless_calibration_running = 0;
  std::int64_t is_turntable_connected = 0;
  std::int64_t is_turntable_calibrated = 0;
  LibHeadModuleMk2TurntableCalibrationCmd turntable_calibration_current_cmd = LibHeadModuleMk2TurntableCalibrationCmd::FIRST_POSE;
  std::int64_t is_global_point_calibrated = 0;
  LibHeadModuleMk2TurntableCalibrationT zuda_rez_turntable_calibration_state = LibHeadModuleMk2TurntableCalibrationT::NONE;
  LibHeadModuleMk2GlobalPointLearning global_point_calibration_current_cmd = LibHeadModuleMk2GlobalPointLearning::NONE;
  std::int64_t system_stability_check = 0;
  LibHeadModuleMk2ZidurOCalibration zidur_o_calibration = LibHeadModuleMk2ZidurOCalibration::NONE;
  double chain_motion_percentage_completed = 0.0;
  std::array<std::int64_t, 12> multi_point_position_assign_ind = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Filled only by a reply longer than 118 bytes.
  std::int64_t is_roll_connected = 0;
  double battery_level_remote_turntable_zuda_rez = 0.0;  // percent
  double battery_level_remote_roll_zuda_rez = 0.0;       // percent
  std::int64_t roll_axis_is_vertical_mode_enabled = 0;

  bool operator==(const LibHeadModuleMk2Status&) const = default;
};

// ---------------------------------------------------------------------------
// The codec.
//
// A LibHeadModule holds the direction state of one unit: the remote module type
// and the jib set-up angle estimation that the unit's last general status
// reported. While that module is a VevADA (VEV_ADA or VEV_ADA_MK2) and the
// estimation is not negative, the slide and the jib tilt are reversed: the slide
// and jib-tilt drive and move commands send the opposite sign, and the numeric
// readout negates its slide and jib tilt. Each unit needs its own codec object,
// so that one head's status never flips another's directions. The two values are
// atomics: a status parsed on one thread may race a command built on another,
// and the later store wins. Every other operation is stateless.
class LibHeadModule {
 public:
  LibHeadModule() = default;
  // A copy takes over the direction state as it stands.
  LibHeadModule(const LibHeadModule& other) noexcept;
  LibHeadModule& operator=(const LibHeadModule& other) noexcept;

  // Frame and simple commands.
  // Writes the 16-bit sum of the low 8 bits of cells 0..len-1 into cells len and
  // len+1, high byte first; nothing else changes. Returns 0. A negative len is
  // RangeError "negative index: <len>" with nothing written.
  static std::int64_t append_checksum(std::span<std::int64_t> ptr, std::int64_t len);
  static std::int64_t status_get(Cells& ptr, Cells& len);  // 02 01 00 03
  // Reads a general status into arg and takes its remote module type (only when
  // the status reports a remote module) and its jib set-up angle estimation as
  // this unit's direction state. Bytes 118 and 119 are read only from a buffer
  // longer than 118 cells.
  std::int64_t status_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2Status& arg);
  static std::int64_t configuration_set(Cells& ptr, Cells& len, DdvSetup configuration);  // by value
  static std::int64_t head_calibrate(Cells& ptr, Cells& len);
  static std::int64_t zidur_o_calibration(Cells& ptr, Cells& len, LibHeadModuleMk2ZidurOCalibration arg);
  static std::int64_t global_point_calibrate(Cells& ptr, Cells& len, LibHeadModuleMk2GlobalPointLearning cmd);
  static std::int64_t global_point_calibrate_state_back(Cells& ptr, Cells& len);

  // Key poses. A start index of -1 moves from where the head stands.
  static std::int64_t keypose_store(Cells& ptr, Cells& len, std::int64_t ind, std::int64_t unique_id);
  static std::int64_t keypose_delete(Cells& ptr, Cells& len, std::int64_t ind);
  static std::int64_t keypose_move(Cells& ptr, Cells& len, const LibHeadModuleMk2KeyposeMoveCmd& arg);
  static std::int64_t keypose_unique_id_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2KeyposeUniqueID& arg);
  static std::int64_t keypose_abort(Cells& ptr, Cells& len);

  // Manual drive (speeds as fractions of full speed, times 32000 on the wire).
  static std::int64_t manual_pan_tilt(Cells& ptr, Cells& len, double pan_speed_relative, double tilt_speed_relative);
  // The speed is reversed while the jib direction is flipped.
  std::int64_t manual_slide(Cells& ptr, Cells& len, double slide_speed_relative) const;

  static std::int64_t head_version_get(Cells& ptr, Cells& len);  // 02 0D 00 0F
  static std::int64_t head_version_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2HeadVersionData& arg);
  static std::int64_t ui_state_change(Cells& ptr, Cells& len, LibHeadModuleMk2UiState ui_state);  // by value
  static std::int64_t keypose_move_duration_get(Cells& ptr, Cells& len);
  // Element 0 of keypose_move_duration_sec takes the duration in seconds.
  static std::int64_t keypose_move_duration_parse(std::span<const std::int64_t> ptr,
                                                  std::span<double> keypose_move_duration_sec);

  // Targets.
  static std::int64_t target_learn(Cells& ptr, Cells& len, std::int64_t index, LibHeadModuleMk2TargetLearnArgument arg,
                                   std::int64_t unique_id, double direct_distance_cm);
  static std::int64_t target_transition(Cells& ptr, Cells& len, const LibHeadModuleMk2TargetTransitionCmd& arg);
  static std::int64_t target_unique_id_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2TargetUniqueID& arg);
  static std::int64_t target_transition_abort(Cells& ptr, Cells& len);
  static std::int64_t target_shift(Cells& ptr, Cells& len, double pan_speed_relative, double tilt_speed_relative);
  static std::int64_t target_disengage(Cells& ptr, Cells& len);
  static std::int64_t target_transition_duration_parse(std::span<const std::int64_t> ptr,
                                                       std::span<double> target_transition_duration_sec);

  // Remote positions and record status.
  static std::int64_t remote_position_store(Cells& ptr, Cells& len, std::int64_t ind, std::int64_t unique_id);
  static std::int64_t remote_position_move(Cells& ptr, Cells& len, const LibHeadModuleMk2RemotePositionMoveCmd& arg);
  static std::int64_t remote_position_move_duration_get(Cells& ptr, Cells& len);
  static std::int64_t remote_position_move_duration_parse(std::span<const std::int64_t> ptr,
                                                          std::span<double> remote_move_duration_sec);
  static std::int64_t record_status_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2RecordStatus& arg);
  static std::int64_t remote_unique_id_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2RemotePosUniqueID& arg);
  // Written by position.
  static std::int64_t remote_slide_module_calibrate(Cells& ptr, Cells& len, LibHeadModuleMk2SlideModulePlacementType arg);
  static std::int64_t target_delete(Cells& ptr, Cells& len, std::int64_t ind);
  static std::int64_t remote_position_delete(Cells& ptr, Cells& len, std::int64_t ind);

  // Run status replies.
  static std::int64_t stopmotion_status_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2StopmotionStatus& arg);
  // Sets shot_list[i] to the flag of shot i for every i up to the shot count of
  // bytes 1-2 (none for a negative count); later entries keep their values. A
  // list too short for the count is RangeError after the entries below its end.
  static std::int64_t stopmotion_shot_list_parse(std::span<const std::int64_t> ptr, std::span<std::int64_t> shot_list);
  static std::int64_t timelapse_status_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2TimelapseStatus& arg);
  static std::int64_t timelapse_fps_parse(std::span<const std::int64_t> ptr, std::span<double> fps);

  // Focus and lens; settings.
  static std::int64_t lens_learn_status_get(Cells& ptr, Cells& len);
  static std::int64_t lens_learn_status_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2LensLearningStatus& arg);
  static std::int64_t settings_get(Cells& ptr, Cells& len);
  static std::int64_t settings_buzzer_muted_set(Cells& ptr, Cells& len, std::int64_t is_buzzer_muted);
  static std::int64_t settings_trigger_duration_set(Cells& ptr, Cells& len, std::int64_t trigger_duration_ms);
  // is_pro chooses the laser module's fixed offsets; without has_live_mode byte
  // 32 is not read and live_mode_enabled is 0.
  static std::int64_t settings_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2Settings& arg, bool is_pro,
                                     bool has_live_mode);
  static std::int64_t trigger_photo_test(Cells& ptr, Cells& len);
  static std::int64_t mode360_parse_status(std::span<const std::int64_t> ptr, LibHeadModuleMk2Mode360Status& arg);
  static std::int64_t high_power_mode_pan_tilt_enable(Cells& ptr, Cells& len, std::int64_t is_enabled);

  // Remote module versions and type.
  static std::int64_t slave_firmware_version_parse(std::span<const std::int64_t> ptr,
                                                   LibHeadModuleMk2RemoteFirmwareVersions& slave_fw_versions);
  // The type in byte 1; NONE for a value that no member has. Leaves the
  // direction state alone.
  static LibHeadModuleMk2RemoteDeviceType remote_device_type_parse(std::span<const std::int64_t> ptr);

  // Dolly and path commands. The frames carry the linear speed first.
  static std::int64_t dolly_free_move(Cells& ptr, Cells& len, double angular_speed, double linear_speed);
  static std::int64_t remote_dolly_free_move(Cells& ptr, Cells& len, double angular_speed, double linear_speed);
  // Written by position.
  static std::int64_t dolly_path_create_start_procedure(Cells& ptr, Cells& len, LibHeadModuleMk2DollyPathCreateType type_);
  static std::int64_t dolly_path_create_head_doly_orientation_ok(Cells& ptr, Cells& len);
  static std::int64_t dolly_path_create_initial_rotation_ok(Cells& ptr, Cells& len);
  static std::int64_t dolly_path_create_curve_finalise(Cells& ptr, Cells& len);
  static std::int64_t dolly_path_create_abort(Cells& ptr, Cells& len);
  static std::int64_t dolly_path_recover(Cells& ptr, Cells& len);

  // Numeric moves (degrees, centimetres or percent, times 1000 on the wire) and
  // the readout. keyp_index 255 reads where the head stands, another value a
  // key-pose slot.
  static std::int64_t numeric_control_read(Cells& ptr, Cells& len, std::int64_t keyp_index);
  // Element 0 of keyp_index takes the index; the slide and the jib tilt are
  // negated while the jib direction is flipped.
  std::int64_t numeric_control_parse(std::span<const std::int64_t> ptr, std::span<std::int64_t> keyp_index,
                                     LibHeadModuleMk2DigitalReadout& readout) const;
  static std::int64_t numeric_control_pan_move(Cells& ptr, Cells& len, double pan_deg);
  static std::int64_t numeric_control_tilt_move(Cells& ptr, Cells& len, double tilt_deg);
  static std::int64_t numeric_control_focus_move_percent(Cells& ptr, Cells& len, double focus_percent);
  // The position is reversed while the jib direction is flipped.
  std::int64_t numeric_control_slider_move(Cells& ptr, Cells& len, double slider_step_cm) const;
  static std::int64_t sequencer_status_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2SequenceState& state);

  // Jib. The arm calibration sends a0_ind × 10 + 74 and a1_ind × 9 + 70.5
  // millimetres, truncated.
  static std::int64_t vevada_calibrate_without_setup_angle(Cells& ptr, Cells& len, std::int64_t a0_ind,
                                                           std::int64_t a1_ind);
  static std::int64_t remote_version_get(Cells& ptr, Cells& len);  // 02 80 00 82
  static std::int64_t remote_version_parse(std::span<const std::int64_t> ptr, LibHeadModuleMk2RemoteVersion& readout);
  // Entries 0..5 of pan_module_mac_address, then the group id's low 16 bits.
  static std::int64_t add_pan_module_to_vev_ada(Cells& ptr, Cells& len, std::span<const std::int64_t> pan_module_mac_address,
                                                std::int64_t group_id);
  // The tilt speed is reversed while the jib direction is flipped.
  std::int64_t manual_jib_pan_tilt(Cells& ptr, Cells& len, double jib_pan_speed_relative,
                                   double jib_tilt_speed_relative) const;
  static std::int64_t simple_focus_calibration_do(Cells& ptr, Cells& len, LibHeadModuleMk2SimpleLensCalibrationCmd arg);
  static std::int64_t simple_focus_calibration_abort(Cells& ptr, Cells& len);
  static std::int64_t numeric_control_jib_daruvuz_pan_move(Cells& ptr, Cells& len, double jib_daruvuz_pan_deg);
  // The angle is reversed while the jib direction is flipped.
  std::int64_t numeric_control_jib_daruvuz_tilt_move(Cells& ptr, Cells& len, double jib_daruvuz_tilt_deg) const;
  static std::int64_t settings_auto_power_off_set(Cells& ptr, Cells& len, std::int64_t auto_power_off_sec);
  static std::int64_t vision_settings_data_parse(std::span<const std::int64_t> ptr,
                                                 LibHeadModuleMk2VisionModuleSettingsData& data);
  static std::int64_t focus_function_calibration(Cells& ptr, Cells& len, std::int64_t is_worked_as_zoom);
  static std::int64_t focus_module_start_brushless_calibration(Cells& ptr, Cells& len);
  static std::int64_t phone_mode_settings_data_parse(std::span<const std::int64_t> ptr,
                                                     LibHeadModuleMk2PhoneModeSettingsData& data);
  static std::int64_t remote_dolly_manual_slide(Cells& ptr, Cells& len, double slide_speed_relative);
  static std::int64_t chain_mode_go_location(Cells& ptr, Cells& len, std::int64_t index);
  static std::int64_t settings_live_mode_set(Cells& ptr, Cells& len, std::int64_t live_mode_enabled);

  // This unit's direction state: NONE and 0.0 until a general status reports them.
  LibHeadModuleMk2RemoteDeviceType remote_device_type() const noexcept;
  double vevada_setup_angle_deg_estimation() const noexcept;

 private:
  // Whether the slide and the jib tilt are reversed, read once per operation.
  bool jib_direction_flipped() const noexcept;

  std::atomic<LibHeadModuleMk2RemoteDeviceType> m_remote_device_type_{LibHeadModuleMk2RemoteDeviceType::NONE};
  std::atomic<double> m_vevada_setup_angle_deg_estimation_{0.0};
};

}  // namespace daderuvid
