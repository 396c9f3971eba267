// The head's command builders: the frames they write, what they leave alone, and
// where they stop on a bad argument or a short buffer.

#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "tests/daderuvid/protocol/codec_test_support.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using testsupport::hex_cells;
using testsupport::to_hex;

using codec_test::Builder;
using codec_test::expect_frames;
using codec_test::frame_of;
using codec_test::FrameCase;

using H = LibHeadModule;

// A key-pose or remote-position move command: the two records have the same fields.
template <class Cmd>
Cmd move_cmd(std::int64_t start, std::int64_t aim, std::int64_t loop, double speed, double in, double out,
             double duration) {
  Cmd c;
  c.start_index = start;
  c.aim_index = aim;
  c.is_loop_enabled = loop;
  c.relative_speed = speed;
  c.accel_in_ratio = in;
  c.accel_out_ratio = out;
  c.fixed_duration_sec = duration;
  return c;
}

constexpr auto keypose_move_cmd = move_cmd<LibHeadModuleMk2KeyposeMoveCmd>;
constexpr auto remote_move_cmd = move_cmd<LibHeadModuleMk2RemotePositionMoveCmd>;

// A key-pose move with one scaled field changed from the defaults.
std::string keypose_move_with(double speed, double in_ratio, double duration) {
  return frame_of([=](Cells& p, Cells& l) {
    return H::keypose_move(p, l, keypose_move_cmd(0, 0, 0, speed, in_ratio, 0.0, duration));
  });
}

TEST(HeadModuleCommands, FrameAndSimpleCommands) {
  const FrameCase cases[] = {
      {"status_get", [](Cells& p, Cells& l) { return H::status_get(p, l); }, "02 01 00 03"},
      {"head_calibrate", [](Cells& p, Cells& l) { return H::head_calibrate(p, l); }, "02 04 00 06"},
      {"trigger_photo_test", [](Cells& p, Cells& l) { return H::trigger_photo_test(p, l); }, "02 3B 00 3D"},
      {"ui_state_change TARGET_MODE",
       [](Cells& p, Cells& l) { return H::ui_state_change(p, l, LibHeadModuleMk2UiState::TARGET_MODE); },
       "03 0E 02 00 13"},
      {"high power on", [](Cells& p, Cells& l) { return H::high_power_mode_pan_tilt_enable(p, l, 1); },
       "03 4B 01 00 4F"},
      {"high power off", [](Cells& p, Cells& l) { return H::high_power_mode_pan_tilt_enable(p, l, 0); },
       "03 4B 00 00 4E"},
      // The layout's value, not its position (23).
      {"configuration PAN_TILT_DOLLY_AND_SLIDER",
       [](Cells& p, Cells& l) { return H::configuration_set(p, l, DdvSetup::PAN_TILT_DOLLY_AND_SLIDER); },
       "03 C9 1D 00 E9"},
      {"configuration IGNORE", [](Cells& p, Cells& l) { return H::configuration_set(p, l, DdvSetup::IGNORE); },
       "03 C9 7F 01 4B"},
      {"head_version_get", [](Cells& p, Cells& l) { return H::head_version_get(p, l); }, "02 0D 00 0F"},
      {"remote_version_get", [](Cells& p, Cells& l) { return H::remote_version_get(p, l); }, "02 80 00 82"},
  };
  expect_frames(cases);
}

TEST(HeadModuleCommands, KeyPoses) {
  const FrameCase cases[] = {
      {"move from here",
       [](Cells& p, Cells& l) { return H::keypose_move(p, l, keypose_move_cmd(-1, 3, 0, 0.5, 0.25, 0.25, -1.0)); },
       "11 07 FF 03 00 1F 40 1F 40 00 F4 24 00 FF FF FC 18 06 02"},
      {"looped move",
       [](Cells& p, Cells& l) { return H::keypose_move(p, l, keypose_move_cmd(0, 1, 1, 1.0, 0.0, 1.0, 2.5)); },
       "11 07 00 01 01 00 00 7D 00 01 E8 48 00 00 00 09 C4 02 95"},
      {"move start 255 is start -1",
       [](Cells& p, Cells& l) { return H::keypose_move(p, l, keypose_move_cmd(255, 3, 0, 0.5, 0.25, 0.25, -1.0)); },
       "11 07 FF 03 00 1F 40 1F 40 00 F4 24 00 FF FF FC 18 06 02"},
      {"default move", [](Cells& p, Cells& l) { return H::keypose_move(p, l, LibHeadModuleMk2KeyposeMoveCmd{}); },
       "11 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 18"},
      {"store slot 2", [](Cells& p, Cells& l) { return H::keypose_store(p, l, 2, 12345); },
       "07 05 02 00 00 30 39 00 77"},
      {"store slot 0", [](Cells& p, Cells& l) { return H::keypose_store(p, l, 0, 12345); },
       "07 05 00 00 00 30 39 00 75"},
      {"store slot 255", [](Cells& p, Cells& l) { return H::keypose_store(p, l, 255, 12345); },
       "07 05 FF 00 00 30 39 01 74"},
      {"store id -1", [](Cells& p, Cells& l) { return H::keypose_store(p, l, 1, -1); }, "07 05 01 FF FF FF FF 04 09"},
      {"store id 3e9", [](Cells& p, Cells& l) { return H::keypose_store(p, l, 0, 3000000000LL); },
       "07 05 00 B2 D0 5E 00 01 EC"},
      {"delete slot 0", [](Cells& p, Cells& l) { return H::keypose_delete(p, l, 0); }, "03 06 00 00 09"},
      {"delete slot 255", [](Cells& p, Cells& l) { return H::keypose_delete(p, l, 255); }, "03 06 FF 01 08"},
      {"delete slot 256 goes as 00", [](Cells& p, Cells& l) { return H::keypose_delete(p, l, 256); },
       "03 06 00 00 09"},
      {"delete slot -2 goes as FE", [](Cells& p, Cells& l) { return H::keypose_delete(p, l, -2); },
       "03 06 FE 01 07"},
      {"abort", [](Cells& p, Cells& l) { return H::keypose_abort(p, l); }, "02 09 00 0B"},
      {"duration get", [](Cells& p, Cells& l) { return H::keypose_move_duration_get(p, l); }, "02 0F 00 11"},
  };
  expect_frames(cases);
}

TEST(HeadModuleCommands, KeyPoseMoveScaling) {
  struct Case {
    double speed, ratio, duration;
    const char* speed_bytes;     // 9-12
    const char* ratio_bytes;     // 5-6
    const char* duration_bytes;  // 13-16
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0, "00 00 00 00", "00 00", "00 00 00 00"},
      {1.0, -0.25, -1.0, "01 E8 48 00", "E0 C0", "FF FF FC 18"},
      {0.001, -1.0, 0.0005, "00 00 7D 00", "83 00", "00 00 00 00"},
      {1e-9, 1.5, 2147483.648, "00 00 00 00", "BB 80", "80 00 00 00"},
      {0.0, 2.048, 5000000.0, "00 00 00 00", "00 00", "2A 05 F2 00"},
  };
  for (const Case& c : cases) {
    const Cells frame = hex_cells(keypose_move_with(c.speed, c.ratio, c.duration));
    EXPECT_EQ(to_hex(Cells(frame.begin() + 9, frame.begin() + 13)), c.speed_bytes) << c.speed;
    EXPECT_EQ(to_hex(Cells(frame.begin() + 5, frame.begin() + 7)), c.ratio_bytes) << c.ratio;
    EXPECT_EQ(to_hex(Cells(frame.begin() + 13, frame.begin() + 17)), c.duration_bytes) << c.duration;
  }
}

TEST(HeadModuleCommands, RemotePositions) {
  const FrameCase cases[] = {
      {"move from here",
       [](Cells& p, Cells& l) { return H::remote_position_move(p, l, remote_move_cmd(-1, 3, 0, 0.5, 0.25, 0.25, -1.0)); },
       "11 19 FF 03 00 00 F4 24 00 1F 40 1F 40 FF FF FC 18 06 14"},
      {"looped move",
       [](Cells& p, Cells& l) { return H::remote_position_move(p, l, remote_move_cmd(0, 1, 1, 1.0, 0.0, 1.0, 2.5)); },
       "11 19 00 01 01 01 E8 48 00 00 00 7D 00 00 00 09 C4 02 A7"},
      {"move start 255",
       [](Cells& p, Cells& l) { return H::remote_position_move(p, l, remote_move_cmd(255, 3, 0, 0.5, 0.25, 0.25, -1.0)); },
       "11 19 FF 03 00 00 F4 24 00 1F 40 1F 40 FF FF FC 18 06 14"},
      {"default move",
       [](Cells& p, Cells& l) { return H::remote_position_move(p, l, LibHeadModuleMk2RemotePositionMoveCmd{}); },
       "11 19 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 2A"},
      {"move scaling",
       [](Cells& p, Cells& l) {
         return H::remote_position_move(p, l, remote_move_cmd(0, 0, 0, 1e-9, -0.25, 2.048, 5000000.0));
       },
       "11 19 00 00 00 00 00 00 00 E0 C0 00 00 2A 05 F2 00 02 EB"},
      {"store slot 2", [](Cells& p, Cells& l) { return H::remote_position_store(p, l, 2, 12345); },
       "07 18 02 00 00 30 39 00 8A"},
      {"store slot 0", [](Cells& p, Cells& l) { return H::remote_position_store(p, l, 0, 12345); },
       "07 18 00 00 00 30 39 00 88"},
      {"store slot 255", [](Cells& p, Cells& l) { return H::remote_position_store(p, l, 255, 12345); },
       "07 18 FF 00 00 30 39 01 87"},
      {"store id -1", [](Cells& p, Cells& l) { return H::remote_position_store(p, l, 1, -1); },
       "07 18 01 FF FF FF FF 04 1C"},
      {"delete slot 0", [](Cells& p, Cells& l) { return H::remote_position_delete(p, l, 0); }, "03 2A 00 00 2D"},
      {"delete slot 255", [](Cells& p, Cells& l) { return H::remote_position_delete(p, l, 255); }, "03 2A FF 01 2C"},
      {"duration get", [](Cells& p, Cells& l) { return H::remote_position_move_duration_get(p, l); },
       "02 1A 00 1C"},
  };
  expect_frames(cases);
}

TEST(HeadModuleCommands, ManualDriveAndNumericMoves) {
  const LibHeadModule head;  // no status yet: no flip
  const FrameCase cases[] = {
      {"pan tilt 0 0", [](Cells& p, Cells& l) { return H::manual_pan_tilt(p, l, 0.0, 0.0); },
       "06 0A 00 00 00 00 00 10"},
      {"pan tilt 1 -1", [](Cells& p, Cells& l) { return H::manual_pan_tilt(p, l, 1.0, -1.0); },
       "06 0A 7D 00 83 00 01 10"},
      {"pan tilt 0.5 -0.25", [](Cells& p, Cells& l) { return H::manual_pan_tilt(p, l, 0.5, -0.25); },
       "06 0A 3E 80 E0 C0 02 6E"},
      {"pan tilt 1.5 wraps", [](Cells& p, Cells& l) { return H::manual_pan_tilt(p, l, 1.5, 0.0); },
       "06 0A BB 80 00 00 01 4B"},
      {"slide 1", [&](Cells& p, Cells& l) { return head.manual_slide(p, l, 1.0); }, "04 0B 7D 00 00 8C"},
      {"slide -0.5", [&](Cells& p, Cells& l) { return head.manual_slide(p, l, -0.5); }, "04 0B C1 80 01 50"},
      {"slide 0", [&](Cells& p, Cells& l) { return head.manual_slide(p, l, 0.0); }, "04 0B 00 00 00 0F"},
      {"read live", [](Cells& p, Cells& l) { return H::numeric_control_read(p, l, 255); }, "04 53 FF 00 01 56"},
      {"read slot 0", [](Cells& p, Cells& l) { return H::numeric_control_read(p, l, 0); }, "04 53 00 00 00 57"},
      {"pan 90", [](Cells& p, Cells& l) { return H::numeric_control_pan_move(p, l, 90.0); },
       "07 55 00 00 01 5F 90 01 4C"},
      {"pan -45.5", [](Cells& p, Cells& l) { return H::numeric_control_pan_move(p, l, -45.5); },
       "07 55 00 FF FF 4E 44 02 EC"},
      {"pan 0.0001 truncates", [](Cells& p, Cells& l) { return H::numeric_control_pan_move(p, l, 0.0001); },
       "07 55 00 00 00 00 00 00 5C"},
      {"pan 2147483.648 wraps", [](Cells& p, Cells& l) { return H::numeric_control_pan_move(p, l, 2147483.648); },
       "07 55 00 80 00 00 00 00 DC"},
      {"pan 5e6 low 32 bits", [](Cells& p, Cells& l) { return H::numeric_control_pan_move(p, l, 5000000.0); },
       "07 55 00 2A 05 F2 00 01 7D"},
      {"tilt -30", [](Cells& p, Cells& l) { return H::numeric_control_tilt_move(p, l, -30.0); },
       "07 55 01 FF FF 8A D0 03 B5"},
      {"slider 10", [&](Cells& p, Cells& l) { return head.numeric_control_slider_move(p, l, 10.0); },
       "07 55 03 00 00 27 10 00 96"},
      {"focus 50%", [](Cells& p, Cells& l) { return H::numeric_control_focus_move_percent(p, l, 50.0); },
       "07 55 07 00 00 C3 50 01 76"},
      {"focus 100%", [](Cells& p, Cells& l) { return H::numeric_control_focus_move_percent(p, l, 100.0); },
       "07 55 07 00 01 86 A0 01 8A"},
  };
  expect_frames(cases);
}

TEST(HeadModuleCommands, JibWithoutFlip) {
  const LibHeadModule head;
  const Cells mac = hex_cells("11 22 33 44 55 66");
  const FrameCase cases[] = {
      {"jib 0 0", [&](Cells& p, Cells& l) { return head.manual_jib_pan_tilt(p, l, 0.0, 0.0); },
       "06 83 00 00 00 00 00 89"},
      {"jib 1 -1", [&](Cells& p, Cells& l) { return head.manual_jib_pan_tilt(p, l, 1.0, -1.0); },
       "06 83 7D 00 83 00 01 89"},
      {"jib pan -20", [](Cells& p, Cells& l) { return H::numeric_control_jib_daruvuz_pan_move(p, l, -20.0); },
       "07 55 04 FF FF B1 E0 03 EF"},
      {"jib pan 2147483.648",
       [](Cells& p, Cells& l) { return H::numeric_control_jib_daruvuz_pan_move(p, l, 2147483.648); },
       "07 55 04 80 00 00 00 00 E0"},
      {"jib tilt -20", [&](Cells& p, Cells& l) { return head.numeric_control_jib_daruvuz_tilt_move(p, l, -20.0); },
       "07 55 05 FF FF B1 E0 03 F0"},
      {"arm 1 0", [](Cells& p, Cells& l) { return H::vevada_calibrate_without_setup_angle(p, l, 1, 0); },
       "06 8D 00 54 00 46 01 2D"},
      {"arm 66 5", [](Cells& p, Cells& l) { return H::vevada_calibrate_without_setup_angle(p, l, 66, 5); },
       "06 8D 02 DE 00 73 01 E6"},
      {"pan module group 258", [&](Cells& p, Cells& l) { return H::add_pan_module_to_vev_ada(p, l, mac, 258); },
       "0A 84 11 22 33 44 55 66 01 02 01 F6"},
      {"pan module group 70000", [&](Cells& p, Cells& l) { return H::add_pan_module_to_vev_ada(p, l, mac, 70000); },
       "0A 84 11 22 33 44 55 66 11 70 02 74"},
  };
  expect_frames(cases);
}

TEST(HeadModuleCommands, ArmCalibrationTruncatesMillimetres) {
  // Rod lines 0..5 give 70.5, 79.5 ... 115.5 mm, sent truncated.
  const std::int64_t expected[] = {70, 79, 88, 97, 106, 115};
  for (std::int64_t lines = 0; lines <= 5; ++lines) {
    const Cells frame = hex_cells(frame_of(
        [=](Cells& p, Cells& l) { return H::vevada_calibrate_without_setup_angle(p, l, 66, lines); }));
    EXPECT_EQ(frame[4] * 256 + frame[5], expected[lines]) << lines;
    EXPECT_EQ(frame[2] * 256 + frame[3], 734);
  }
}

TEST(HeadModuleCommands, Settings) {
  const FrameCase cases[] = {
      {"settings_get", [](Cells& p, Cells& l) { return H::settings_get(p, l); }, "02 36 00 38"},
      {"buzzer 1", [](Cells& p, Cells& l) { return H::settings_buzzer_muted_set(p, l, 1); }, "03 37 01 00 3B"},
      {"buzzer 0", [](Cells& p, Cells& l) { return H::settings_buzzer_muted_set(p, l, 0); }, "03 37 00 00 3A"},
      {"trigger 250", [](Cells& p, Cells& l) { return H::settings_trigger_duration_set(p, l, 250); },
       "04 38 00 FA 01 36"},
      {"trigger 0", [](Cells& p, Cells& l) { return H::settings_trigger_duration_set(p, l, 0); },
       "04 38 00 00 00 3C"},
      {"trigger 65535", [](Cells& p, Cells& l) { return H::settings_trigger_duration_set(p, l, 65535); },
       "04 38 FF FF 02 3A"},
      {"trigger 65536", [](Cells& p, Cells& l) { return H::settings_trigger_duration_set(p, l, 65536); },
       "04 38 00 00 00 3C"},
      {"trigger -1", [](Cells& p, Cells& l) { return H::settings_trigger_duration_set(p, l, -1); },
       "04 38 FF FF 02 3A"},
      {"power off 600", [](Cells& p, Cells& l) { return H::settings_auto_power_off_set(p, l, 600); },
       "06 86 00 00 02 58 00 E6"},
      {"power off 0", [](Cells& p, Cells& l) { return H::settings_auto_power_off_set(p, l, 0); },
       "06 86 00 00 00 00 00 8C"},
      {"live mode 1", [](Cells& p, Cells& l) { return H::settings_live_mode_set(p, l, 1); }, "04 D8 01 01 00 DE"},
      {"live mode 0", [](Cells& p, Cells& l) { return H::settings_live_mode_set(p, l, 0); }, "04 D8 01 00 00 DD"},
  };
  expect_frames(cases);
}

TEST(HeadModuleCommands, FocusAndLens) {
  using C = LibHeadModuleMk2SimpleLensCalibrationCmd;
  const FrameCase cases[] = {
      {"lens status get", [](Cells& p, Cells& l) { return H::lens_learn_status_get(p, l); }, "02 33 00 35"},
      {"simple FULL", [](Cells& p, Cells& l) { return H::simple_focus_calibration_do(p, l, C::FULL); },
       "03 71 00 00 74"},
      {"simple LEFT", [](Cells& p, Cells& l) { return H::simple_focus_calibration_do(p, l, C::LEFT); },
       "03 71 01 00 75"},
      {"simple RIGHT", [](Cells& p, Cells& l) { return H::simple_focus_calibration_do(p, l, C::RIGHT); },
       "03 71 02 00 76"},
      {"simple abort", [](Cells& p, Cells& l) { return H::simple_focus_calibration_abort(p, l); }, "02 89 00 8B"},
      {"brushless", [](Cells& p, Cells& l) { return H::focus_module_start_brushless_calibration(p, l); },
       "02 CC 00 CE"},
      {"zoom 1", [](Cells& p, Cells& l) { return H::focus_function_calibration(p, l, 1); }, "04 D4 00 01 00 D9"},
      {"zoom 0", [](Cells& p, Cells& l) { return H::focus_function_calibration(p, l, 0); }, "04 D4 00 00 00 D8"},
  };
  expect_frames(cases);
}

TEST(HeadModuleCommands, TargetsAndPointCalibration) {
  using T = LibHeadModuleMk2TargetLearnArgument;
  using G = LibHeadModuleMk2GlobalPointLearning;
  using Z = LibHeadModuleMk2ZidurOCalibration;
  const FrameCase cases[] = {
      // By value: 0A, not the position 07.
      {"learn start learning",
       [](Cells& p, Cells& l) { return H::target_learn(p, l, 0, T::LEARN_WITHOUT_FOCUS_START_LEARNING, 12345, 0.0); },
       "0C 11 00 0A 00 00 30 39 00 00 00 00 00 90"},
      {"learn entered distance",
       [](Cells& p, Cells& l) { return H::target_learn(p, l, 2, T::LEARN_WITH_ENTERED_DISTANCE, 12345, 150.0); },
       "0C 11 02 03 00 00 30 39 00 00 05 DC 01 6C"},
      {"learn 123.45 cm truncates",
       [](Cells& p, Cells& l) { return H::target_learn(p, l, 0, T::LASER_ON, 0, 123.45); },
       "0C 11 00 01 00 00 00 00 00 00 04 D2 00 F4"},
      {"learn -1.05 cm", [](Cells& p, Cells& l) { return H::target_learn(p, l, 0, T::LASER_ON, 0, -1.05); },
       "0C 11 00 01 00 00 00 00 FF FF FF F6 04 11"},
      {"transition",
       [](Cells& p, Cells& l) {
         return H::target_transition(p, l, LibHeadModuleMk2TargetTransitionCmd{3, 0.5, 0.25});
       },
       "09 12 03 00 F4 24 00 1F 40 01 95"},
      {"transition full speed",
       [](Cells& p, Cells& l) { return H::target_transition(p, l, LibHeadModuleMk2TargetTransitionCmd{0, 1.0, 1.0}); },
       "09 12 00 01 E8 48 00 7D 00 01 C9"},
      {"transition defaults",
       [](Cells& p, Cells& l) { return H::target_transition(p, l, LibHeadModuleMk2TargetTransitionCmd{}); },
       "09 12 00 00 00 00 00 00 00 00 1B"},
      {"shift 1 -1", [](Cells& p, Cells& l) { return H::target_shift(p, l, 1.0, -1.0); }, "06 15 7D 00 83 00 01 1B"},
      {"shift 0 0", [](Cells& p, Cells& l) { return H::target_shift(p, l, 0.0, 0.0); }, "06 15 00 00 00 00 00 1B"},
      {"shift 0.5 -0.25", [](Cells& p, Cells& l) { return H::target_shift(p, l, 0.5, -0.25); },
       "06 15 3E 80 E0 C0 02 79"},
      {"transition abort", [](Cells& p, Cells& l) { return H::target_transition_abort(p, l); }, "02 14 00 16"},
      {"disengage", [](Cells& p, Cells& l) { return H::target_disengage(p, l); }, "02 17 00 19"},
      {"delete 0", [](Cells& p, Cells& l) { return H::target_delete(p, l, 0); }, "03 29 00 00 2C"},
      {"delete 15", [](Cells& p, Cells& l) { return H::target_delete(p, l, 15); }, "03 29 0F 00 3B"},
      {"delete 255", [](Cells& p, Cells& l) { return H::target_delete(p, l, 255); }, "03 29 FF 01 2B"},
      {"zidur NONE", [](Cells& p, Cells& l) { return H::zidur_o_calibration(p, l, Z::NONE); }, "03 97 00 00 9A"},
      {"zidur BACK", [](Cells& p, Cells& l) { return H::zidur_o_calibration(p, l, Z::BACK); }, "03 97 01 00 9B"},
      {"zidur RIGHT", [](Cells& p, Cells& l) { return H::zidur_o_calibration(p, l, Z::RIGHT); }, "03 97 03 00 9D"},
      {"point first pose",
       [](Cells& p, Cells& l) { return H::global_point_calibrate(p, l, G::METHOD1_POINT1_FIRST_POSE); },
       "04 94 00 00 00 98"},
      {"point SKIP", [](Cells& p, Cells& l) { return H::global_point_calibrate(p, l, G::SKIP); }, "04 94 00 0D 00 A5"},
      {"point NONE", [](Cells& p, Cells& l) { return H::global_point_calibrate(p, l, G::NONE); }, "04 94 00 0E 00 A6"},
      {"point state back", [](Cells& p, Cells& l) { return H::global_point_calibrate_state_back(p, l); },
       "03 94 01 00 98"},
  };
  expect_frames(cases);
}

TEST(HeadModuleCommands, DollyAndPaths) {
  using P = LibHeadModuleMk2DollyPathCreateType;
  using S = LibHeadModuleMk2SlideModulePlacementType;
  const FrameCase cases[] = {
      // Linear speed first, although the arguments come angular first.
      {"free 0.25 0.5", [](Cells& p, Cells& l) { return H::dolly_free_move(p, l, 0.25, 0.5); },
       "06 4F 3E 80 1F 40 01 72"},
      {"free 0 0", [](Cells& p, Cells& l) { return H::dolly_free_move(p, l, 0.0, 0.0); }, "06 4F 00 00 00 00 00 55"},
      {"free -1 1", [](Cells& p, Cells& l) { return H::dolly_free_move(p, l, -1.0, 1.0); },
       "06 4F 7D 00 83 00 01 55"},
      {"free 1 0", [](Cells& p, Cells& l) { return H::dolly_free_move(p, l, 1.0, 0.0); }, "06 4F 00 00 7D 00 00 D2"},
      {"remote free 0.25 0.5", [](Cells& p, Cells& l) { return H::remote_dolly_free_move(p, l, 0.25, 0.5); },
       "07 D6 01 3E 80 1F 40 01 FB"},
      {"remote free 0 0", [](Cells& p, Cells& l) { return H::remote_dolly_free_move(p, l, 0.0, 0.0); },
       "07 D6 01 00 00 00 00 00 DE"},
      {"remote slide 1", [](Cells& p, Cells& l) { return H::remote_dolly_manual_slide(p, l, 1.0); },
       "05 D6 00 7D 00 01 58"},
      {"remote slide -1", [](Cells& p, Cells& l) { return H::remote_dolly_manual_slide(p, l, -1.0); },
       "05 D6 00 83 00 01 5E"},
      {"remote slide 0", [](Cells& p, Cells& l) { return H::remote_dolly_manual_slide(p, l, 0.0); },
       "05 D6 00 00 00 00 DB"},
      {"remote slide 0.3", [](Cells& p, Cells& l) { return H::remote_dolly_manual_slide(p, l, 0.3); },
       "05 D6 00 25 80 01 80"},
      {"remote slide -0.00001", [](Cells& p, Cells& l) { return H::remote_dolly_manual_slide(p, l, -0.00001); },
       "05 D6 00 00 00 00 DB"},
      {"slider tripod left",
       [](Cells& p, Cells& l) { return H::remote_slide_module_calibrate(p, l, S::ON_TRIPOD_MODULE_LEFT_SIDE); },
       "04 28 00 00 00 2C"},
      {"slider ground right",
       [](Cells& p, Cells& l) { return H::remote_slide_module_calibrate(p, l, S::ON_GROUND_MODULE_RIGHT_SIDE); },
       "04 28 03 00 00 2F"},
      {"start INSTANT_PATH", [](Cells& p, Cells& l) { return H::dolly_path_create_start_procedure(p, l, P::INSTANT_PATH); },
       "04 4E 00 04 00 56"},
      {"start CURVE", [](Cells& p, Cells& l) { return H::dolly_path_create_start_procedure(p, l, P::CURVE); },
       "04 4E 00 02 00 54"},
      {"start FREE_PATH", [](Cells& p, Cells& l) { return H::dolly_path_create_start_procedure(p, l, P::FREE_PATH); },
       "04 4E 00 05 00 57"},
      {"start LINEAR", [](Cells& p, Cells& l) { return H::dolly_path_create_start_procedure(p, l, P::LINEAR); },
       "04 4E 00 00 00 52"},
      {"start NONE", [](Cells& p, Cells& l) { return H::dolly_path_create_start_procedure(p, l, P::NONE); },
       "04 4E 00 06 00 58"},
      {"initial rotation ok", [](Cells& p, Cells& l) { return H::dolly_path_create_initial_rotation_ok(p, l); },
       "04 4E 01 00 00 53"},
      {"curve finalise", [](Cells& p, Cells& l) { return H::dolly_path_create_curve_finalise(p, l); },
       "04 4E 02 00 00 54"},
      {"path abort", [](Cells& p, Cells& l) { return H::dolly_path_create_abort(p, l); }, "04 4E 04 00 00 56"},
      {"path recover", [](Cells& p, Cells& l) { return H::dolly_path_recover(p, l); }, "04 4E 05 00 00 57"},
      {"orientation ok", [](Cells& p, Cells& l) { return H::dolly_path_create_head_doly_orientation_ok(p, l); },
       "04 4E 07 00 00 59"},
      {"chain 0", [](Cells& p, Cells& l) { return H::chain_mode_go_location(p, l, 0); }, "03 D7 00 00 DA"},
      {"chain 15", [](Cells& p, Cells& l) { return H::chain_mode_go_location(p, l, 15); }, "03 D7 0F 00 E9"},
      {"chain 255", [](Cells& p, Cells& l) { return H::chain_mode_go_location(p, l, 255); }, "03 D7 FF 01 D9"},
  };
  expect_frames(cases);
}

TEST(HeadModuleCommands, CellsPastTheFrameKeepTheirValues) {
  Cells ptr(64, 7);
  Cells len{99};
  H::status_get(ptr, len);
  EXPECT_EQ(to_hex(Cells(ptr.begin(), ptr.begin() + 5)), "02 01 00 03 07");
  EXPECT_EQ(len[0], 4);
  // The builders that leave cell 3 to the caller's zeros do not write it; the path
  // steps write their 0 there.
  Cells dirty(64, 7);
  H::numeric_control_read(dirty, len, 255);
  EXPECT_EQ(to_hex(Cells(dirty.begin(), dirty.begin() + 6)), "04 53 FF 07 01 5D");
  Cells dirty2(64, 7);
  H::remote_slide_module_calibrate(dirty2, len, LibHeadModuleMk2SlideModulePlacementType::ON_TRIPOD_MODULE_LEFT_SIDE);
  EXPECT_EQ(to_hex(Cells(dirty2.begin(), dirty2.begin() + 6)), "04 28 00 07 00 33");
  Cells dirty3(64, 7);
  H::dolly_path_recover(dirty3, len);
  EXPECT_EQ(to_hex(Cells(dirty3.begin(), dirty3.begin() + 6)), "04 4E 05 00 00 57");
}

TEST(HeadModuleCommands, ArgumentCellsKeepTheirWholeValue) {
  // A one-byte argument is stored as passed; only its low 8 bits count.
  Cells ptr(64, 0);
  Cells len{0};
  H::keypose_delete(ptr, len, 256);
  EXPECT_EQ(ptr[2], 256);
  EXPECT_EQ(to_hex(Cells(ptr.begin(), ptr.begin() + 5)), "03 06 00 00 09");
  LibHeadModuleMk2RemotePositionMoveCmd from_here;
  from_here.start_index = -1;
  H::remote_position_move(ptr, len, from_here);
  EXPECT_EQ(ptr[2], -1);  // travels as FF
  EXPECT_EQ(ptr[17] * 256 + ptr[18], 0x11 + 0x19 + 0xFF);
}

TEST(HeadModuleCommands, NonFiniteRealsStopTheBuilder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Builder build;
    const char* written;  // cells 0..7 after the failure
    const char* message;
  };
  const LibHeadModule head;
  const Case cases[] = {
      {"pan speed", [&](Cells& p, Cells& l) { return H::manual_pan_tilt(p, l, nan, 0.0); },
       "06 0A 00 00 00 00 00 00", "toInt() called on a non-finite number: nan"},
      {"tilt speed after the pan speed", [&](Cells& p, Cells& l) { return H::manual_pan_tilt(p, l, 1.0, inf); },
       "06 0A 7D 00 00 00 00 00", "toInt() called on a non-finite number: inf"},
      {"key-pose duration after the speed",
       [&](Cells& p, Cells& l) { return H::keypose_move(p, l, keypose_move_cmd(1, 2, 0, 1.0, 0.0, 0.0, -inf)); },
       "11 07 01 02 00 00 00 00", "toInt() called on a non-finite number: -inf"},
      {"jib tilt", [&](Cells& p, Cells& l) { return head.manual_jib_pan_tilt(p, l, 0.5, nan); },
       "06 83 3E 80 00 00 00 00", "toInt() called on a non-finite number: nan"},
      {"target distance", [&](Cells& p, Cells& l) {
         return H::target_learn(p, l, 1, LibHeadModuleMk2TargetLearnArgument::ABORT, 5, nan);
       },
       "0C 11 01 07 00 00 00 05", "toInt() called on a non-finite number: nan"},
  };
  for (const Case& c : cases) {
    Cells ptr(64, 0);
    Cells len{99};
    try {
      c.build(ptr, len);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ArgumentError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    EXPECT_EQ(to_hex(Cells(ptr.begin(), ptr.begin() + 8)), c.written) << c.what;
    EXPECT_EQ(len[0], 99) << c.what;
  }
}

TEST(HeadModuleCommands, ShortBuffersFailWithoutWritingPastTheirEnd) {
  Cells ptr(18, 0);  // one short of a key-pose move
  Cells len{99};
  EXPECT_THROW(H::keypose_move(ptr, len, keypose_move_cmd(1, 2, 0, 0.0, 0.0, 0.0, 0.0)), RangeError);
  EXPECT_EQ(ptr[0], 17);
  EXPECT_EQ(len[0], 99);

  Cells one(1, 0);
  EXPECT_THROW(H::status_get(one, len), RangeError);
  EXPECT_EQ(one[0], 2);

  Cells frame(64, 0);
  Cells no_cell;
  EXPECT_THROW(H::status_get(frame, no_cell), RangeError);
  EXPECT_EQ(to_hex(Cells(frame.begin(), frame.begin() + 4)), "02 01 00 03");  // the frame is complete

  // An address of five bytes fails at the sixth, after the five.
  const Cells five = hex_cells("11 22 33 44 55");
  Cells mac_frame(64, 0);
  EXPECT_THROW(H::add_pan_module_to_vev_ada(mac_frame, len, five, 1), RangeError);
  EXPECT_EQ(to_hex(Cells(mac_frame.begin(), mac_frame.begin() + 8)), "0A 84 11 22 33 44 55 00");
}

TEST(HeadModuleCommands, EveryFrameVerifiesUnderTheFrameCheck) {
  // The descriptor checks the frame again with the common routine before sending.
  const LibHeadModule head;
  const Builder builders[] = {
      [](Cells& p, Cells& l) { return H::keypose_store(p, l, 255, -1); },
      [](Cells& p, Cells& l) { return H::configuration_set(p, l, DdvSetup::IGNORE); },
      [&](Cells& p, Cells& l) { return head.manual_jib_pan_tilt(p, l, -1.0, 1.0); },
      [](Cells& p, Cells& l) { return H::remote_position_move(p, l, remote_move_cmd(254, 253, 1, 1.0, 1.0, 1.0, 9.9)); },
  };
  for (const Builder& b : builders) {
    const Cells frame = hex_cells(frame_of(b));
    EXPECT_EQ(DaderuvidDore::checksum_control(frame, static_cast<std::int64_t>(frame.size())), 0) << to_hex(frame);
  }
}

}  // namespace
}  // namespace daderuvid
