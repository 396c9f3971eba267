/*
 * Pins the exact bytes that LibJib writes for commands and the values it reads from replies.
 * Builders run against caller-owned cell buffers and are compared as whole hex frames, while
 * parsers get hand-composed frames and fill caller-owned structs or vectors. The status tests
 * share one reference frame, a sentinel struct and an ordered list of fields, so that a failed
 * parse can be checked for how far it got. One piece of state links the two directions: a complete
 * status_parse stores the set-up angle estimate in the codec instance, and that value decides the
 * sign of later slider and tilt numbers.
 */
#include "daderuvid/protocol/generated/jib.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/logging.h"
#include "tests/daderuvid/protocol/family_codec_steps.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using codec_test::build;
using codec_test::error_of;
using codec_test::expect_frames;
using codec_test::expect_shorter_frames_fail;
using codec_test::FrameCase;
using codec_test::LengthCase;
using codec_test::first;
using codec_test::with;
using testsupport::hex_cells;
using testsupport::to_hex;

using Status = LibJibStatus;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A complete general status frame (estimate -1.0 in bytes 19..20) in which every
// field decodes to a value other than the sentinel's.
const Cells STATUS =
    hex_cells("02 02 55 02 AA 19 FF 09 FF 38 03 07 FF 9C 10 A5 02 01 2C FF F6 50 85 64 C5 09 D9");

// A status frame carrying the given set-up angle estimate bytes.
Cells status_with_estimate(std::int64_t high, std::int64_t low) { return with(STATUS, {{19, high}, {20, low}}); }

// The values STATUS must decode to, with scaling applied: bytes FF 38 are -200, and -200 / 8000
// gives -0.025; FF 9C is -100 tenths, so -10.0 seconds; 01 2C is 300 tenths, so 30.0 degrees.
// Fields not assigned here, such as is_loop_enabled, must decode to the struct's own defaults for
// the equality check to hold.
Status decoded_status() {
  Status s;
  s.state = LibJibState::SLIDING;
  s.battery_level = 0x55;
  s.remote_module_connected = 2;
  s.temp_sense_value = 25.0;
  s.move_percentage = 2.55;
  // The twelve flags come from three separate bytes. Slots 3..5 are the top three bits of byte 15
  // (0xA5 >> 5 = 101, lowest bit first: 1, 0, 1), and slots 6..11 are the low six bits of byte 24
  // (0xC5 gives 000101, so slots 6 and 8 are set).
  s.locations_valid = {1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0};
  s.is_calibrated = 1;
  s.poisiton_relative = -0.025;
  s.slide_start_index = 3;
  s.slider_end_index = 7;
  s.move_duration_sec = -10.0;
  s.configuration = DdvSetup::JIB_ONLY;
  s.stopmotion_busy = 1;
  s.is_pan_module_connected = 1;
  s.motor_slip_detected = 2;
  s.setup_angle_deg = 30.0;
  s.setup_angle_deg_estimation = -1.0;
  s.battery_level_remote_pan_module = 0x50;
  // This field and the next share byte 22: 0x85 has its top bit set, giving 1 here, and its low
  // seven bits give 5 for a0_ind.
  s.hard_limit_is_valid = 1;
  s.a0_ind = 5;
  s.chain_motion_percentage_completed = 1.0;
  return s;
}

// A starting struct whose values STATUS never produces, so a field that the parser skipped can be
// told from one it wrote. Flags use 7 because a decoded bit is 0 or 1, and numbers use -7 or -7.5.
// When STATUS changes, check that no field now decodes to its sentinel.
Status sentinel_status() {
  Status s;
  s.battery_level = s.remote_module_connected = s.slide_start_index = s.slider_end_index = -7;
  s.motor_slip_detected = s.battery_level_remote_pan_module = s.a0_ind = -7;
  s.temp_sense_value = s.poisiton_relative = s.move_percentage = s.move_duration_sec = -7.5;
  s.setup_angle_deg = s.setup_angle_deg_estimation = s.chain_motion_percentage_completed = -7.5;
  s.locations_valid.fill(7);
  s.is_calibrated = s.is_loop_enabled = s.is_locating = s.is_timelapse_running = s.high_power_slide_enabled = 7;
  s.stopmotion_busy = s.is_stopmotion_running = s.is_pan_module_connected = 7;
  s.motor_slip_detected_pan_module = s.hard_limit_is_valid = s.pan_module_is_broken_fw = 7;
  s.state = LibJibState::POSITIONING;
  s.configuration = DdvSetup::IGNORE;
  return s;
}

// Lists the fields in the order status_parse writes them, and the failure test relies on that
// order: its "done" count is the number of leading entries already decoded when the parse threw.
// Moving, adding or removing an entry shifts those counts. locations_valid appears three times
// because its slots are filled at three different points of the parse.
const std::vector<codec_test::Step<Status>> STATUS_STEPS = {
    CODEC_STEP(Status, state),
    CODEC_STEP(Status, battery_level),
    CODEC_STEP(Status, remote_module_connected),
    CODEC_STEP(Status, temp_sense_value),
    CODEC_STEP(Status, move_percentage),
    CODEC_SLOTS(Status, locations_valid, 0, 2),
    CODEC_STEP(Status, is_calibrated),
    CODEC_STEP(Status, is_loop_enabled),
    CODEC_STEP(Status, is_locating),
    CODEC_STEP(Status, is_timelapse_running),
    CODEC_STEP(Status, high_power_slide_enabled),
    CODEC_STEP(Status, poisiton_relative),
    CODEC_STEP(Status, slide_start_index),
    CODEC_STEP(Status, slider_end_index),
    CODEC_STEP(Status, move_duration_sec),
    CODEC_STEP(Status, configuration),
    CODEC_STEP(Status, stopmotion_busy),
    CODEC_STEP(Status, is_stopmotion_running),
    CODEC_STEP(Status, is_pan_module_connected),
    CODEC_STEP(Status, motor_slip_detected_pan_module),
    CODEC_STEP(Status, pan_module_is_broken_fw),
    CODEC_SLOTS(Status, locations_valid, 3, 5),
    CODEC_STEP(Status, motor_slip_detected),
    CODEC_STEP(Status, setup_angle_deg),
    CODEC_STEP(Status, setup_angle_deg_estimation),  // 24
    CODEC_STEP(Status, battery_level_remote_pan_module),
    CODEC_STEP(Status, hard_limit_is_valid),
    CODEC_STEP(Status, a0_ind),
    CODEC_STEP(Status, chain_motion_percentage_completed),
    CODEC_SLOTS(Status, locations_valid, 6, 11),
};

// ---------------------------------------------------------------------------
// Builders

TEST(JibBuilders, FrameTable) {
  const LibJib codec;  // estimate 0.0: the direction rule negates
  // Speed 0.5 becomes 545 (02 21), as in the speed conversion test, and each ratio of 0.25 becomes
  // 8000 (1F 40). The start slot -1 goes out as the single byte FF, with the end slot 03 after it.
  LibJibSlide example;
  example.end_index = 3;
  example.start_index = -1;
  example.top_speed_relative = 0.5;
  example.accel_ratio_at_start = 0.25;
  example.accel_ratio_at_end = 0.25;
  LibJibSlide from_slot_0 = example;
  from_slot_0.start_index = 0;
  from_slot_0.slide_duration_sec = 99.0;  // never sent
  const std::vector<std::int64_t> mac{1, 2, 3, 4, 5, 6, 7};  // the seventh is not read
  // In each expected frame the first byte counts the cells before the checksum, itself included,
  // and the last two bytes are the sum of those cells, high byte first. For JIB_ONLY that is 03 +
  // C9 + 10 = 00 DC. Manual speeds are scaled by 32000 and sent with the opposite sign: 0.5 gives
  // -16000, or C1 80. The fixed-reflex form matches manual_slide with 0.9, since 0.9 * 32000 =
  // 28800 = 70 80. Move targets are signed thousandths, so -12.5 is -12500, or FF FF CF 2C.
  const FrameCase cases[] = {
      {"status_get", [&](Cells& p, Cells& l) { return codec.status_get(p, l); }, "02 0F 00 11"},
      {"abort_motion", [&](Cells& p, Cells& l) { return codec.abort_motion(p, l); }, "02 0C 00 0E"},
      {"version_info_get", [&](Cells& p, Cells& l) { return codec.version_info_get(p, l); }, "02 0E 00 10"},
      {"settings_read", [&](Cells& p, Cells& l) { return codec.settings_read(p, l); }, "02 19 00 1B"},
      {"trigger_test", [&](Cells& p, Cells& l) { return codec.trigger_test(p, l); }, "02 1F 00 21"},
      {"remote_version_get", [&](Cells& p, Cells& l) { return codec.remote_version_get(p, l); }, "02 41 00 43"},
      {"configuration_set JIB_ONLY", [&](Cells& p, Cells& l) { return codec.configuration_set(p, l, DdvSetup::JIB_ONLY); },
       "03 C9 10 00 DC"},
      {"configuration_set sends the value, not the position",
       [&](Cells& p, Cells& l) { return codec.configuration_set(p, l, DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ); },
       "03 C9 1C 00 E8"},
      {"store_location 2 12345", [&](Cells& p, Cells& l) { return codec.store_location(p, l, 2, 12345); },
       "07 07 02 00 00 30 39 00 79"},
      {"delete_location 2", [&](Cells& p, Cells& l) { return codec.delete_location(p, l, 2); }, "03 1D 02 00 22"},
      {"slide example", [&](Cells& p, Cells& l) { return codec.slide(p, l, example); },
       "0D 0B 00 00 00 02 21 1F 40 1F 40 FF 03 01 FB"},
      {"slide from slot 0", [&](Cells& p, Cells& l) { return codec.slide(p, l, from_slot_0); },
       "0D 0B 00 00 00 02 21 1F 40 1F 40 00 03 00 FC"},
      {"manual_slide_fixed_reflex 0.5", [&](Cells& p, Cells& l) { return codec.manual_slide_fixed_reflex(p, l, 0.5); },
       "06 0D C1 80 70 80 02 44"},
      {"manual_slide_fixed_reflex -0.5",
       [&](Cells& p, Cells& l) { return codec.manual_slide_fixed_reflex(p, l, -0.5); }, "06 0D 3E 80 70 80 01 C1"},
      {"manual_slide_fixed_reflex 0.0", [&](Cells& p, Cells& l) { return codec.manual_slide_fixed_reflex(p, l, 0.0); },
       "06 0D 00 00 70 80 01 03"},
      {"manual_slide 0.5 0.9", [&](Cells& p, Cells& l) { return codec.manual_slide(p, l, 0.5, 0.9); },
       "06 0D C1 80 70 80 02 44"},
      {"manual_slide 1.0 0.9", [&](Cells& p, Cells& l) { return codec.manual_slide(p, l, 1.0, 0.9); },
       "06 0D 83 00 70 80 01 86"},
      {"manual_slide -1.0 0.0", [&](Cells& p, Cells& l) { return codec.manual_slide(p, l, -1.0, 0.0); },
       "06 0D 7D 00 00 00 00 90"},
      {"settings_buzzer_muted_set 1", [&](Cells& p, Cells& l) { return codec.settings_buzzer_muted_set(p, l, 1); },
       "03 18 01 00 1C"},
      {"settings_trigger_duration_set 100",
       [&](Cells& p, Cells& l) { return codec.settings_trigger_duration_set(p, l, 100); },
       "06 20 00 00 00 64 00 8A"},
      {"settings_auto_power_off_set 600",
       [&](Cells& p, Cells& l) { return codec.settings_auto_power_off_set(p, l, 600); }, "06 46 00 00 02 58 00 A6"},
      {"high_power_slide_enable 1", [&](Cells& p, Cells& l) { return codec.high_power_slide_enable(p, l, 1); },
       "03 21 01 00 25"},
      {"numeric_control_read 255", [&](Cells& p, Cells& l) { return codec.numeric_control_read(p, l, 255); },
       "03 2D FF 01 2F"},
      {"pan move 10.0", [&](Cells& p, Cells& l) { return codec.numeric_control_jib_daruvuz_pan_move(p, l, 10.0); },
       "06 3C 00 00 27 10 00 79"},
      {"pan move -12.5", [&](Cells& p, Cells& l) { return codec.numeric_control_jib_daruvuz_pan_move(p, l, -12.5); },
       "06 3C FF FF CF 2C 03 3B"},
      {"pan move 12.3456 truncates",
       [&](Cells& p, Cells& l) { return codec.numeric_control_jib_daruvuz_pan_move(p, l, 12.3456); },
       "06 3C 00 00 30 39 00 AB"},
      {"add_pan_module_to_vev_ada",
       [&](Cells& p, Cells& l) { return codec.add_pan_module_to_vev_ada(p, l, mac, 0x1234); },
       "0A 35 01 02 03 04 05 06 12 34 00 9A"},
      {"chain_mode_go_location 3", [&](Cells& p, Cells& l) { return codec.chain_mode_go_location(p, l, 3); },
       "03 4C 03 00 52"},
      {"settings_live_mode_set 1", [&](Cells& p, Cells& l) { return codec.settings_live_mode_set(p, l, 1); },
       "04 4E 00 01 00 53"},
      {"settings_live_mode_set 0", [&](Cells& p, Cells& l) { return codec.settings_live_mode_set(p, l, 0); },
       "04 4E 00 00 00 52"},
  };
  expect_frames(cases);
}

// Builders write straight into the caller's buffer and do not roll back when they throw. The
// length cell starts at 7 as a marker; where it is checked, it still holds 7 after the throw, so a
// caller must not take the buffer for a finished frame.
TEST(JibBuilders, FailuresKeepWhatWasWritten) {
  const LibJib codec;
  {
    Cells ptr(16, 0), len{7};
    // Six address cells are needed but only three are given, so the read of index 3 throws after
    // the header and 09 08 07 are already in place.
    EXPECT_EQ(error_of<RangeError>([&] { codec.add_pan_module_to_vev_ada(ptr, len, std::vector<std::int64_t>{9, 8, 7}, 1); }),
              "index 3 out of range for length 3");
    EXPECT_EQ(to_hex(first(ptr, 6)), "0A 35 09 08 07 00");
    EXPECT_EQ(len[0], 7);
  }
  {
    Cells ptr(16, 0), len{7};
    // Pan is converted and stored before tilt is looked at: 0.5 * 32000 = 16000 = 3E 80 is in the
    // buffer when the NaN tilt throws.
    EXPECT_THROW(codec.manual_jib_pan_tilt(ptr, len, 0.5, NaN), ArgumentError);
    EXPECT_EQ(to_hex(first(ptr, 6)), "06 42 3E 80 00 00");
    EXPECT_EQ(len[0], 7);
  }
  {
    Cells ptr(16, 0), len{7};
    // The two header cells are written before the angle is converted, so they remain although
    // infinity has no integer form.
    EXPECT_THROW(codec.numeric_control_jib_daruvuz_tilt_move(ptr, len, INFINITY), ArgumentError);
    EXPECT_EQ(to_hex(first(ptr, 3)), "06 3D 00");
  }
  {
    LibJibSlide arg;
    arg.top_speed_relative = NaN;
    Cells ptr(16, 0), len{7};
    // Unlike the builders above, slide converts the speed before it stores its first cell, so the
    // buffer stays entirely zero.
    EXPECT_THROW(codec.slide(ptr, len, arg), ArgumentError);
    EXPECT_EQ(ptr, Cells(16, 0));
  }
  Cells ptr(8, 0), len{0};
  // A cell is wider than a byte and the builder stores the argument unmasked. The hex view shows
  // just the low byte, 300 = 0x12C as 2C, while the checksum adds the full value: 3 + 0x1D + 300 =
  // 332 = 0x014C.
  codec.delete_location(ptr, len, 300);
  EXPECT_EQ(ptr[2], 300);
  EXPECT_EQ(to_hex(first(ptr, 5)), "03 1D 2C 01 4C");
}

// ---------------------------------------------------------------------------
// The direction rule follows the estimate of this codec instance's own unit.

TEST(JibDirectionRule, FollowsTheInstancesEstimate) {
  // Each row feeds one estimate into a codec and lists what the same calls must then produce. The
  // sign shows in the payload: 00 00 27 10 is +10000 thousandths and FF FF D8 F0 is -10000. In the
  // pan and tilt frame only the second pair changes, from 3E 80 to C1 80.
  struct Case {
    const char* name;
    std::int64_t high, low;  // bytes 19..20 of the status decoded first
    double estimate;
    const char* slider_10;     // numeric_control_slider_move(10.0)
    const char* tilt_10;       // numeric_control_jib_daruvuz_tilt_move(10.0)
    const char* pan_tilt_half; // manual_jib_pan_tilt(0.5, 0.5)
    double readout_slide;      // readout of 00 00 03 E8 in bytes 2..5
  };
  // Zero falls on the same side as a positive estimate: 0.0 and 0.5 both negate, and only the -1.0
  // row keeps the sign. The estimate is a signed 16-bit count of tenths, so FF F6 is -10 and gives
  // -1.0, while 00 05 gives 0.5.
  const Case cases[] = {
      {"-1.0", 0xFF, 0xF6, -1.0, "06 2A 00 00 27 10 00 67", "06 3D 00 00 27 10 00 7A", "06 42 3E 80 3E 80 01 C4", 1.0},
      {"0.0", 0x00, 0x00, 0.0, "06 2A FF FF D8 F0 03 F6", "06 3D FF FF D8 F0 04 09", "06 42 3E 80 C1 80 02 47", -1.0},
      {"0.5", 0x00, 0x05, 0.5, "06 2A FF FF D8 F0 03 F6", "06 3D FF FF D8 F0 04 09", "06 42 3E 80 C1 80 02 47", -1.0},
  };
  // Byte 1 is the index, followed by three four-byte numbers in the order slide, pan, tilt. All
  // three hold 1000 thousandths, so any difference between the results comes from the direction
  // rule alone.
  const Cells readout = hex_cells("09 FF 00 00 03 E8 00 00 03 E8 00 00 03 E8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibJib unit;
    LibJib other_unit;  // never sees a status: stays at 0.0
    Status s;
    // This must run before the builder calls below, because parsing the status is what sets the
    // instance's estimate; without it the unit would stay at 0.0 and negate.
    unit.status_parse(status_with_estimate(c.high, c.low), s);
    EXPECT_EQ(s.setup_angle_deg_estimation, c.estimate);
    EXPECT_EQ(unit.setup_angle_deg_estimation(), c.estimate);
    EXPECT_EQ(other_unit.setup_angle_deg_estimation(), 0.0);

    EXPECT_EQ(build([&](Cells& p, Cells& l) { return unit.numeric_control_slider_move(p, l, 10.0); }).frame,
              c.slider_10);
    EXPECT_EQ(build([&](Cells& p, Cells& l) { return unit.numeric_control_jib_daruvuz_tilt_move(p, l, 10.0); }).frame,
              c.tilt_10);
    EXPECT_EQ(build([&](Cells& p, Cells& l) { return unit.manual_jib_pan_tilt(p, l, 0.5, 0.5); }).frame,
              c.pan_tilt_half);
    // Pan targets and the manual slide do not follow the estimate.
    EXPECT_EQ(build([&](Cells& p, Cells& l) { return unit.numeric_control_jib_daruvuz_pan_move(p, l, 10.0); }).frame,
              "06 3C 00 00 27 10 00 79");
    EXPECT_EQ(build([&](Cells& p, Cells& l) { return unit.manual_slide_fixed_reflex(p, l, 0.5); }).frame,
              "06 0D C1 80 70 80 02 44");

    // The readout parser returns its results through the first element of each vector, so every
    // vector is given one element beforehand.
    std::vector<std::int64_t> ind{0};
    std::vector<double> slide{0.0}, pan{0.0}, tilt{0.0};
    // The rule applies to decoding as well as building: slide and tilt flip together with the
    // estimate, while pan stays at 1.0 in every row.
    unit.numeric_control_parse(readout, ind, slide, pan, tilt);
    EXPECT_EQ(ind[0], 255);
    EXPECT_EQ(slide[0], c.readout_slide);
    EXPECT_EQ(tilt[0], c.readout_slide);
    EXPECT_EQ(pan[0], 1.0);

    // The other unit still negates, whatever this one decoded.
    EXPECT_EQ(build([&](Cells& p, Cells& l) { return other_unit.numeric_control_slider_move(p, l, 10.0); }).frame,
              "06 2A FF FF D8 F0 03 F6");
    other_unit.numeric_control_parse(readout, ind, slide, pan, tilt);
    EXPECT_EQ(slide[0], -1.0);
  }
}

// The instance's estimate is committed only once a whole status has been decoded. If it were
// stored as soon as its bytes were read, a truncated reply could reverse the direction of later
// moves.
TEST(JibDirectionRule, EstimateChangesOnlyWithACompleteStatus) {
  LibJib unit;
  Status s;
  unit.status_parse(status_with_estimate(0xFF, 0xF6), s);  // -1.0
  ASSERT_EQ(unit.setup_angle_deg_estimation(), -1.0);
  // A frame cut after the estimate, or one whose state is unknown, changes nothing.
  Status partial;
  // 21 cells reach just past the estimate in bytes 19..20, so 0.5 lands in the caller's struct,
  // and the missing byte 21 then throws before the instance takes it over.
  EXPECT_THROW(unit.status_parse(first(status_with_estimate(0x00, 0x05), 21), partial), RangeError);
  EXPECT_EQ(partial.setup_angle_deg_estimation, 0.5);  // the field itself was read
  EXPECT_EQ(unit.setup_angle_deg_estimation(), -1.0);
  // State 6 is unknown and the state is decoded first, so the estimate bytes of this otherwise
  // complete frame are never reached.
  EXPECT_THROW(unit.status_parse(with(status_with_estimate(0, 0), {{1, 6}}), partial), StateError);
  EXPECT_EQ(unit.setup_angle_deg_estimation(), -1.0);
  // The next complete status takes over.
  unit.status_parse(status_with_estimate(0, 0), s);
  EXPECT_EQ(unit.setup_angle_deg_estimation(), 0.0);
}

// ---------------------------------------------------------------------------
// General status

TEST(JibStatus, DecodesEveryFieldOfAComposedFrame) {
  LibJib codec;
  Status got = sentinel_status();
  // A successful parse returns 0.
  EXPECT_EQ(codec.status_parse(STATUS, got), 0);
  EXPECT_EQ(got, decoded_status());
  // Guards the reference data itself: the partial-parse test can only prove that a field was
  // written if its decoded value differs from its sentinel.
  codec_test::expect_all_differ(STATUS_STEPS, sentinel_status(), got);
  // Byte 4, the type byte and anything after index 24 are not read.
  Status other = sentinel_status();
  // Cutting to 25 cells also removes the two checksum cells, so this shows that the parser needs
  // neither them nor a matching type byte. 25 is the shortest frame that decodes completely, since
  // byte 24 is the last one read.
  codec.status_parse(with(first(STATUS, 25), {{0, 0x33}, {4, 0x11}}), other);
  EXPECT_EQ(other, got);
}

// Each case changes one or two bytes of STATUS without recomputing the checksum cells, which the
// parser accepts. 0x7FFF is 32767, and 32767 / 8000 = 4.095875, so relative positions may go
// beyond 1.0.
TEST(JibStatus, FieldConversions) {
  LibJib codec;
  struct Case {
    const char* name;
    Cells frame;
    std::function<void(const Status&)> check;
  };
  const Case cases[] = {
      {"state 14", with(STATUS, {{1, 14}}), [](const Status& s) { EXPECT_EQ(s.state, LibJibState::MANUAL_SLIDE); }},
      {"position 0x7FFF is not clamped", with(STATUS, {{8, 0x7F}, {9, 0xFF}}),
       [](const Status& s) { EXPECT_EQ(s.poisiton_relative, 4.095875); }},
      {"byte 22 = 0x7F", with(STATUS, {{22, 0x7F}}),
       [](const Status& s) {
         // 0x7F has a clear top bit and all seven low bits set, which separates the flag from the
         // index: 0 and 127.
         EXPECT_EQ(s.hard_limit_is_valid, 0);
         EXPECT_EQ(s.a0_ind, 127);
       }},
      {"byte 24 = 0xC0", with(STATUS, {{24, 0xC0}}),
       [](const Status& s) {
         // The two top bits of byte 24 belong to no slot, so 0xC0 leaves slots 6..11 at 0; the
         // next case sets exactly the other six bits.
         for (std::size_t k = 6; k < 12; ++k) EXPECT_EQ(s.locations_valid[k], 0) << k;
       }},
      {"byte 24 = 0x3F", with(STATUS, {{24, 0x3F}}),
       [](const Status& s) {
         for (std::size_t k = 6; k < 12; ++k) EXPECT_EQ(s.locations_valid[k], 1) << k;
       }},
      {"byte 15 = 0x5A", with(STATUS, {{15, 0x5A}}),
       [](const Status& s) {
         // The fields are listed from bit 0 upwards, so the expected vector is byte 15 read
         // backwards: 0x5A is 01011010, which gives 0, 1, 0, 1, 1, 0, 1, 0. It is the complement
         // of the 0xA5 in STATUS, so between them the two frames test every bit both set and
         // clear.
         EXPECT_EQ((std::vector<std::int64_t>{s.stopmotion_busy, s.is_stopmotion_running, s.is_pan_module_connected,
                                              s.motor_slip_detected_pan_module, s.pan_module_is_broken_fw,
                                              s.locations_valid[3], s.locations_valid[4], s.locations_valid[5]}),
                   (std::vector<std::int64_t>{0, 1, 0, 1, 1, 0, 1, 0}));
       }},
      {"configuration 22 has no member", with(STATUS, {{14, 22}}),
       [](const Status& s) { EXPECT_EQ(s.configuration, DdvSetup::NONE); }},
      {"move percentage is unsigned", with(STATUS, {{6, 0x80}}),
       [](const Status& s) { EXPECT_EQ(s.move_percentage, 1.28); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status got;
    codec.status_parse(c.frame, got);
    c.check(got);
  }
}

TEST(JibStatus, FailuresLeaveTheFieldsWrittenBeforeThem) {
  // "done" is how many leading STATUS_STEPS entries must hold decoded values after the throw, with
  // the rest still at their sentinels. "unknown_state" selects which exception is expected.
  struct Case {
    const char* name;
    Cells frame;
    std::size_t done;
    bool unknown_state;
  };
  // The counts follow from the byte each field needs. With 20 cells, byte 20 is missing, so the
  // estimate at index 24 cannot be read and 24 entries are done; one more cell makes it 25. With
  // 24 cells only byte 24 is missing, which leaves just the last entry, slots 6..11, unwritten.
  const Case cases[] = {
      {"state 1", with(STATUS, {{1, 1}}), 0, true},
      {"state 6", with(STATUS, {{1, 6}}), 0, true},
      {"state 255", with(STATUS, {{1, 255}}), 0, true},
      {"1 cell", first(STATUS, 1), 0, false},
      {"20 cells", first(STATUS, 20), 24, false},
      {"21 cells", first(STATUS, 21), 25, false},
      {"24 cells", first(STATUS, 24), 29, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibJib codec;
    Status decoded = sentinel_status();
    // The reference values come from a temporary codec, so the one under test has never seen a
    // complete status and must still report 0.0 at the end.
    LibJib().status_parse(STATUS, decoded);
    Status got = sentinel_status();
    if (c.unknown_state) {
      EXPECT_EQ(error_of<StateError>([&] { codec.status_parse(c.frame, got); }),
                "firstWhere: no matching element and no orElse given");
    } else {
      EXPECT_THROW(codec.status_parse(c.frame, got), RangeError);
    }
    // Entries before "done" are compared with the decoded reference and later ones with the
    // sentinel, so a parser that writes fields early, late or in another order is caught.
    codec_test::expect_steps(STATUS_STEPS, c.done, sentinel_status(), decoded, got);
    EXPECT_EQ(codec.setup_angle_deg_estimation(), 0.0);
  }
}

// The warning is limited per codec instance, not per process or per state value: unit_a logs state
// 7 and stays silent on state 8, yet still throws, while unit_b logs its own first failure, state
// 9.
TEST(JibStatus, UnknownStateIsLoggedOncePerInstance) {
  const testing::LogCapture log;
  LibJib unit_a, unit_b;
  Status s;
  EXPECT_THROW(unit_a.status_parse(with(STATUS, {{1, 7}}), s), StateError);
  EXPECT_THROW(unit_a.status_parse(with(STATUS, {{1, 8}}), s), StateError);
  EXPECT_THROW(unit_b.status_parse(with(STATUS, {{1, 9}}), s), StateError);
  EXPECT_EQ(codec_test::warnings(log), (std::vector<std::string>{
                       "Jib GENERAL_STATUS reply discarded: state 7 is not a known value (further ones from this "
                       "unit are not logged)",
                       "Jib GENERAL_STATUS reply discarded: state 9 is not a known value (further ones from this "
                       "unit are not logged)"}));
}

// ---------------------------------------------------------------------------
// Secondary replies

TEST(JibReplies, VersionAndRemoteVersion) {
  const LibJib codec;
  LibJibVersionData v;
  // Byte 1 packs the hardware version into two halves: 0x23 is major 2, minor 3. The firmware
  // version takes a full byte for each part, major first, so 0x81 is 129 and not a negative
  // number. The three id words follow as unsigned 32-bit values, low word first.
  codec.version_info_parse(hex_cells("01 23 81 02 FF FF FF FF 00 00 00 01 00 00 00 02"), v);
  EXPECT_EQ(v, (LibJibVersionData{.unique_id_low = 4294967295,
                                  .unique_id_mid = 1,
                                  .unique_id_high = 2,
                                  .hardware_version_minor = 3,
                                  .hardware_version_major = 2,
                                  .firmware_version_minor = 2,
                                  .firmware_version_major = 129}));
  // The hardware version sits in byte 4 here, where 0x34 is major 3, minor 4. Firmware major and
  // minor follow in bytes 5 and 6, then the id words, low first.
  const Cells remote = hex_cells("0B 01 05 12 34 03 07 00 00 00 0A FF FF FF FF 00 00 00 01");
  LibJibRemoteVersion r;
  codec.remote_version_parse(remote, r);
  const LibJibRemoteVersion expected{.ready_flag = 1,
                                     .remote_device0_type = 5,
                                     .remote_device0_hw_ver_minor = 4,
                                     .remote_device0_hw_ver_major = 3,
                                     .remote_device0_fw_ver_minor = 7,
                                     .remote_device0_fw_ver_major = 3,
                                     .remote_device0_unique_id_low = 10,
                                     .remote_device0_unique_id_mid = 4294967295,
                                     .remote_device0_unique_id_high = 1};
  EXPECT_EQ(r, expected);
  LibJibRemoteVersion r2;
  codec.remote_version_parse(with(remote, {{3, 0xEE}}), r2);  // byte 3 reaches no field
  EXPECT_EQ(r2, expected);
}

TEST(JibReplies, SettingsTimelapseStopmotionUniqueId) {
  const LibJib codec;
  const Cells settings = hex_cells("06 01 FF FF FF FF 00 00 02 58 AA AA AA AA 01");
  LibJibSettings st;
  // The last argument tells the parser to read the live mode flag in byte 14. The AA bytes in
  // 10..13 show up in no field.
  codec.settings_parse(settings, st, true);
  EXPECT_EQ(st, (LibJibSettings{.is_buzzer_muted = 1, .trigger_duration_ms = 4294967295, .auto_power_off_sec = 600,
                                .live_mode_enabled = 1}));
  // Without live mode, 10 cells are enough. The struct is reused on purpose: it still holds 1 from
  // the call above, so the 0 proves that the parser clears the flag instead of leaving it alone.
  codec.settings_parse(first(settings, 10), st, false);
  EXPECT_EQ(st.live_mode_enabled, 0);

  LibJibTimelapseStatus t;
  // Field widths are mixed: shot counts and the postpone time take three bytes, the other times
  // take four and the pause flag one. 80 00 00 00 must come out as 2147483648 and FF FF FF FF as
  // 4294967295, so the four-byte times are unsigned.
  codec.timelapse_status_parse(
      hex_cells("04 00 00 07 80 00 00 00 00 00 64 00 00 00 01 00 00 3C 02 00 00 00 05 FF FF FF FF"), t);
  EXPECT_EQ(t, (LibJibTimelapseStatus{.pause_flag = 2,
                                      .total_pause_sec = 5,
                                      .start_time_epoch = 1,
                                      .postpone_time_sec = 60,
                                      .shot_counter_until = 7,
                                      .shot_counter_total_planned = 100,
                                      .how_long_are_we_here_for_sec = 2147483648,
                                      .remaining_time_sec = 4294967295}));
  LibJibStopmotionStatus m;
  // Three counters of three bytes each, with the current frame last: 01 00 00 is 65536.
  codec.stopmotion_status_parse(hex_cells("08 00 00 05 00 00 64 01 00 00"), m);
  EXPECT_EQ(m, (LibJibStopmotionStatus{.current_frame = 65536, .shot_counter_until = 5,
                                       .shot_counter_total_planned = 100}));
  std::vector<double> fps{0.0};
  // The rate is sent in thousandths: 5D C0 is 24000, which gives 24.0.
  codec.timelapse_fps_parse(hex_cells("05 00 00 5D C0"), fps);
  EXPECT_EQ(fps[0], 24.0);
  std::vector<std::int64_t> id{0, 0, 0};
  codec.unique_id_parse(hex_cells("07 00 00 00 01 00 00 01 00 80 00 00 00"), id);
  EXPECT_EQ(id, (std::vector<std::int64_t>{1, 256, 2147483648LL}));
}

TEST(JibReplies, NumericReadoutIsNotSignExtended) {
  const LibJib codec;  // estimate 0.0: slide and tilt negated
  std::vector<std::int64_t> ind{0};
  std::vector<double> slide{0.0}, pan{0.0}, tilt{0.0};
  // The readout is taken as unsigned, although move targets are sent as signed numbers. FF FF FC
  // 18 therefore reads as 4294966296 thousandths and not as -1000, and the direction rule then
  // negates it to -4294966.296.
  codec.numeric_control_parse(hex_cells("09 02 00 00 03 E8 00 00 03 E8 FF FF FC 18"), ind, slide, pan, tilt);
  EXPECT_EQ(ind[0], 2);
  EXPECT_EQ(slide[0], -1.0);
  EXPECT_EQ(pan[0], 1.0);
  EXPECT_EQ(tilt[0], -4294966.296);
}

TEST(JibReplies, FramesShorterThanTheirLayoutFail) {
  const LibJib codec;
  LibJibVersionData v;
  LibJibTimelapseStatus t;
  LibJibStopmotionStatus m;
  LibJibSettings st;
  LibJibRemoteVersion r;
  std::vector<double> a{0.0}, b{0.0}, c3{0.0};
  std::vector<std::int64_t> one{0}, three{0, 0, 0};
  // The number in each row is the shortest frame that parser accepts, one more than the highest
  // index it reads. Settings need 10 cells, or 15 when live mode is asked for, because its flag is
  // in byte 14.
  const LengthCase cases[] = {
      {"version", 16, [&](const Cells& f) { codec.version_info_parse(f, v); }},
      {"timelapse", 27, [&](const Cells& f) { codec.timelapse_status_parse(f, t); }},
      {"frame rate", 5, [&](const Cells& f) { codec.timelapse_fps_parse(f, a); }},
      {"stop-motion", 10, [&](const Cells& f) { codec.stopmotion_status_parse(f, m); }},
      {"settings", 10, [&](const Cells& f) { codec.settings_parse(f, st, false); }},
      {"settings with live mode", 15, [&](const Cells& f) { codec.settings_parse(f, st, true); }},
      {"unique id", 13, [&](const Cells& f) { codec.unique_id_parse(f, three); }},
      {"numeric readout", 14, [&](const Cells& f) { codec.numeric_control_parse(f, one, a, b, c3); }},
      {"remote version", 19, [&](const Cells& f) { codec.remote_version_parse(f, r); }},
  };
  expect_shorter_frames_fail(cases);
}

TEST(JibConversions, SpeedAndPosition) {
  // The raw speed is 10 + 1070 * relative, cut toward zero and not clamped: 0.07 gives 84.9 and so
  // 84, and 2.0 gives 2150. The last pair pins floating-point behaviour: exact arithmetic would
  // give 58, but the double result falls just short and is cut to 57. Rounding, or rearranging the
  // formula, can change the bytes sent.
  const struct {
    double relative;
    std::int64_t raw;
  } speeds[] = {{0.0, 10}, {1.0, 1080}, {0.5, 545}, {0.07, 84}, {-0.5, -525}, {2.0, 2150}, {48.0 / 1070.0, 57}};
  for (const auto& c : speeds) EXPECT_EQ(jib::relative_to_raw_speed(c.relative), c.raw) << c.relative;
  EXPECT_THROW(jib::relative_to_raw_speed(-INFINITY), ArgumentError);
  EXPECT_EQ(jib::raw_to_relative_position(0), 0.0);
  EXPECT_EQ(jib::raw_to_relative_position(8000), 1.0);
  EXPECT_EQ(jib::raw_to_relative_position(-200), -0.025);
}

}  // namespace
}  // namespace daderuvid
