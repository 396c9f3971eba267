/*
 * Pins down the byte-level contract of the dolly codec: the frames its command builders write and
 * the records its reply parsers fill. Builder tests hand over a frame buffer and a length cell,
 * then compare the result with literal hex. Parser tests start from composed replies, swap single
 * cells and inspect the record afterwards. Both sides write as they go, so many tests check what
 * has already been stored when a call throws. The status tests share one composed frame, a decoded
 * record, a sentinel record and a step list that must stay in the parser's write order.
 */
#include "daderuvid/protocol/generated/dolly.h"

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

using Status = LibDollyStatus;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// Builders

TEST(DollyBuilders, FrameTable) {
  // Real arguments travel as scaled integers, truncated toward zero. Manual and free speeds are
  // multiplied by 100000, so 0.57 gives 56999.99... and is sent as 56999 (DE A7). The slider
  // distance is multiplied by 10, so -3.14 becomes -31 (FF FF FF E1).
  const LibDolly codec;
  // The slide speed is scaled by 1000000 into four cells and the acceleration by 32000 into two.
  // Here 0.5 gives 500000 (00 07 A1 20) and 0.25 gives 8000 (1F 40).
  LibDollySlide example;
  example.start_index = 2;
  example.aim_index = 5;
  example.relative_speed = 0.5;
  example.accel_ratio = 0.25;
  example.is_loop_enabled = 1;
  example.fixed_duration_sec = 30.0;  // never sent
  // Values outside a cell's range are cut to their low bits, not refused: -1 becomes FF and 256
  // becomes 00. The speed -0.25 is -250000, which in two's complement is FF FC 2F 70.
  LibDollySlide backwards;
  backwards.start_index = -1;
  backwards.aim_index = 256;
  backwards.relative_speed = -0.25;
  using T = LibDollyDollyPathCreateType;
  // A frame is a count, a command code, the payload and a two-cell sum, high byte first. The count
  // covers everything before the sum, itself included. For store_location 3, 1000 the seven cells
  // 07 0D 03 00 00 03 E8 add up to 258, hence the trailing 01 02. Changing a payload cell in an
  // expected string therefore means recomputing its last two cells as well.
  const FrameCase cases[] = {
      {"status_get", [&](Cells& p, Cells& l) { return codec.status_get(p, l); }, "02 15 00 17"},
      {"abort_motion", [&](Cells& p, Cells& l) { return codec.abort_motion(p, l); }, "02 02 00 04"},
      {"version_info_get", [&](Cells& p, Cells& l) { return codec.version_info_get(p, l); }, "02 17 00 19"},
      {"settings_read", [&](Cells& p, Cells& l) { return codec.settings_read(p, l); }, "02 1A 00 1C"},
      {"path_recover", [&](Cells& p, Cells& l) { return codec.path_recover(p, l); }, "02 0C 00 0E"},
      {"configuration_set PAN_TILT_AND_DOLLY",
       [&](Cells& p, Cells& l) { return codec.configuration_set(p, l, DdvSetup::PAN_TILT_AND_DOLLY); },
       "03 C9 0B 00 D7"},
      {"configuration_set sends the value, not the position",
       [&](Cells& p, Cells& l) { return codec.configuration_set(p, l, DdvSetup::PAN_TILT_DOLLY_AND_SLIDER); },
       "03 C9 1D 00 E9"},
      {"store_location 3 1000", [&](Cells& p, Cells& l) { return codec.store_location(p, l, 3, 1000); },
       "07 0D 03 00 00 03 E8 01 02"},
      {"delete_location 3", [&](Cells& p, Cells& l) { return codec.delete_location(p, l, 3); }, "03 0E 03 00 14"},
      {"slide fresh record", [&](Cells& p, Cells& l) { return codec.slide(p, l, LibDollySlide{}); },
       "0B 16 00 00 00 00 00 00 00 00 00 00 21"},
      {"slide example", [&](Cells& p, Cells& l) { return codec.slide(p, l, example); },
       "0B 16 02 05 00 07 A1 20 1F 40 01 01 50"},
      {"slide indices cut to 8 bits, negative speed", [&](Cells& p, Cells& l) { return codec.slide(p, l, backwards); },
       "0B 16 FF 00 FF FC 2F 70 00 00 00 03 BA"},
      {"manual_slide_fixed_reflex 1.0", [&](Cells& p, Cells& l) { return codec.manual_slide_fixed_reflex(p, l, 1.0); },
       "06 0B 00 01 86 A0 01 38"},
      {"manual_slide_fixed_reflex -1.0",
       [&](Cells& p, Cells& l) { return codec.manual_slide_fixed_reflex(p, l, -1.0); }, "06 0B FF FE 79 60 02 E7"},
      {"manual_slide_fixed_reflex 0.57 truncates to 56999",
       [&](Cells& p, Cells& l) { return codec.manual_slide_fixed_reflex(p, l, 0.57); }, "06 0B 00 00 DE A7 01 96"},
      {"settings_buzzer_muted_set 1", [&](Cells& p, Cells& l) { return codec.settings_buzzer_muted_set(p, l, 1); },
       "03 18 01 00 1C"},
      {"settings_trigger_duration_set 100",
       [&](Cells& p, Cells& l) { return codec.settings_trigger_duration_set(p, l, 100); },
       "06 19 00 00 00 64 00 83"},
      {"trigger_test 100", [&](Cells& p, Cells& l) { return codec.trigger_test(p, l, 100); },
       "06 1C 00 00 00 64 00 86"},
      {"power_mode_enable 1", [&](Cells& p, Cells& l) { return codec.power_mode_enable(p, l, 1); }, "03 1D 01 00 21"},
      {"free_move writes the linear speed first",
       [&](Cells& p, Cells& l) { return codec.free_move(p, l, 0.5, -0.25); }, "0A 0A FF FF 9E 58 00 00 C3 50 04 1B"},
      {"path_create_start_procedure LINEAR",
       [&](Cells& p, Cells& l) { return codec.path_create_start_procedure(p, l, T::LINEAR); }, "03 08 00 00 0B"},
      {"path_create_start_procedure DOLLY",
       [&](Cells& p, Cells& l) { return codec.path_create_start_procedure(p, l, T::DOLLY); }, "03 08 01 00 0C"},
      {"path_create_start_procedure CURVE",
       [&](Cells& p, Cells& l) { return codec.path_create_start_procedure(p, l, T::CURVE); }, "03 08 03 00 0E"},
      {"path_create_start_procedure THREE_SIXTY",
       [&](Cells& p, Cells& l) { return codec.path_create_start_procedure(p, l, T::THREE_SIXTY); }, "03 08 02 00 0D"},
      {"path_create_start_procedure INSTANT",
       [&](Cells& p, Cells& l) { return codec.path_create_start_procedure(p, l, T::INSTANT); }, "03 08 08 00 13"},
      {"path_create_start_procedure FREE_PATH",
       [&](Cells& p, Cells& l) { return codec.path_create_start_procedure(p, l, T::FREE_PATH); }, "03 08 09 00 14"},
      {"path_create_start_procedure NONE",
       [&](Cells& p, Cells& l) { return codec.path_create_start_procedure(p, l, T::NONE); }, "03 08 0A 00 15"},
      {"path_create_curve_finalise", [&](Cells& p, Cells& l) { return codec.path_create_curve_finalise(p, l); },
       "03 08 04 00 0F"},
      {"path_create_initial_rotation_ok",
       [&](Cells& p, Cells& l) { return codec.path_create_initial_rotation_ok(p, l); }, "03 08 05 00 10"},
      {"path_create_abort", [&](Cells& p, Cells& l) { return codec.path_create_abort(p, l); }, "03 08 06 00 11"},
      {"path_create_head_dolly_orientation_ok",
       [&](Cells& p, Cells& l) { return codec.path_create_head_dolly_orientation_ok(p, l); }, "03 08 07 00 12"},
      {"numeric_control_slider_move 12.5",
       [&](Cells& p, Cells& l) { return codec.numeric_control_slider_move(p, l, 12.5); },
       "07 28 00 00 00 00 7D 00 AC"},
      {"numeric_control_slider_move -3.14",
       [&](Cells& p, Cells& l) { return codec.numeric_control_slider_move(p, l, -3.14); },
       "07 28 00 FF FF FF E1 04 0D"},
      {"numeric_control_read 255", [&](Cells& p, Cells& l) { return codec.numeric_control_read(p, l, 255); },
       "03 2A FF 01 2C"},
      {"chain_mode_go_location 3", [&](Cells& p, Cells& l) { return codec.chain_mode_go_location(p, l, 3); },
       "03 3B 03 00 41"},
      {"settings_live_mode_set 1", [&](Cells& p, Cells& l) { return codec.settings_live_mode_set(p, l, 1); },
       "04 66 00 01 00 6B"},
      {"settings_live_mode_set 0", [&](Cells& p, Cells& l) { return codec.settings_live_mode_set(p, l, 0); },
       "04 66 00 00 00 6A"},
  };
  expect_frames(cases);
}

// The path-type command and the step commands (finalise, rotation ok, abort, orientation ok) use
// the same command code 08, so the third cell alone tells them apart. A path type coded 4 to 7
// would produce the same frame as one of those steps.
TEST(DollyBuilders, PathCreationCodesShareOneNumberSpace) {
  // Every member has a code of its own, and none is a step number (4..7).
  std::vector<std::int64_t> codes;
  // Walking members() instead of a written list brings a newly added path type under the check
  // without editing the loop.
  for (const auto member : LibDollyDollyPathCreateType::members()) {
    const auto built =
        build([&](Cells& p, Cells& l) { return LibDolly().path_create_start_procedure(p, l, member); });
    // Cell 2 is the first payload cell, after the count and the command code.
    const std::int64_t code = hex_cells(built.frame)[2];
    EXPECT_TRUE(code < 4 || code > 7) << member.name();
    // The code is compared with the earlier ones before it is pushed, so it never meets itself.
    for (std::int64_t other : codes) EXPECT_NE(code, other) << member.name();
    codes.push_back(code);
  }
  // Guards against the loop passing on an empty or shortened member list. It has to be raised when
  // a path type is added.
  EXPECT_EQ(codes.size(), 7u);
}

TEST(DollyBuilders, NonFiniteSpeedLeavesTheHeaderAndNoLength) {
  const LibDolly codec;
  // The length cell starts at 5, a value none of these three builders would store, as their frames
  // are 8, 12 and 13 cells long. Finding 5 afterwards shows that the length was not written.
  Cells ptr(16, 0), len{5};
  // The header goes into the buffer before the speed is converted, so the exception leaves 06 0B
  // behind. A caller must not send the buffer after a throw; the unchanged length cell is the sign
  // that no frame was completed.
  EXPECT_EQ(error_of<ArgumentError>([&] { codec.manual_slide_fixed_reflex(ptr, len, NaN); }),
            "toInt() called on a non-finite number: nan");
  EXPECT_EQ(to_hex(first(ptr, 3)), "06 0B 00");
  EXPECT_EQ(len[0], 5);
  Cells ptr2(16, 0);
  // The infinite value is the first speed argument, but the second one is written first. So 0.5 is
  // already stored as 50000 (00 00 C3 50) when the conversion of the other one throws.
  EXPECT_THROW(codec.free_move(ptr2, len, INFINITY, 0.5), ArgumentError);
  EXPECT_EQ(to_hex(first(ptr2, 7)), "0A 0A 00 00 C3 50 00");  // the linear speed was written
  EXPECT_EQ(len[0], 5);
  LibDollySlide arg;
  // The acceleration follows the speed in the frame, so the indices and the speed have been
  // handled when it fails. They are zero in a fresh record, which is why the header is the visible
  // trace here.
  arg.accel_ratio = -INFINITY;
  Cells ptr3(16, 0);
  EXPECT_THROW(codec.slide(ptr3, len, arg), ArgumentError);
  EXPECT_EQ(to_hex(first(ptr3, 9)), "0B 16 00 00 00 00 00 00 00");
}

// ---------------------------------------------------------------------------
// General status

const Cells STATUS = hex_cells("02 55 03 FF 03 07 05 16 04 81 01 2C 04 15 09 64 09 02 BF");

// The record STATUS must decode to, written by hand and not taken from the parser. Fields not
// assigned here are expected to keep their defaults, such as path_disturbed at 0.
Status decoded_status() {
  Status s;
  s.battery_level = 0x55;
  s.state = LibDollyDollyState::MANUAL_SLIDE_MOVING;
  // The cell holds FF and is divided by 100, with no limit at 1.0.
  s.move_percentage = 2.55;
  s.keypose_aim_index = 3;
  s.keypose_start_index = 7;
  s.slip_detected = 1;
  // Cell 6 is 05: bit 0 is the slip flag and bit 2 the valid path, while bit 1 between them
  // belongs to path_disturbed.
  s.have_valid_path = 1;
  s.ddv_setup = DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ;
  s.path_create_state = LibDollyPathCreateState::CURVE_MOVING_TO_SECOND_POSE;
  // Twelve flags come from two cells that are not neighbours. Cell 9 is 81, giving slots 0 and 7;
  // the low half of cell 16 is 09, giving slots 8 and 11.
  s.keypose_valid = {1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1};
  s.move_duration_sec = 300.0;
  s.path_type = LibDollyStandardCircleType::INSTANT_PATH;
  s.is_locating = 1;
  // Cell 13 is 15 hex, bits 0, 2 and 4: locating, numeric move and 360 running. Bits 1 and 3, for
  // the two busy flags, stay clear.
  s.numeric_move_is_running = 1;
  s.mode360_running = 1;
  s.current_calibration_mode = LibDollyCalibrationMode::ABORT;
  s.chain_motion_percentage_completed = 1.0;
  return s;
}

// Fills the record with values that differ from what STATUS decodes to, field by field. A field
// the parser skips then keeps a recognisable value. Flags use 7, which a single decoded bit cannot
// produce, and numbers use negatives. A new status field needs an entry here as well as in
// decoded_status and STATUS_STEPS.
Status sentinel_status() {
  Status s;
  s.battery_level = s.keypose_start_index = s.keypose_aim_index = -7;
  s.mode360_busy = s.mode360_running = s.slip_detected = s.have_valid_path = s.path_disturbed = 7;
  s.path_creation_is_running = s.path_recovery_is_running = s.is_power_mode_enabled = s.is_timelapse_running = 7;
  s.stopmotion_busy = s.is_stopmotion_running = s.is_locating = s.numeric_move_is_running = 7;
  s.keypose_valid.fill(7);
  s.move_percentage = s.move_duration_sec = s.chain_motion_percentage_completed = -7.5;
  s.state = LibDollyDollyState::STOPPING;
  s.path_create_state = LibDollyPathCreateState::FREE_PATH_FINALISE;
  s.ddv_setup = DdvSetup::IGNORE;
  s.path_type = LibDollyStandardCircleType::CURVE;
  s.current_calibration_mode = LibDollyCalibrationMode::THIS_IS200CM;
  return s;
}

// One entry per write of the parser, in the order the writes happen, with the index noted beside
// the steps that can fail on a bad value. keypose_valid appears twice because slots 8 to 11 are
// written last, from cell 16. Reordering or inserting an entry shifts the done counts in the
// failure test below.
const std::vector<codec_test::Step<Status>> STATUS_STEPS = {
    CODEC_STEP(Status, battery_level),
    CODEC_STEP(Status, state),  // 1
    CODEC_STEP(Status, move_percentage),
    CODEC_STEP(Status, keypose_aim_index),
    CODEC_STEP(Status, keypose_start_index),
    CODEC_STEP(Status, slip_detected),
    CODEC_STEP(Status, path_disturbed),
    CODEC_STEP(Status, have_valid_path),
    CODEC_STEP(Status, path_creation_is_running),
    CODEC_STEP(Status, path_recovery_is_running),
    CODEC_STEP(Status, is_power_mode_enabled),
    CODEC_STEP(Status, is_timelapse_running),
    CODEC_STEP(Status, is_stopmotion_running),
    CODEC_STEP(Status, ddv_setup),          // 13
    CODEC_STEP(Status, path_create_state),  // 14
    CODEC_SLOTS(Status, keypose_valid, 0, 7),
    CODEC_STEP(Status, move_duration_sec),
    CODEC_STEP(Status, path_type),  // 17
    CODEC_STEP(Status, is_locating),
    CODEC_STEP(Status, stopmotion_busy),
    CODEC_STEP(Status, numeric_move_is_running),
    CODEC_STEP(Status, mode360_busy),
    CODEC_STEP(Status, mode360_running),
    CODEC_STEP(Status, current_calibration_mode),  // 23
    CODEC_STEP(Status, chain_motion_percentage_completed),
    CODEC_SLOTS(Status, keypose_valid, 8, 11),
};

TEST(DollyStatus, DecodesEveryFieldOfAComposedFrame) {
  const LibDolly codec;
  // Starting from the sentinel and not from a default record makes an unwritten flag visible,
  // since many expected values are 0.
  Status got = sentinel_status();
  EXPECT_EQ(codec.status_parse(STATUS, got), 0);
  EXPECT_EQ(got, decoded_status());
  // Checks the sentinel itself: were one of its fields equal to the decoded value, the comparison
  // above could not show that the field had been written.
  codec_test::expect_all_differ(STATUS_STEPS, sentinel_status(), got);
  // 17 cells suffice; the type byte and anything after index 16 are not read.
  Status other = sentinel_status();
  codec.status_parse(with(first(STATUS, 17), {{0, 0x44}}), other);
  EXPECT_EQ(other, got);
}

TEST(DollyStatus, ByPositionLayoutTable) {
  const LibDolly codec;
  // The layout cell is a position in the member list, not a member value. The two agree up to 21
  // and then part: position 22 selects value 28 and position 27 selects value 127. Sending goes
  // the other way, as configuration_set writes the value, so the slider layout leaves as 29 but
  // arrives as 23.
  const struct {
    std::int64_t byte;
    std::int64_t value;  // of the member selected
    const char* name;
  } cases[] = {
      {0, 0, "NONE"},
      {11, 11, "PAN_TILT_AND_DOLLY"},
      {21, 21, "FOLLOW_FOCUS_ONLY"},
      {22, 28, "PAN_TILT_DOLLY_AND_JIB_DARUVUZ"},
      {23, 29, "PAN_TILT_DOLLY_AND_SLIDER"},
      {24, 31, "POSSIBLE_CANBUS_MASTER"},
      {25, 96, "BOOTING_UP"},
      {26, 112, "FIRMWARE_ERROR"},
      {27, 127, "IGNORE"},
  };
  for (const auto& c : cases) {
    Status s;
    codec.status_parse(with(STATUS, {{7, c.byte}}), s);
    EXPECT_EQ(s.ddv_setup.value(), c.value) << c.byte;
    EXPECT_EQ(s.ddv_setup.name(), c.name) << c.byte;
  }
  // Every byte up to 21 selects the member of that value; from 28 on none.
  for (std::int64_t byte = 0; byte <= 21; ++byte) {
    Status s;
    codec.status_parse(with(STATUS, {{7, byte}}), s);
    EXPECT_EQ(s.ddv_setup.value(), byte);
  }
  // Apart from 255 these are values of existing members, which would decode if the parser looked
  // up by value. The list has 28 members, so 28 is the first position past its end.
  for (std::int64_t byte : {28, 29, 31, 96, 112, 127, 255}) {
    Status s;
    EXPECT_EQ(error_of<RangeError>([&] { codec.status_parse(with(STATUS, {{7, byte}}), s); }),
              fmt::format("index {} out of range for length 28", byte));
  }
}

TEST(DollyStatus, OtherEnumeratedFields) {
  const LibDolly codec;
  struct Case {
    const char* name;
    Cells frame;
    std::function<void(const Status&)> check;
  };
  // Each frame is STATUS with one or two cells replaced and the sum left as it was; status_parse
  // does not compare it. State and path type are looked up by position, the path creation state
  // and the calibration mode by value.
  const Case cases[] = {
      {"state 4 by position", with(STATUS, {{2, 4}}),
       [](const Status& s) { EXPECT_EQ(s.state, LibDollyDollyState::FREE_MOVING); }},
      {"path type 6 by position", with(STATUS, {{12, 6}}),
       [](const Status& s) { EXPECT_EQ(s.path_type, LibDollyStandardCircleType::NONE); }},
      {"path creation state 2 by value", with(STATUS, {{8, 2}}),
       [](const Status& s) { EXPECT_EQ(s.path_create_state, LibDollyPathCreateState::INITIAL_ROTATION_CONFIRMED); }},
      {"path creation state 9 by value", with(STATUS, {{8, 9}}),
       [](const Status& s) { EXPECT_EQ(s.path_create_state, LibDollyPathCreateState::FREE_PATH_FINALISE); }},
      {"calibration 0", with(STATUS, {{14, 0}}),
       [](const Status& s) { EXPECT_EQ(s.current_calibration_mode, LibDollyCalibrationMode::IDLE); }},
      {"byte 6 = 0x02", with(STATUS, {{6, 0x02}}),
       [](const Status& s) {
         EXPECT_EQ(s.path_disturbed, 1);
         // Adding the other seven flags and expecting 0 shows that bit 1 reaches no neighbour.
         EXPECT_EQ(s.slip_detected + s.have_valid_path + s.path_creation_is_running + s.path_recovery_is_running +
                       s.is_power_mode_enabled + s.is_timelapse_running + s.is_stopmotion_running,
                   0);
       }},
      {"byte 13 = 0xE0", with(STATUS, {{13, 0xE0}}),
       [](const Status& s) {
         // Bits 5 to 7 of this cell belong to no flag and are ignored.
         EXPECT_EQ(s.is_locating + s.stopmotion_busy + s.numeric_move_is_running + s.mode360_busy + s.mode360_running,
                   0);
       }},
      {"byte 16 = 0xF0", with(STATUS, {{16, 0xF0}}),
       [](const Status& s) {
         // Slots 8 to 11 come from the low four bits, so F0 must leave them at 0.
         for (std::size_t k = 8; k < 12; ++k) EXPECT_EQ(s.keypose_valid[k], 0) << k;
       }},
      {"duration 0x8000 is unsigned", with(STATUS, {{10, 0x80}, {11, 0x00}}),
       [](const Status& s) { EXPECT_EQ(s.move_duration_sec, 32768.0); }},
      {"duration 0xFFFF", with(STATUS, {{10, 0xFF}, {11, 0xFF}}),
       [](const Status& s) { EXPECT_EQ(s.move_duration_sec, 65535.0); }},
  };
  for (const Case& c : cases) {
    // The table shares one loop, so the trace is what names the failing case.
    SCOPED_TRACE(c.name);
    Status got;
    codec.status_parse(c.frame, got);
    c.check(got);
  }
}

TEST(DollyStatus, FailuresLeaveTheFieldsWrittenBeforeThem) {
  const LibDolly codec;
  // The two kinds follow from the lookup. A position past the end, or a missing cell, raises
  // RangeError; a value that no member has raises StateError.
  enum Kind { STATE, RANGE };
  struct Case {
    const char* name;
    Cells frame;
    std::size_t done;
    Kind kind;
  };
  // The number is how many entries of STATUS_STEPS are complete when the parse throws. With 11
  // cells the duration needs cells 10 and 11, so it fails after steps 0 to 15, which makes 16.
  // With 16 cells just the last step, slots 8 to 11 from cell 16, is missing, which makes 25.
  const Case cases[] = {
      {"state 5", with(STATUS, {{2, 5}}), 1, RANGE},
      {"layout 28", with(STATUS, {{7, 28}}), 13, RANGE},
      {"layout 127", with(STATUS, {{7, 127}}), 13, RANGE},
      {"path creation state 3", with(STATUS, {{8, 3}}), 14, STATE},
      {"path creation state 10", with(STATUS, {{8, 10}}), 14, STATE},
      {"path type 7", with(STATUS, {{12, 7}}), 17, RANGE},
      {"calibration 10", with(STATUS, {{14, 10}}), 23, STATE},
      {"1 cell", first(STATUS, 1), 0, RANGE},
      {"11 cells", first(STATUS, 11), 16, RANGE},
      {"16 cells", first(STATUS, 16), 25, RANGE},
  };
  // The changed frames match STATUS up to the point of failure, so one full decode serves as the
  // reference for the completed part in each case.
  Status decoded = sentinel_status();
  codec.status_parse(STATUS, decoded);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sentinel per case, because the previous parse has already overwritten part of the
    // record.
    Status got = sentinel_status();
    if (c.kind == STATE) {
      EXPECT_EQ(error_of<StateError>([&] { codec.status_parse(c.frame, got); }),
                "firstWhere: no matching element and no orElse given");
    } else {
      EXPECT_THROW(codec.status_parse(c.frame, got), RangeError);
    }
    codec_test::expect_steps(STATUS_STEPS, c.done, sentinel_status(), decoded, got);
  }
}

TEST(DollyStatus, UnknownValueIsLoggedOncePerInstance) {
  // The capture has to exist before the first parse, or that warning would be missed.
  const testing::LogCapture log;
  const LibDolly unit_a, unit_b;
  Status s;
  EXPECT_THROW(unit_a.status_parse(first(STATUS, 5), s), RangeError);  // short: not logged
  // This is the first warning of unit_a. The short frame before it neither logged nor used up the
  // one warning the instance has.
  EXPECT_THROW(unit_a.status_parse(with(STATUS, {{7, 29}}), s), RangeError);
  // Still throws, but silently: the limit is per codec object and not per field, so a bad
  // calibration mode after a bad layout is not reported.
  EXPECT_THROW(unit_a.status_parse(with(STATUS, {{14, 12}}), s), StateError);
  // A second codec keeps its own count and logs again, which gives two messages in total.
  EXPECT_THROW(unit_b.status_parse(with(STATUS, {{8, 3}}), s), StateError);
  EXPECT_EQ(codec_test::warnings(log), (std::vector<std::string>{
                       "Dolly GENERAL_STATUS reply discarded: rig layout 29 is not a known value (further ones from "
                       "this unit are not logged)",
                       "Dolly GENERAL_STATUS reply discarded: path creation state 3 is not a known value (further "
                       "ones from this unit are not logged)"}));
}

// ---------------------------------------------------------------------------
// Secondary replies

TEST(DollyReplies, VersionUniqueIdAndCounters) {
  const LibDolly codec;
  LibDollyDollyVersionData v;
  // The hardware version shares one cell, 21: the high half is major 2 and the low half minor 1.
  // Firmware takes a cell each, with 83 hex read as unsigned 131. The reply ends at cell 15 with
  // no sum cells, and parsing does not need them.
  codec.version_info_parse(hex_cells("01 21 83 07 FF FF FF FF 00 00 00 01 00 00 00 02"), v);
  EXPECT_EQ(v, (LibDollyDollyVersionData{.unique_id_low = 4294967295,
                                         .unique_id_mid = 1,
                                         .unique_id_high = 2,
                                         .hardware_version_minor = 1,
                                         .hardware_version_major = 2,
                                         .firmware_version_minor = 7,
                                         .firmware_version_major = 131}));
  // The holder has a fourth entry to show that exactly three ids are written and that 42 survives.
  std::vector<std::int64_t> id{0, 0, 0, 42};
  codec.keypose_unique_id_parse(hex_cells("03 00 00 00 01 00 00 01 00 80 00 00 00"), id);
  EXPECT_EQ(id, (std::vector<std::int64_t>{1, 256, 2147483648LL, 42}));

  // Field widths are mixed: the shot counters and the postpone time take three cells, the other
  // times four and the pause flag one. So 01 00 00 is 65536, and reading a counter with the wrong
  // width would shift everything after it.
  LibDollyTimelapseStatus t;
  codec.timelapse_status_parse(
      hex_cells("04 01 00 00 00 00 0E 10 00 00 64 5F 00 00 01 00 00 3C 02 00 00 00 05 FF FF FF FF"), t);
  EXPECT_EQ(t, (LibDollyTimelapseStatus{.pause_flag = 2,
                                        .total_pause_sec = 5,
                                        .shot_counter_until = 65536,
                                        .how_long_are_we_here_for_sec = 3600,
                                        .shot_counter_total_planned = 100,
                                        .start_time_epoch = 0x5F000001,
                                        .postpone_time_sec = 60,
                                        .remaining_time_sec = 4294967295}));
  // In the reply the current frame comes last, after the two limits, although the record lists it
  // first.
  LibDollyStopmotionStatus m;
  codec.stopmotion_status_parse(hex_cells("05 00 00 05 00 00 64 01 00 00"), m);
  EXPECT_EQ(m, (LibDollyStopmotionStatus{.current_frame = 65536, .shot_counter_until = 5,
                                         .shot_counter_total_planned = 100}));
  // The 360-mode counters are four bytes wide.
  LibDollyMode360Status r;
  codec.mode360_parse_status(hex_cells("07 00 01 00 00 00 00 00 64 01"), r);
  EXPECT_EQ(r, (LibDollyMode360Status{.is_automatic = 1, .shot_counter_until = 65536,
                                      .shot_counter_total_planned = 100}));
}

TEST(DollyReplies, SettingsAndNumericReadout) {
  const LibDolly codec;
  const Cells settings = hex_cells("09 01 00 00 00 64 00 00 00 64 01");
  LibDollySettings s;
  // The last argument says whether the reply carries the live-mode cell at index 10. With true
  // that cell is required.
  codec.settings_parse(settings, s, true);
  EXPECT_EQ(s, (LibDollySettings{.is_buzzer_muted = 1, .trigger_duration_ms = 100, .power_led_brightness = 100,
                                 .live_mode_enabled = 1}));
  // The same record is reused, so live_mode_enabled is 1 on entry. Passing false must reset it to
  // 0 and must not read past the tenth cell.
  codec.settings_parse(first(settings, 10), s, false);
  EXPECT_EQ(s.live_mode_enabled, 0);

  std::vector<std::int64_t> ind{0};
  std::vector<double> cm{0.0};
  codec.numeric_control_parse(hex_cells("06 03 00 00 13 88"), ind, cm);
  EXPECT_EQ(ind[0], 3);
  EXPECT_EQ(cm[0], 5.0);
  codec.numeric_control_parse(hex_cells("06 FF FF FF EC 78"), ind, cm);
  EXPECT_EQ(ind[0], 255);
  // The readout is unsigned: FF FF EC 78 is 4294962296, divided by 1000. Sent as a signed number,
  // the same cells would be -5000.
  EXPECT_EQ(cm[0], (4294967296.0 - 5000.0) / 1000.0);  // not folded back to -5.0
}

TEST(DollyReplies, ShotListCountIsUnsigned) {
  const LibDolly codec;
  // Builds a full-size reply: a type cell, a 16-bit count and 175 bitmap cells, enough for 1400
  // flags. Bitmap cells not given stay 0.
  auto frame = [](std::int64_t count, std::initializer_list<std::int64_t> bitmap) {
    Cells f(178, 0);
    f[0] = 8;
    f[1] = (count >> 8) & 0xFF;
    f[2] = count & 0xFF;
    std::size_t i = 3;
    for (std::int64_t b : bitmap) f[i++] = b;
    return f;
  };
  {
    std::vector<std::int64_t> list(3, -1);
    // The count works as the last index, inclusive: 0 still yields one flag, and a single bitmap
    // cell is enough for it. The -1 entries show where writing stopped.
    codec.stopmotion_shot_list_parse(first(frame(0, {0x01}), 4), list);
    EXPECT_EQ(list, (std::vector<std::int64_t>{1, -1, -1}));
  }
  {
    std::vector<std::int64_t> list(12, -1);
    codec.stopmotion_shot_list_parse(frame(9, {0x05, 0x02}), list);
    // Count 9 writes ten flags, lowest bit first. 05 sets flags 0 and 2, and 02 in the next cell
    // sets flag 8 + 1 = 9.
    EXPECT_EQ(list, (std::vector<std::int64_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1, -1, -1}));
  }
  {
    std::vector<std::int64_t> list(10, -1);
    // Count 10 means eleven flags, one more than the list holds. The ten that fit are stored
    // before the eleventh throws.
    EXPECT_THROW(codec.stopmotion_shot_list_parse(frame(10, {0xFF, 0xFF}), list), RangeError);
    EXPECT_EQ(list, std::vector<std::int64_t>(10, 1));
  }
  // 0x8000 is 32768 here (the slide module reads it as negative): every flag.
  Cells all = frame(0x8000, {});
  // AA has its odd bits set, so flag k must equal k % 2 throughout the bitmap.
  for (std::size_t i = 3; i < all.size(); ++i) all[i] = 0xAA;
  // Longer than the 1400 flags a reply can carry, so the untouched tail proves that the count
  // 32768 is capped by the bitmap size.
  std::vector<std::int64_t> list(1500, -1);
  codec.stopmotion_shot_list_parse(all, list);
  for (std::size_t k = 0; k < 1500; ++k) ASSERT_EQ(list[k], k < 1400 ? static_cast<std::int64_t>(k % 2) : -1) << k;
  // One cell less and the last eight flags have no source cell, so a large count needs the full
  // 178 cells.
  EXPECT_THROW(codec.stopmotion_shot_list_parse(first(all, 177), list), RangeError);
}

TEST(DollyReplies, FramesShorterThanTheirLayoutFail) {
  const LibDolly codec;
  LibDollyDollyVersionData v;
  LibDollyTimelapseStatus t;
  LibDollyStopmotionStatus m;
  LibDollyMode360Status r;
  LibDollySettings st;
  std::vector<double> real{0.0};
  std::vector<std::int64_t> one{0}, three{0, 0, 0};
  // The number is the shortest length that parses: the type cell plus the fields, without the two
  // sum cells. Settings appear twice since the live-mode flag adds one cell.
  const LengthCase cases[] = {
      {"version", 16, [&](const Cells& f) { codec.version_info_parse(f, v); }},
      {"stored-pose unique id", 13, [&](const Cells& f) { codec.keypose_unique_id_parse(f, three); }},
      {"timelapse", 27, [&](const Cells& f) { codec.timelapse_status_parse(f, t); }},
      {"stop-motion", 10, [&](const Cells& f) { codec.stopmotion_status_parse(f, m); }},
      {"numeric readout", 6, [&](const Cells& f) { codec.numeric_control_parse(f, one, real); }},
      {"360 mode", 10, [&](const Cells& f) { codec.mode360_parse_status(f, r); }},
      {"settings", 10, [&](const Cells& f) { codec.settings_parse(f, st, false); }},
      {"settings with live mode", 11, [&](const Cells& f) { codec.settings_parse(f, st, true); }},
  };
  expect_shorter_frames_fail(cases);
}

}  // namespace
}  // namespace daderuvid
