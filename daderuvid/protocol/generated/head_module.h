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
// The codec.

class LibHeadModule {
 public:
  // Writes the 16-bit sum of the low 8 bits of cells 0..len-1 into cells len and
  // len+1, high byte first; nothing else changes. Returns 0. A negative len is
  // RangeError "negative index: <len>" with nothing written.
  static std::int64_t append_checksum(std::span<std::int64_t> ptr, std::int64_t len);
};

}  // namespace daderuvid
