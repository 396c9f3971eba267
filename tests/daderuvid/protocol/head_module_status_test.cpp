// The general status reply: every row of its byte map, set one at a time in an
// otherwise zero reply, and the lengths at which a cut reply stops.

#include <functional>
#include <string>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/head_module.h"

namespace daderuvid {
namespace {

using S = LibHeadModuleMk2Status;

// A general status frame of `size` cells: type 2, the given bytes, zeros
// elsewhere, and the checksum in the last two cells (parsers do not read it).
Cells status_frame(std::initializer_list<std::pair<std::size_t, std::int64_t>> bytes, std::size_t size = 122) {
  // The at() call throws on an index outside the frame, so a mistyped row fails loudly. The
  // checksum is added last because it must cover the given bytes; it overwrites the final two
  // cells, which for 122 cells are 120 and 121, so rows must not use those.
  Cells frame(size, 0);
  frame[0] = 2;
  for (const auto& [i, v] : bytes) frame.at(i) = v;
  LibHeadModule::append_checksum(frame, static_cast<std::int64_t>(size) - 2);
  return frame;
}

// A new codec for each frame keeps the direction state of an earlier parse out of the result.
// EXPECT is used because gtest's fatal ASSERT macros need a function returning void.
S parsed(const Cells& frame) {
  LibHeadModule head;
  S status;
  EXPECT_EQ(head.status_parse(frame, status), 0);
  return status;
}

// What an all-zero reply decodes to: the defaults, except where a zero byte
// means a member other than the default.
S zero_status() {
  // These fields have a default that differs from what byte 0 decodes to. Face ids and multi-point
  // indices, for example, start at -1 but become 0 once a zero byte has been read. Tests that
  // expect a completed parse must start from here, not from a fresh record.
  S s;
  s.dolly_path_type = LibHeadModuleMk2StandardCircleType::SLIDE;
  s.vision_module_current_face_search_mode = LibHeadModuleMk2VisionModuleFaceSearch::INSTANT_LEFT;
  s.global_point_calibration_current_cmd = LibHeadModuleMk2GlobalPointLearning::METHOD1_POINT1_FIRST_POSE;
  for (auto& face : s.vision_module_face_detections) face.id = 0;
  s.multi_point_position_assign_ind.fill(0);
  return s;
}

// Two fields have nearly the same name: byte 89 sets vision_module_current_face_search_mode, which
// becomes INSTANT_LEFT here, while vision_module_face_search_current_mode keeps its default IDLE.
TEST(HeadModuleStatus, AllZeroReply) {
  const S got = parsed(status_frame({}));
  EXPECT_TRUE(got == zero_status());
  // Untouched by any byte.
  EXPECT_EQ(got.vision_module_face_search_current_mode, LibHeadModuleMk2VisionModuleFaceSearch::IDLE);
  EXPECT_EQ(got.vision_module_camera_position, LibHeadModuleMk2VisionModuleCameraPosition::VERTICAL);
}

// Pins the starting values that a failed parse leaves in fields it did not reach. Changing one of
// these defaults also changes what callers see after a short reply.
TEST(HeadModuleStatus, FreshRecordDefaults) {
  const S s;
  EXPECT_EQ(s.dolly_path_type, LibHeadModuleMk2StandardCircleType::NONE);
  EXPECT_EQ(s.vision_module_face_detections[2].id, -1);
  EXPECT_EQ(s.multi_point_position_assign_ind[11], -1);
  EXPECT_EQ(s.global_point_calibration_current_cmd, LibHeadModuleMk2GlobalPointLearning::NONE);
  EXPECT_EQ(s.incline_mode, LibHeadModuleMk2InclineMode::INVALID);
  EXPECT_EQ(s.turntable_calibration_current_cmd, LibHeadModuleMk2TurntableCalibrationCmd::FIRST_POSE);
}

// Single-bit flags: setting only that bit sets only those fields.
TEST(HeadModuleStatus, FlagBits) {
  using Flag = std::int64_t S::*;
  // A row names its fields by pointer to member, so one loop can set any of them. Usually there is
  // one field, but bit 5 of byte 14 sets two, and an empty list states that the bit changes
  // nothing in the record.
  struct Case {
    std::size_t byte;
    int bit;
    std::vector<Flag> fields;
  };
  // Gaps in the bit numbers belong to fields wider than one bit, such as the device state in bits
  // 0-4 of byte 13 or the target slots in bits 0-2 of byte 37. Those are covered in ValueRows.
  const Case cases[] = {
      {3, 0, {&S::head_calibrated}},
      {3, 1, {&S::have_laser_module}},
      {3, 2, {&S::have_focus_module}},
      {3, 3, {&S::have_remote_module}},
      {3, 4, {&S::lens_calibrated}},
      {3, 5, {&S::record_running}},
      {3, 6, {&S::record_playback_running}},
      {3, 7, {&S::record_valid}},
      {13, 5, {&S::remote_module_failed_to_move}},
      {13, 6, {&S::high_power_mode_pan_tilt_enabled}},
      {13, 7, {&S::motor_slip_detected}},
      {14, 0, {&S::remote_module_calibrated}},
      {14, 1, {&S::timelapse_running}},
      {14, 2, {&S::keypose_initial_location_ok}},
      {14, 3, {&S::remote_module_is_locating}},
      {14, 4, {&S::stopmotion_running}},
      {14, 5, {&S::stopmotion_busy, &S::mode360_busy}},
      {14, 6, {&S::head_moved_in_recorded_state}},
      {14, 7, {&S::mode360_running}},
      {18, 0, {&S::dolly_have_valid_path}},
      {18, 1, {&S::dolly_path_recovery_running}},
      {18, 2, {&S::dolly_path_disturbed}},
      {18, 3, {&S::dolly_head_orientation_auto_adjusting}},
      {18, 4, {&S::sequencer_mode_enabled}},
      {18, 5, {&S::dragonframe_is_active}},
      {18, 6, {&S::incline_warning}},
      {18, 7, {&S::failed_to_move_pan_module}},
      {34, 7, {&S::vev_ada_hard_limit_is_valid}},
      {36, 0, {&S::have_doraz_ovir_pro}},
      {36, 1, {&S::remote_devices_connection_ok}},
      {36, 2, {&S::focus_direction_calibration_done}},
      {36, 3, {&S::is_focus_work_as_zoom}},
      {36, 4, {}},
      {36, 5, {&S::mode360_preview}},
      {36, 6, {&S::is_phone_mode_running}},
      {36, 7, {&S::this_is_zuda_rez_fm_setup}},
      {37, 3, {&S::vision_module_is_connected}},
      {37, 4, {&S::vision_module_is_lens_calibrated}},
      {37, 5, {&S::vision_module_is_camera_connected}},
      {37, 6, {&S::vision_module_is_limits_calibrated}},
      {37, 7, {}},
      {95, 0, {&S::focus_module_is_brushless_calibrated}},
      {95, 1, {&S::focus_module_is_brushless_calibration_running}},
      {95, 2, {&S::is_turntable_connected}},
      {95, 3, {&S::is_turntable_calibrated}},
      {96, 0, {&S::is_global_point_calibrated}},
      {96, 1, {&S::system_stability_check}},
      {118, 0, {&S::is_roll_connected}},
      {118, 1, {&S::roll_axis_is_vertical_mode_enabled}},
      {118, 2, {}},
  };
  for (const Case& c : cases) {
    // The whole record is compared, so a bit that leaks into another field fails as surely as one
    // that is missed. A set flag reads 1 wherever its bit lies: bit 7 of byte 3 gives 1, not 128.
    S expected = zero_status();
    for (Flag f : c.fields) expected.*f = 1;
    EXPECT_TRUE(parsed(status_frame({{c.byte, std::int64_t{1} << c.bit}})) == expected)
        << "byte " << c.byte << " bit " << c.bit;
  }
}

// Every other row, and the edge values of its decoding.
TEST(HeadModuleStatus, ValueRows) {
  using Bytes = std::initializer_list<std::pair<std::size_t, std::int64_t>>;
  // The expect function changes the all-zero result into the wanted one. An empty body means the
  // frame must decode exactly like zeros, which is how several rows state that an unknown code
  // falls back to the value of code 0.
  struct Case {
    const char* what;
    Cells frame;
    std::function<void(S&)> expect;  // applied to the all-zero result
  };
  using HS = LibHeadModuleMk2HeadState;
  using UI = LibHeadModuleMk2UiState;
  const auto frame = [](Bytes b) { return status_frame(b); };
  // Byte 12 shows the least obvious rule: it is read as signed, its sign is dropped and the rest
  // is divided by 100. CE is -50 and gives 0.5, the same as 32, and 80 is -128 and gives 1.28.
  // Bytes 8-9 are signed tenths, so 80 00 gives -3276.8.
  const Case cases[] = {
      {"byte 1 state", frame({{1, 5}}), [](S& e) { e.state = HS::KEYPOSE_MOVING; }},
      {"byte 1 unknown state", frame({{1, 15}}), [](S& e) { e.state = HS::IDLE; }},
      {"bytes 2 and 106, both slot lists", frame({{2, 0x05}, {106, 0x80}}),
       [](S& e) {
         // Each bit is one slot, lowest first: 05 sets slots 0 and 2 from byte 2, and 80 in byte
         // 106 sets slot 8 + 7 = 15. The same two bytes fill both lists.
         for (auto* list : {&e.target_valid, &e.keypose_valid}) {
           (*list)[0] = 1;
           (*list)[2] = 1;
           (*list)[15] = 1;
         }
       }},
      {"bytes 10 and 107, remote slots", frame({{10, 0x81}, {107, 0x01}}),
       [](S& e) {
         // 81 sets slots 0 and 7, and bit 0 of byte 107 continues at slot 8.
         e.remote_pos_valid[0] = 1;
         e.remote_pos_valid[7] = 1;
         e.remote_pos_valid[8] = 1;
       }},
      {"byte 4, both ratios", frame({{4, 255}}),
       [](S& e) {
         // One unsigned byte in hundredths feeds both ratios, so FF gives 2.55 in each.
         e.keypose_move_ratio = 2.55;
         e.target_transition_ratio = 2.55;
       }},
      {"byte 5 and 108-111, indices", frame({{5, 7}, {108, 1}, {109, 2}, {110, 3}, {111, 4}}),
       [](S& e) {
         e.current_target_index = 7;
         e.current_keypose_start_index = 1;
         e.current_keypose_aim_index = 2;
         e.current_remote_pos_start_index = 3;
         e.current_remote_pos_aim_index = 4;
       }},
      {"byte 6 layout by value", frame({{6, 29}}), [](S& e) { e.configuration = DdvSetup::PAN_TILT_DOLLY_AND_SLIDER; }},
      {"byte 6 unknown layout", frame({{6, 30}}), [](S& e) { e.configuration = DdvSetup::NONE; }},
      {"byte 7 = F2", frame({{7, 0xF2}}),
       [](S& e) {
         // The low nibble 2 is the ui state and the high nibble F the battery, 15 * 100 / 15 =
         // 100.
         e.ui_state = UI::TARGET_MODE;
         e.battery_level_remote_tilt_zuda_rez = 100;
       }},
      {"byte 7 = 17, unknown ui state", frame({{7, 0x17}}),
       [](S& e) {
         // High nibble 1 is 100 / 15 = 6.67, cut to 6. The unknown state 7 gives NONE and leaves
         // the battery half unaffected.
         e.ui_state = UI::NONE;
         e.battery_level_remote_tilt_zuda_rez = 6;
       }},
      {"bytes 8-9 = FF FF", frame({{8, 0xFF}, {9, 0xFF}}), [](S& e) { e.current_focus_distance_cm = -0.1; }},
      {"bytes 8-9 = 80 00", frame({{8, 0x80}}), [](S& e) { e.current_focus_distance_cm = -3276.8; }},
      {"byte 11 is not decoded", frame({{11, 0xFF}}), [](S&) {}},
      {"byte 12 = CE, sign dropped", frame({{12, 0xCE}}), [](S& e) { e.remote_move_ratio = 0.5; }},
      {"byte 12 = 32", frame({{12, 0x32}}), [](S& e) { e.remote_move_ratio = 0.5; }},
      {"byte 12 = 80", frame({{12, 0x80}}), [](S& e) { e.remote_move_ratio = 1.28; }},
      {"byte 13 low bits", frame({{13, 0x1F}}), [](S& e) { e.remote_device_state = 31; }},
      {"byte 15", frame({{15, 7}}), [](S& e) { e.lens_learning_state = LibHeadModuleMk2LensLearningState::STOPPING; }},
      {"byte 15 unknown", frame({{15, 8}}), [](S&) {}},
      {"byte 16", frame({{16, 200}}), [](S& e) { e.focus_auto_calib_trial_count = 200; }},
      {"byte 17 = 1F", frame({{17, 0x1F}}),
       [](S& e) {
         // Here the low nibble F is the head's own battery, 100, and the high nibble 1 the
         // remote's, 6.
         e.battery_level = 100;
         e.battery_level_remote = 6;
       }},
      {"byte 17 = 87", frame({{17, 0x87}}),
       [](S& e) {
         // Low nibble 7 is 700 / 15 = 46.67 and high nibble 8 is 800 / 15 = 53.33; both fractions
         // are dropped.
         e.battery_level = 46;
         e.battery_level_remote = 53;
       }},
      {"byte 19 = 6", frame({{19, 6}}), [](S& e) { e.dolly_path_type = LibHeadModuleMk2StandardCircleType::NONE; }},
      {"byte 19 = 7 falls back to SLIDE", frame({{19, 7}}), [](S&) {}},
      {"byte 19 = 3", frame({{19, 3}}), [](S& e) { e.dolly_path_type = LibHeadModuleMk2StandardCircleType::CIRCLE360; }},
      {"byte 20 = 4", frame({{20, 4}}),
       [](S& e) { e.dolly_path_create_state = LibHeadModuleMk2PathCreateState::CURVE_MOVING_TO_SECOND_POSE; }},
      {"byte 20 = 3", frame({{20, 3}}), [](S&) {}},
      {"byte 21 without a remote module", frame({{21, 135}}), [](S&) {}},
      {"byte 21 with a remote module", frame({{3, 0x08}, {21, 135}}),
       [](S& e) {
         // Byte 21 counts only when bit 3 of byte 3 (08) reports a remote module. The row before
         // this one sends the same 135 without that bit and expects no change.
         e.have_remote_module = 1;
         e.remote_device_type = LibHeadModuleMk2RemoteDeviceType::VEV_ADA;
       }},
      {"byte 21 unknown type", frame({{3, 0x08}, {21, 5}}), [](S& e) { e.have_remote_module = 1; }},
      {"bytes 22-24", frame({{22, 1}, {23, 2}, {24, 3}}),
       [](S& e) {
         e.dragonframe_version_major = 1;
         e.dragonframe_version_minor = 2;
         e.dragonframe_version_patch = 3;
       }},
      {"bytes 25-28", frame({{25, 0x01}, {26, 0x2C}, {27, 0xFF}, {28, 0xF6}}),
       [](S& e) {
         // Signed 16-bit tenths of a degree: 01 2C is 300 and gives 30.0, FF F6 is -10 and gives
         // -1.0.
         e.vevada_setup_angle_deg = 30.0;
         e.vevada_setup_angle_deg_estimation = -1.0;
       }},
      {"bytes 29-30", frame({{29, 2}, {30, 3}}),
       [](S& e) {
         e.park_mode = LibHeadModuleMk2ParkMode::PARKED;
         e.incline_mode = LibHeadModuleMk2InclineMode::DANGER;
       }},
      {"bytes 29-30 unknown", frame({{29, 3}, {30, 4}}), [](S&) {}},
      {"bytes 31-33 whole bytes", frame({{31, 2}, {32, 77}, {33, 3}}),
       [](S& e) {
         // These bytes are stored as they arrive, so the two yes/no fields can hold 2 or 3. Code
         // that compares them with 1 would miss such values.
         e.is_simple_focus_calibration_done = 2;
         e.battery_level_remote_pan_module = 77;
         e.is_pan_module_connected = 3;
       }},
      {"byte 34 = 85", frame({{34, 0x85}}),
       [](S& e) {
         // 85 is 80 + 05: bit 7 is the validity flag and the remaining bits give the index 5.
         e.vev_ada_hard_limit_is_valid = 1;
         e.vev_ada_a0_ind = 5;
       }},
      {"byte 35", frame({{35, 90}}), [](S& e) { e.battery_level_remote_doraz_ovir = 90; }},
      {"byte 37 = 4D", frame({{37, 0x4D}}),
       [](S& e) {
         // 4D is 0100 1101 in binary: bits 0-2 are 1, 0, 1 for the three target slots, bit 3 is
         // the connection and bit 6 the calibrated limits.
         e.vision_module_target_slot_is_valid = {1, 0, 1};
         e.vision_module_is_connected = 1;
         e.vision_module_is_limits_calibrated = 1;
       }},
      {"bytes 38-42", frame({{38, 8}, {39, 1}, {40, 2}, {41, 2}, {42, 9}}),
       [](S& e) {
         e.vision_module_tracker_error = LibHeadModuleMk2VisionModuleTrackerError::JUMP_DETECTED;
         e.vision_module_face_detection_error = LibHeadModuleMk2VisionModuleFaceDetectionError::NOT_ENOUGH_FEATURES;
         e.vision_module_hdmi_in_state = LibHeadModuleMk2VisionModuleHdmiInState::RES1080P;
         e.vision_module_face_detection_state = LibHeadModuleMk2VisionModuleFaceDetectionState::FACE_DETECTION_DOWN;
         e.vision_module_current_target_index = 9;
       }},
      {"bytes 38-41 unknown", frame({{38, 9}, {39, 2}, {40, 9}, {41, 3}}), [](S&) {}},
      {"bytes 43-48 rectangle", frame({{43, 0x03}, {44, 0xE8}, {45, 0x01}, {46, 0xF4}, {47, 0xFF}, {48, 0x38}}),
       [](S& e) {
         // Signed thousandths in the order width, centre x, centre y: 03 E8 gives 1.0, 01 F4 gives
         // 0.5 and FF 38 is -200, giving -0.2.
         e.vision_module_tracking_rectangle_w_relative = 1.0;
         e.vision_module_tracking_rectangle_cx_relative = 0.5;
         e.vision_module_tracking_rectangle_cy_relative = -0.2;
       }},
      {"bytes 49-51", frame({{49, 5}, {50, 11}, {51, 3}}),
       [](S& e) {
         e.vision_module_ip_state = LibHeadModuleMk2VisionModuleIpState::ACCESS_POINT;
         e.vision_module_tracker_state =
             LibHeadModuleMk2VisionModuleTrackerState::TRACKING_EASY_AUTO_RESTART_AND_SELECT_BUT_LOST;
         e.vision_module_num_faces_in_scene = 3;
       }},
      {"bytes 49-50 unknown", frame({{49, 6}, {50, 12}}), [](S&) {}},
      // No face in the scene: the three blocks are decoded all the same.
      {"face blocks",
       frame({{52, 0x00}, {53, 0x64}, {54, 0x00}, {55, 0xC8}, {56, 0x01}, {57, 0x2C}, {58, 0x01}, {59, 0x90}, {60, 7},
              {61, 0x01}, {62, 0xF4}, {69, 4}, {70, 0xFF}, {71, 0x38}, {78, 255}}),
       [](S& e) {
         // The blocks start at bytes 52, 61 and 70 and take nine bytes each: four signed 16-bit
         // thousandths, then the id at offset 8. The id is unsigned, so 255 stays 255 and is not
         // confused with the default -1.
         e.vision_module_face_detections[0] = {0.1, 0.2, 0.3, 0.4, 7};
         e.vision_module_face_detections[1].cx_relative = 0.5;
         e.vision_module_face_detections[1].id = 4;
         e.vision_module_face_detections[2].cx_relative = -0.2;
         e.vision_module_face_detections[2].id = 255;
       }},
      {"bytes 79-87", frame({{79, 88}, {82, 0x07}, {83, 0x80}, {86, 0x04}, {87, 0x38}}),
       [](S& e) {
         // Width and height are 32-bit numbers in bytes 80-83 and 84-87: 07 80 is 1920 and 04 38
         // is 1080. They are signed, as the row after this one shows with -1.
         e.vision_module_battery_level = 88;
         e.vision_module_width_pix = 1920;
         e.vision_module_height_pix = 1080;
       }},
      {"bytes 80-83 = FF FF FF FF", frame({{80, 0xFF}, {81, 0xFF}, {82, 0xFF}, {83, 0xFF}}),
       [](S& e) { e.vision_module_width_pix = -1; }},
      {"bytes 88-90", frame({{88, 3}, {89, 5}, {90, 4}}),
       [](S& e) {
         e.vision_module_current_easy_tracking_mode = LibHeadModuleMk2VisionModuleEasyTrackingMode::AUTO_RESTART_AND_SELECT;
         e.vision_module_current_face_search_mode = LibHeadModuleMk2VisionModuleFaceSearch::STOP;
         e.vision_module_update_status = LibHeadModuleMk2VisionModuleUpdateStatus::ERROR;
       }},
      {"byte 89 = 99", frame({{89, 99}}),
       [](S& e) { e.vision_module_current_face_search_mode = LibHeadModuleMk2VisionModuleFaceSearch::IDLE; }},
      {"byte 89 = 6 falls back", frame({{89, 6}}),
       [](S& e) { e.vision_module_current_face_search_mode = LibHeadModuleMk2VisionModuleFaceSearch::IDLE; }},
      {"bytes 88, 90 unknown", frame({{88, 4}, {90, 5}}), [](S&) {}},
      {"bytes 91-94", frame({{91, 0xFF}, {92, 0xFF}, {93, 0xFC}, {94, 0x18}}), [](S& e) { e.incline_tilt_deg = -1.0; }},
      {"byte 95 = 3F", frame({{95, 0x3F}}),
       [](S& e) {
         // 3F sets bits 0-5, yet the turntable command stays at FIRST_POSE; the row after it, with
         // 20, gives SECOND_POSE. An unmatched command code thus falls back without disturbing the
         // four flags beside it.
         e.focus_module_is_brushless_calibrated = 1;
         e.focus_module_is_brushless_calibration_running = 1;
         e.is_turntable_connected = 1;
         e.is_turntable_calibrated = 1;
       }},
      {"byte 95 = 20", frame({{95, 0x20}}),
       [](S& e) { e.turntable_calibration_current_cmd = LibHeadModuleMk2TurntableCalibrationCmd::SECOND_POSE; }},
      {"byte 96 = E6", frame({{96, 0xE6}}),
       [](S& e) {
         // Byte 96 holds two flags in bits 0 and 1 with two wider codes above them. E6 ends in
         // binary 10, so only the second flag is set.
         e.system_stability_check = 1;
         e.zuda_rez_turntable_calibration_state = LibHeadModuleMk2TurntableCalibrationT::PAN_TILT;
         e.global_point_calibration_current_cmd = LibHeadModuleMk2GlobalPointLearning::NONE;
       }},
      {"byte 96 = F8", frame({{96, 0xF8}}),
       [](S& e) {
         e.zuda_rez_turntable_calibration_state = LibHeadModuleMk2TurntableCalibrationT::TURNTABLE_TILT_BACK;
         e.global_point_calibration_current_cmd = LibHeadModuleMk2GlobalPointLearning::NONE;
       }},
      {"byte 96 = BC", frame({{96, 0xBC}}),
       [](S& e) {
         e.zuda_rez_turntable_calibration_state = LibHeadModuleMk2TurntableCalibrationT::TURNTABLE_TILT_FRONT;
         e.global_point_calibration_current_cmd = LibHeadModuleMk2GlobalPointLearning::METHOD1_POINT2_LEARN_WITH_LASER;
       }},
      {"bytes 97-99", frame({{97, 50}, {98, 3}, {99, 50}}),
       [](S& e) {
         // Byte 97 is taken as a whole percentage, but the same value 50 in byte 99 is divided by
         // 100 and gives 0.5.
         e.battery_level_remote_dolly = 50;
         e.zidur_o_calibration = LibHeadModuleMk2ZidurOCalibration::RIGHT;
         e.chain_motion_percentage_completed = 0.5;
       }},
      {"byte 98 unknown", frame({{98, 4}}), [](S&) {}},
      {"multi-point bytes 100-105 and 112-117", frame({{100, 0xFF}, {105, 0x80}, {112, 0x05}, {117, 0x7F}}),
       [](S& e) {
         // The twelve entries come from two separate runs: 0-5 from bytes 100-105 and 6-11 from
         // bytes 112-117, with other fields in between. Each is a signed byte, so FF is -1, the
         // same as the default, and 80 is -128.
         e.multi_point_position_assign_ind[0] = -1;
         e.multi_point_position_assign_ind[5] = -128;
         e.multi_point_position_assign_ind[6] = 5;
         e.multi_point_position_assign_ind[11] = 127;
       }},
      {"byte 119 = 1F", frame({{119, 0x1F}}),
       [](S& e) {
         // The nibble order matches byte 17, but these two levels are doubles and keep their
         // fraction: F gives 100.0 and 1 gives 100 / 15 = 6.67 instead of 6.
         e.battery_level_remote_turntable_zuda_rez = 100.0;
         e.battery_level_remote_roll_zuda_rez = 6.666666666666667;
       }},
  };
  for (const Case& c : cases) {
    S expected = zero_status();
    c.expect(expected);
    EXPECT_TRUE(parsed(c.frame) == expected) << c.what;
  }
}

// The table is n * 100 / 15 with the fraction dropped, so 10 gives 66 and not 67. The nibble is
// placed low in bytes 17 and 119 and high in byte 7; byte 119 is checked against the undivided
// real value.
TEST(HeadModuleStatus, BatteryLevelsOfEveryNibble) {
  const std::int64_t percent[] = {0, 6, 13, 20, 26, 33, 40, 46, 53, 60, 66, 73, 80, 86, 93, 100};
  for (std::int64_t n = 0; n < 16; ++n) {
    const S got = parsed(status_frame({{17, n}, {7, n << 4}, {119, n}}));
    EXPECT_EQ(got.battery_level, percent[n]) << n;
    EXPECT_EQ(got.battery_level_remote_tilt_zuda_rez, percent[n]) << n;
    EXPECT_DOUBLE_EQ(got.battery_level_remote_turntable_zuda_rez, static_cast<double>(n) * 100.0 / 15.0) << n;
  }
}

TEST(HeadModuleStatus, ParseWritesOnlyTheByteMapsFields) {
  // The presets differ from the defaults, so a parser that reset the record before filling it
  // would be noticed. Callers that reuse a record therefore keep old values wherever the reply has
  // nothing to say.
  S status;
  status.keypose_temp_move_duration_sec = 4.5;
  status.vision_module_camera_position = LibHeadModuleMk2VisionModuleCameraPosition::HORIZONTAL;
  status.is_roll_connected = 1;  // a 118-cell reply leaves byte 118's fields alone
  LibHeadModule head;
  const Cells full = status_frame({});
  const Cells cut(full.begin(), full.begin() + 118);
  EXPECT_EQ(head.status_parse(cut, status), 0);
  EXPECT_EQ(status.keypose_temp_move_duration_sec, 4.5);
  EXPECT_EQ(status.vision_module_camera_position, LibHeadModuleMk2VisionModuleCameraPosition::HORIZONTAL);
  EXPECT_EQ(status.is_roll_connected, 1);
}

// A reply cut to `size` cells, from a reply whose byte 118 sets both roll flags
// and byte 119 both real levels.
Cells cut_reply(std::size_t size) {
  // Each part of the reply that a cut could lose carries a non-zero value where a test looks for
  // it: state 5, sixteen valid slots, a VEV_ADA remote module (135) and an angle estimate of 01 2C
  // = 30.0 degrees.
  const Cells full = status_frame({{1, 5}, {2, 0xFF}, {106, 0xFF}, {3, 0x08}, {21, 135}, {27, 0x01}, {28, 0x2C},
                                   {118, 0x03}, {119, 0xFF}});
  return Cells(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
}

TEST(HeadModuleStatus, CutReplies) {
  LibHeadModule head;
  {
    // 118 cells are a complete short form: the parser stops after byte 117 and reports success,
    // leaving the roll flags and both real battery levels at their defaults.
    S s;
    EXPECT_EQ(head.status_parse(cut_reply(118), s), 0);
    EXPECT_EQ(s.is_roll_connected, 0);
    EXPECT_EQ(s.roll_axis_is_vertical_mode_enabled, 0);
    EXPECT_EQ(s.battery_level_remote_turntable_zuda_rez, 0.0);
    EXPECT_EQ(s.battery_level_remote_roll_zuda_rez, 0.0);
    EXPECT_EQ(s.multi_point_position_assign_ind[11], 0);  // byte 117, the last one read
  }
  {
    // With 119 cells byte 118 is present, so the parser goes on and stores both roll flags, then
    // needs byte 119 and raises. The length between the two accepted forms is thus an error.
    S s;
    EXPECT_THROW(head.status_parse(cut_reply(119), s), RangeError);
    EXPECT_EQ(s.is_roll_connected, 1);
    EXPECT_EQ(s.roll_axis_is_vertical_mode_enabled, 1);
    EXPECT_EQ(s.battery_level_remote_turntable_zuda_rez, 0.0);
  }
  {
    S s;
    EXPECT_EQ(head.status_parse(cut_reply(120), s), 0);
    EXPECT_EQ(s.battery_level_remote_turntable_zuda_rez, 100.0);
    EXPECT_EQ(s.battery_level_remote_roll_zuda_rez, 100.0);
  }
  {
    // Fails at byte 106, right after byte 2.
    S s;
    try {
      head.status_parse(cut_reply(100), s);
      FAIL() << "no error";
    } catch (const RangeError& e) {
      EXPECT_STREQ(e.what(), "index 106 out of range for length 100");
    }
    // The expected record starts from the defaults and not from zero_status, because fields the
    // parser did not reach were not decoded from zeros. Byte 2 has filled slots 0-7 of both lists
    // before byte 106 is found missing.
    S expected;
    expected.state = LibHeadModuleMk2HeadState::KEYPOSE_MOVING;
    for (std::size_t i = 0; i < 8; ++i) expected.target_valid[i] = expected.keypose_valid[i] = 1;
    EXPECT_TRUE(s == expected);
  }
  // Every length below 118 fails.
  for (std::size_t n = 0; n < 118; ++n) {
    S s;
    EXPECT_THROW(head.status_parse(cut_reply(n), s), RangeError) << n;
  }
}

// The codec keeps its own copy of the remote device type and the angle estimate, apart from the
// caller's record. The getters show whether a failed parse has changed that copy.
TEST(HeadModuleStatus, CutBeforeAndAfterTheDirectionState) {
  // Step 1 reads as far as byte 111, so a reply shorter than 112 cells fails
  // before the direction state is touched.
  {
    LibHeadModule head;
    S s;
    try {
      head.status_parse(cut_reply(111), s);
      FAIL() << "no error";
    } catch (const RangeError& e) {
      EXPECT_STREQ(e.what(), "index 111 out of range for length 111");
    }
    EXPECT_EQ(s.current_remote_pos_start_index, 0);
    EXPECT_EQ(s.remote_device_type, LibHeadModuleMk2RemoteDeviceType::NONE);
    EXPECT_EQ(head.remote_device_type(), LibHeadModuleMk2RemoteDeviceType::NONE);
    EXPECT_EQ(head.vevada_setup_angle_deg_estimation(), 0.0);
  }
  // From 112 to 117 cells it fails in the multi-point bytes: the record holds
  // both values as read, but the codec keeps its direction state.
  for (std::size_t n = 112; n < 118; ++n) {
    // A new codec per length means the getters start from NONE and 0.0, so any early update of the
    // kept state would show. The record does hold VEV_ADA and 30.0, which proves that those bytes
    // were decoded before the failure.
    LibHeadModule head;
    S s;
    try {
      head.status_parse(cut_reply(n), s);
      FAIL() << "no error";
    } catch (const RangeError& e) {
      EXPECT_EQ(e.what(), "index " + std::to_string(n) + " out of range for length " + std::to_string(n));
    }
    EXPECT_EQ(s.remote_device_type, LibHeadModuleMk2RemoteDeviceType::VEV_ADA) << n;
    EXPECT_EQ(s.vevada_setup_angle_deg_estimation, 30.0) << n;
    EXPECT_EQ(head.remote_device_type(), LibHeadModuleMk2RemoteDeviceType::NONE) << n;
    EXPECT_EQ(head.vevada_setup_angle_deg_estimation(), 0.0) << n;
    EXPECT_EQ(s.incline_tilt_deg, 0.0);
  }
  {
    // Without a remote module byte 21 is not read and the field becomes NONE.
    LibHeadModule head;
    // Byte 3 is zero, so no remote module is reported and 135 must be ignored. Cutting to 112
    // cells makes the parse fail at byte 112, after the device type has been settled.
    Cells frame = status_frame({{21, 135}});
    frame.resize(112);
    S s;
    // A value other than NONE is set first, so the check sees that the parser really writes NONE
    // and does not merely skip the field.
    s.remote_device_type = LibHeadModuleMk2RemoteDeviceType::SLIDE_MODULE;
    EXPECT_THROW(head.status_parse(frame, s), RangeError);
    EXPECT_EQ(s.remote_device_type, LibHeadModuleMk2RemoteDeviceType::NONE);
    EXPECT_EQ(head.remote_device_type(), LibHeadModuleMk2RemoteDeviceType::NONE);
  }
}

TEST(HeadModuleStatus, CellsOutsideOneByte) {
  // Cells are taken as they are; a wide or negative cell never breaks the parse.
  LibHeadModule head;
  S s;
  // In byte 3, 1FF still has its low eight bits set, which includes the remote module flag, so
  // byte 21 is read and 1000 falls back to NONE. In byte 17, -1 has every bit set, so its low
  // nibble is 15 and the battery level 100.
  Cells frame = status_frame({{1, -1}, {3, 0x1FF}, {21, 1000}, {100, 0x1FF}, {12, -50}, {17, -1}});
  EXPECT_EQ(head.status_parse(frame, s), 0);
  EXPECT_EQ(s.state, LibHeadModuleMk2HeadState::IDLE);
  EXPECT_EQ(s.record_valid, 1);
  EXPECT_EQ(s.remote_device_type, LibHeadModuleMk2RemoteDeviceType::NONE);
  EXPECT_EQ(s.multi_point_position_assign_ind[0], -1);  // the low 8 bits, signed
  EXPECT_EQ(s.remote_move_ratio, 0.5);
  EXPECT_EQ(s.battery_level, 100);
}

}  // namespace
}  // namespace daderuvid
