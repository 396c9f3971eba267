/*
 * Pins the slide module codec in both directions: commands to the exact cells they build, and
 * replies to the records they parse into. Builder cases are lambdas in a table, each filling a
 * buffer and a length cell that are compared with hex text. The general status tests share one
 * composed frame, STATUS, and two records: the one it decodes to, and a sentinel that tells
 * written fields from untouched ones. STATUS_STEPS lists the fields in the order the parser writes
 * them, so a failure partway through can be checked field by field. Smaller replies are checked
 * the same way in miniature, with lists or records preset to recognisable values.
 */
#include "daderuvid/protocol/generated/slide_module.h"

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

using Status = LibSlideModuleStatus;
using State = LibSlideModuleSliderState;
// Used purely as an input to conversions; NaN is unequal to itself, so an equality check against
// it could not succeed.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A capture that passes what the log passes by default: INFO and above.
class InfoLogCapture : public testing::LogCapture {
 public:
  // The base constructor has already run when this body executes, so the level set here is the one
  // that holds for the capture.
  InfoLogCapture() { DaderuvidLog::set_minimum_level(DaderuvidLogLevel::INFO); }
};

// ---------------------------------------------------------------------------
// Builders

TEST(SlideModuleBuilders, FrameTable) {
  // In the expected frames the first byte counts the cells before the checksum, itself included.
  // Then come the command, its arguments and the 16-bit sum, high byte first. For status_get that
  // is 02 0F, and 2 + 15 = 17 gives 00 11.
  const LibSlideModule codec;
    // Speed 0.5 is sent as the raw value 545, or 00 00 02 21, and a ratio of 0.25 as 8000, or 1F
    // 40, which makes 32000 the full scale. The start index -1 becomes FF.
    LibSlideModuleSlide example;
  example.end_index = 3;
  example.start_index = -1;
  example.top_speed_relative = 0.5;
  example.accel_ratio_at_start = 0.25;
  example.accel_ratio_at_end = 0.25;
  LibSlideModuleSlide wrapped;  // initial start index (-1), end 256, full speed, loop
  // 256 does not fit in the end index's byte and leaves 00 there. The checksum 01 90 is 400, the
  // sum without those 256, so the index is cut before it is added up.
  wrapped.end_index = 256;
  wrapped.start_index = 0;
  wrapped.is_loop_enabled = 1;
  wrapped.top_speed_relative = 1.0;
  wrapped.accel_ratio_at_start = 1.0;
  wrapped.accel_ratio_at_end = 0.5;
  wrapped.slide_duration_sec = 12.0;  // never sent
  // Manual speeds use the 32000 scale in a signed 16-bit field: -0.5 is -16000, or C1 80, and 0.9
  // is 28800, or 70 80. 1.1 gives 35200, or 89 80, which reads back as negative because nothing
  // clamps it. The fixed-reflex variant sends the same bytes as an explicit 0.9. Slider moves are
  // in thousandths with the fraction dropped, so 12.3456 becomes 12345 and 0.0015 becomes 1.
  const FrameCase cases[] = {
      {"status_get", [&](Cells& p, Cells& l) { return codec.status_get(p, l); }, "02 0F 00 11"},
      {"abort_motion", [&](Cells& p, Cells& l) { return codec.abort_motion(p, l); }, "02 0C 00 0E"},
      {"version_info_get", [&](Cells& p, Cells& l) { return codec.version_info_get(p, l); }, "02 0E 00 10"},
      {"settings_read", [&](Cells& p, Cells& l) { return codec.settings_read(p, l); }, "02 19 00 1B"},
      {"trigger_test", [&](Cells& p, Cells& l) { return codec.trigger_test(p, l); }, "02 1F 00 21"},
      {"configuration_set SLIDE_ONLY",
       [&](Cells& p, Cells& l) { return codec.configuration_set(p, l, LibSlideModuleDdvSetup::SLIDE_ONLY); },
       "03 C9 04 00 D0"},
      {"configuration_set GROUP_MEMBER",
       [&](Cells& p, Cells& l) { return codec.configuration_set(p, l, LibSlideModuleDdvSetup::GROUP_MEMBER); },
       "03 C9 0C 00 D8"},
      {"store_location 2 12345", [&](Cells& p, Cells& l) { return codec.store_location(p, l, 2, 12345); },
       "07 07 02 00 00 30 39 00 79"},
      {"delete_location 2", [&](Cells& p, Cells& l) { return codec.delete_location(p, l, 2); }, "03 1D 02 00 22"},
      {"slide example", [&](Cells& p, Cells& l) { return codec.slide(p, l, example); },
       "0D 0B 00 00 00 02 21 1F 40 1F 40 FF 03 01 FB"},
      {"slide fresh record", [&](Cells& p, Cells& l) { return codec.slide(p, l, LibSlideModuleSlide{}); },
       "0D 0B 00 00 00 00 0A 00 00 00 00 FF 00 01 21"},
      {"slide end 256, full speed", [&](Cells& p, Cells& l) { return codec.slide(p, l, wrapped); },
       "0D 0B 01 00 00 04 38 7D 00 3E 80 00 00 01 90"},
      {"manual_slide -0.5 0.9", [&](Cells& p, Cells& l) { return codec.manual_slide(p, l, -0.5, 0.9); },
       "06 0D C1 80 70 80 02 44"},
      {"manual_slide_fixed_reflex -0.5",
       [&](Cells& p, Cells& l) { return codec.manual_slide_fixed_reflex(p, l, -0.5); }, "06 0D C1 80 70 80 02 44"},
      {"manual_slide 1.1 wraps", [&](Cells& p, Cells& l) { return codec.manual_slide(p, l, 1.1, 0.9); },
       "06 0D 89 80 70 80 02 0C"},
      {"settings_buzzer_muted_set 1", [&](Cells& p, Cells& l) { return codec.settings_buzzer_muted_set(p, l, 1); },
       "03 18 01 00 1C"},
      {"settings_trigger_duration_set 100",
       [&](Cells& p, Cells& l) { return codec.settings_trigger_duration_set(p, l, 100); },
       "06 20 00 00 00 64 00 8A"},
      {"settings_auto_power_off_set 600",
       [&](Cells& p, Cells& l) { return codec.settings_auto_power_off_set(p, l, 600); }, "06 33 00 00 02 58 00 93"},
      {"high_power_slide_enable 1", [&](Cells& p, Cells& l) { return codec.high_power_slide_enable(p, l, 1); },
       "03 21 01 00 25"},
      {"numeric_control_read 255", [&](Cells& p, Cells& l) { return codec.numeric_control_read(p, l, 255); },
       "03 2D FF 01 2F"},
      {"numeric_control_slider_move -5.0",
       [&](Cells& p, Cells& l) { return codec.numeric_control_slider_move(p, l, -5.0); }, "06 2A FF FF EC 78 03 92"},
      {"numeric_control_slider_move 12.3456 truncates",
       [&](Cells& p, Cells& l) { return codec.numeric_control_slider_move(p, l, 12.3456); },
       "06 2A 00 00 30 39 00 99"},
      {"numeric_control_slider_move 0.0015",
       [&](Cells& p, Cells& l) { return codec.numeric_control_slider_move(p, l, 0.0015); },
       "06 2A 00 00 00 01 00 31"},
      {"chain_mode_go_location 3", [&](Cells& p, Cells& l) { return codec.chain_mode_go_location(p, l, 3); },
       "03 39 03 00 3F"},
      {"settings_live_mode_set 1", [&](Cells& p, Cells& l) { return codec.settings_live_mode_set(p, l, 1); },
       "04 8C 00 01 00 91"},
      {"settings_live_mode_set 0", [&](Cells& p, Cells& l) { return codec.settings_live_mode_set(p, l, 0); },
       "04 8C 00 00 00 90"},
  };
  expect_frames(cases);
}

TEST(SlideModuleBuilders, SingleByteArgumentsAreStoredUnreduced) {
  const LibSlideModule codec;
  Cells ptr(8, 0), len{0};
  codec.delete_location(ptr, len, 300);
  // The cell keeps the full 300, while the hex text shows its low byte, 2C. The checksum is taken
  // over the cells as they stand and so includes all 300, unlike the end index of a slide, which
  // is cut first.
  EXPECT_EQ(ptr[2], 300);
  EXPECT_EQ(to_hex(first(ptr, 5)), "03 1D 2C 01 4C");  // 3 + 29 + 300 = 332
}

TEST(SlideModuleBuilders, NonFiniteValuesStopTheFrameWhereTheyAreConverted) {
  const LibSlideModule codec;
  {
    // The length cell starts at 7, a value none of these frames would set, so finding 7 afterwards
    // shows that the builder never reached the point where it stores the length.
    Cells ptr(16, 0), len{7};
    EXPECT_EQ(error_of<ArgumentError>([&] { codec.manual_slide(ptr, len, NaN, 0.9); }),
              "toInt() called on a non-finite number: nan");
    // The length and command bytes are already in place when the first speed is converted, so they
    // remain although the call failed.
    EXPECT_EQ(to_hex(first(ptr, 4)), "06 0D 00 00");
    EXPECT_EQ(len[0], 7);
  }
  {
    Cells ptr(16, 0), len{7};
    EXPECT_THROW(codec.manual_slide(ptr, len, 0.5, INFINITY), ArgumentError);
    // Here the first argument is valid: 0.5 becomes 16000 and is stored as 3E 80 before the
    // infinite second one stops the call.
    EXPECT_EQ(to_hex(first(ptr, 6)), "06 0D 3E 80 00 00");
    EXPECT_EQ(len[0], 7);
  }
  {
    // The raw speed is computed before anything is written.
    LibSlideModuleSlide arg;
    arg.top_speed_relative = NaN;
    Cells ptr(16, 0), len{7};
    EXPECT_THROW(codec.slide(ptr, len, arg), ArgumentError);
    // Unlike in the other blocks, not even the length and command bytes are present, so a caller's
    // buffer is unchanged by this failure.
    EXPECT_EQ(ptr, Cells(16, 0));
    EXPECT_EQ(len[0], 7);
  }
  {
    Cells ptr(8, 0), len{7};
    EXPECT_THROW(codec.numeric_control_slider_move(ptr, len, -INFINITY), ArgumentError);
    // Minus infinity is refused just like NaN, again after the two leading bytes have been
    // written.
    EXPECT_EQ(to_hex(first(ptr, 2)), "06 2A");
  }
}

TEST(SlideModuleBuilders, ShortBufferOrLengthCellIsARangeError) {
  const LibSlideModule codec;
  // A slide frame takes 15 cells, 13 plus the two checksum bytes. With 14 cells everything fits
  // except the last checksum byte, at index 14, and the length cell is still 0 because it is set
  // after that.
  Cells ptr(14, 0), len{0};
  EXPECT_EQ(error_of<RangeError>([&] { codec.slide(ptr, len, LibSlideModuleSlide{}); }),
            "index 14 out of range for length 14");
  EXPECT_EQ(len[0], 0);
  // The buffer is large enough here, so the error can only come from the empty length vector.
  Cells full(8, 0), no_len;
  EXPECT_THROW(codec.status_get(full, no_len), RangeError);
}

TEST(SlideModuleConversions, RelativeSpeedTruncatesAndIsNotClamped) {
  const struct {
    double relative;
    std::int64_t raw;
  } cases[] = {{0.0, 10}, {1.0, 1080}, {0.5, 545}, {0.07, 84}, {-0.5, -525}, {2.0, 2150}, {48.0 / 1070.0, 57}};
  for (const auto& c : cases) EXPECT_EQ(LibSlideModule::relative_to_raw_speed(c.relative), c.raw) << c.relative;
  EXPECT_THROW(LibSlideModule::relative_to_raw_speed(NaN), ArgumentError);
}

TEST(SlideModuleConversions, RawPositionIsDividedBy8000) {
  const struct {
    std::int64_t raw;
    double relative;
  } cases[] = {{0, 0.0}, {4000, 0.5}, {8000, 1.0}, {9000, 1.125}, {-800, -0.1}};
  // EXPECT_EQ compares doubles exactly, so the result has to equal a single division by 8000;
  // multiplying by a rounded reciprocal could differ in the last bit. 9000 gives 1.125, which
  // shows there is no upper limit.
  for (const auto& c : cases) EXPECT_EQ(LibSlideModule::raw_to_relative_position(c.raw), c.relative) << c.raw;
}

// ---------------------------------------------------------------------------
// General status

// A complete general status frame in which every field decodes to a value other
// than the sentinel's.
const Cells STATUS =
    hex_cells("02 02 55 02 03 19 FF 09 1F 40 03 07 01 2C 1D 45 02 23 FF FF FC 18 81 FF FE 08 2C");

// The record STATUS must decode to. Flags that are not assigned here, such as is_loop_enabled,
// keep their initial value, which has to match the zero bits in the frame.
Status decoded_status() {
  Status s;
  s.state = State::SLIDING;
  s.battery_level = 0x55;
  s.remote_module_connected = 2;
  s.placement_type = LibSlideModulePlacementType::ON_GROUND_MODULE_RIGHT_SIDE;
  s.temp_sense_value = 25.0;
  // Byte 6 is FF, read as signed: -1 hundredth. Byte 23 is also FF but is read as unsigned, giving
  // the 2.55 further down.
  s.move_percentage = -0.01;
  // The twelve flags come from three bytes: bits 0 to 2 of byte 7 are slots 0 to 2, byte 22 holds
  // slots 3 to 10, and bit 0 of byte 24 is slot 11. Byte 22 is 81, so slots 3 and 10 are set.
  s.locations_valid = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0};
  s.is_calibrated = 1;
  s.position_relative = 1.0;
  s.slide_start_index = 3;
  s.slider_end_index = 7;
  // Bytes 12 and 13 are 01 2C, or 300 tenths of a second.
  s.move_duration_sec = 30.0;
  s.configuration = DdvSetup::PAN_TILT_DOLLY_AND_SLIDER;
  s.stopmotion_busy = 1;
  s.incline_warning = 1;
  // The mode is the top two bits of byte 15: 0x45 shifted right by 6 is 1. The low bits of the
  // same byte carry the four busy and warning flags.
  s.vertical_module_mode = LibSlideModuleVerticalModuleMode::ACTIVE;
  s.motor_slip_detected = 2;
  // Byte 17 is 0x23, with the park mode in its high half (2) and the incline mode in its low half
  // (3).
  s.park_mode = LibSlideModuleParkMode::PARKED;
  s.incline_mode = LibSlideModuleInclineMode::DANGER;
  // Bytes 18 to 21 are FF FF FC 18, a signed 32-bit -1000 in thousandths of a degree.
  s.incline_tilt_deg = -1.0;
  s.chain_motion_percentage_completed = 2.55;
  return s;
}

// A record no frame decodes to, to tell written fields from untouched ones.
Status sentinel_status() {
  Status s;
  s.battery_level = -7;
  s.temp_sense_value = -7.5;
  s.position_relative = -7.5;
  // Decoded flags are 0 or 1, so a 7 that survives shows that the flag was not written.
  s.locations_valid.fill(7);
  s.is_calibrated = s.is_loop_enabled = s.is_locating = s.is_timelapse_running = s.high_power_slide_enabled = 7;
  // The lowest value a signed byte in hundredths can give is -1.28, so -7.5 cannot come from a
  // frame.
  s.move_percentage = -7.5;
  // Enumeration fields have no impossible value to use, so each gets a real member other than the
  // one STATUS decodes to.
  s.state = State::POSITIONING;
  s.placement_type = LibSlideModulePlacementType::ON_GROUND_MODULE_LEFT_SIDE;
  s.remote_module_connected = s.slide_start_index = s.slider_end_index = s.motor_slip_detected = -7;
  s.move_duration_sec = -7.5;
  s.stopmotion_busy = s.is_stopmotion_running = s.incline_warning = s.vertical_module_warning = 7;
  s.configuration = DdvSetup::IGNORE;
  s.incline_tilt_deg = -7.5;
  s.park_mode = LibSlideModuleParkMode::POSITIONING;
  s.incline_mode = LibSlideModuleInclineMode::SAFE;
  s.vertical_module_mode = LibSlideModuleVerticalModuleMode::ACTIVE_WARNING;
  s.chain_motion_percentage_completed = -7.5;
  return s;
}

// The fields in the order status_parse writes them.
const std::vector<codec_test::Step<Status>> STATUS_STEPS = {
    CODEC_STEP(Status, state),
    CODEC_STEP(Status, battery_level),
    CODEC_STEP(Status, remote_module_connected),
    CODEC_STEP(Status, placement_type),
    CODEC_STEP(Status, temp_sense_value),
    CODEC_STEP(Status, move_percentage),
    CODEC_SLOTS(Status, locations_valid, 0, 2),
    CODEC_STEP(Status, is_calibrated),
    CODEC_STEP(Status, is_loop_enabled),
    CODEC_STEP(Status, is_locating),
    CODEC_STEP(Status, is_timelapse_running),
    CODEC_STEP(Status, high_power_slide_enabled),
    CODEC_STEP(Status, position_relative),
    CODEC_STEP(Status, slide_start_index),
    CODEC_STEP(Status, slider_end_index),
    CODEC_STEP(Status, move_duration_sec),
    CODEC_STEP(Status, configuration),
    CODEC_STEP(Status, stopmotion_busy),
    CODEC_STEP(Status, is_stopmotion_running),
    CODEC_STEP(Status, incline_warning),
    CODEC_STEP(Status, vertical_module_warning),
    CODEC_STEP(Status, vertical_module_mode),  // 21
    CODEC_STEP(Status, motor_slip_detected),
    CODEC_STEP(Status, park_mode),     // 23
    CODEC_STEP(Status, incline_mode),  // 24
    CODEC_STEP(Status, incline_tilt_deg),
    CODEC_SLOTS(Status, locations_valid, 3, 10),
    CODEC_STEP(Status, chain_motion_percentage_completed),
    CODEC_SLOTS(Status, locations_valid, 11, 11),
};

TEST(SlideModuleStatus, DecodesEveryFieldOfAComposedFrame) {
  const LibSlideModule codec;
  Status got = sentinel_status();
  EXPECT_EQ(codec.status_parse(STATUS, got), 0);
  EXPECT_EQ(got, decoded_status());
  // Guards the sentinel itself: if a field had the same value in both records, the failure tests
  // could not tell whether it had been written. Whoever changes STATUS or the sentinel has to keep
  // them different in every step.
  codec_test::expect_all_differ(STATUS_STEPS, sentinel_status(), got);

  // Neither the type byte nor anything after index 24 is read; 25 cells suffice.
  Status other = sentinel_status();
  // Cuts off the two checksum bytes and replaces the type byte with 0x77. The result must be
  // unchanged, so the parser leaves checking both to its caller.
  codec.status_parse(with(first(STATUS, 25), {{0, 0x77}}), other);
  EXPECT_EQ(other, got);
  Cells longer = STATUS;
  longer.insert(longer.end(), {1, 2, 3, 4, 5, 6});
  other = sentinel_status();
  codec.status_parse(longer, other);
  EXPECT_EQ(other, got);
}

TEST(SlideModuleStatus, FieldConversions) {
  const LibSlideModule codec;
  struct Case {
    const char* name;
    Cells frame;
    std::function<void(const Status&)> check;
  };
  // Each row changes just the bytes it names in STATUS, so the rest of the frame stays valid and
  // the parser reaches the field under test.
  const Case cases[] = {
      {"state 14", with(STATUS, {{1, 14}}), [](const Status& s) { EXPECT_EQ(s.state, State::MANUAL_SLIDE); }},
      {"state 15", with(STATUS, {{1, 15}}),
       [](const Status& s) { EXPECT_EQ(s.state, State::NUMERIC_MOVE_RUNNING); }},
      {"move percentage 0x64", with(STATUS, {{6, 0x64}}),
       [](const Status& s) { EXPECT_EQ(s.move_percentage, 1.0); }},
      {"move percentage 0x80 is signed", with(STATUS, {{6, 0x80}}),
       [](const Status& s) { EXPECT_EQ(s.move_percentage, -1.28); }},
      {"byte 7 = 0xF6", with(STATUS, {{7, 0xF6}}),
       [](const Status& s) {
         // 0xF6 is 1111 0110: bits 0 to 2 give slots 0, 1, 1, bit 3 (calibrated) is clear, and
         // bits 4 to 7 are the four flags summed below, which reach 4 when all of them are set.
         EXPECT_EQ((std::vector<std::int64_t>{s.locations_valid[0], s.locations_valid[1], s.locations_valid[2]}),
                   (std::vector<std::int64_t>{0, 1, 1}));
         EXPECT_EQ(s.is_calibrated, 0);
         EXPECT_EQ(s.is_loop_enabled + s.is_locating + s.is_timelapse_running + s.high_power_slide_enabled, 4);
       }},
      {"position 0xFF38", with(STATUS, {{8, 0xFF}, {9, 0x38}}),
       [](const Status& s) { EXPECT_EQ(s.position_relative, -200 / 8000.0); }},
      {"position 0x7FFF is not clamped", with(STATUS, {{8, 0x7F}, {9, 0xFF}}),
       [](const Status& s) { EXPECT_EQ(s.position_relative, 32767 / 8000.0); }},
      {"configuration 200 has no member", with(STATUS, {{14, 200}}),
       [](const Status& s) { EXPECT_EQ(s.configuration, DdvSetup::NONE); }},
      {"byte 15 = 0x8A", with(STATUS, {{15, 0x8A}}),
       [](const Status& s) {
         // 0x8A is 1000 1010. Its top two bits are 2, the mode, while bits 1 and 3 are the two
         // flags expected to be set and bits 0 and 2 the two expected to be clear.
         EXPECT_EQ(s.vertical_module_mode, LibSlideModuleVerticalModuleMode::ACTIVE_WARNING);
         EXPECT_EQ(s.is_stopmotion_running + s.vertical_module_warning, 2);
         EXPECT_EQ(s.stopmotion_busy + s.incline_warning, 0);
       }},
      {"bits 4 and 5 of byte 15 are not read", with(STATUS, {{15, 0x30}}),
       [](const Status& s) {
         // 0x30 sets bits 4 and 5 alone, so the mode from bits 6 and 7 is 0 and all four flags are
         // clear.
         EXPECT_EQ(s.vertical_module_mode, LibSlideModuleVerticalModuleMode::IDLE);
         EXPECT_EQ(s.stopmotion_busy + s.is_stopmotion_running + s.incline_warning + s.vertical_module_warning, 0);
       }},
      {"tilt 30 degrees", with(STATUS, {{18, 0}, {19, 0}, {20, 0x75}, {21, 0x30}}),
       [](const Status& s) { EXPECT_EQ(s.incline_tilt_deg, 30.0); }},
      {"slot 11", with(STATUS, {{24, 0x01}}), [](const Status& s) { EXPECT_EQ(s.locations_valid[11], 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each row, so a value from an earlier row cannot satisfy a check.
    Status got;
    codec.status_parse(c.frame, got);
    c.check(got);
  }
}

TEST(SlideModuleStatus, FailuresLeaveTheFieldsWrittenBeforeThem) {
  const LibSlideModule codec;
  enum Kind { STATE, RANGE };
  struct Case {
    const char* name;
    Cells frame;      // fails
    Cells reference;  // decodes the fields before the failure the same way
    // How many entries of STATUS_STEPS are complete when the parser fails, which is also the index
    // of the first one left untouched.
    std::size_t done;
    Kind kind;
  };
  // A frame of 9 cells lacks byte 9, the second half of the position, and position_relative is
  // entry 12, so entries 0 to 11 are done. Two rows need their own reference because a bad byte
  // also carries good fields: in 0x04 the incline mode 4 is unknown, but the park mode 0 from the
  // same byte is stored first, so the reference 0x01 supplies that 0.
  const Case cases[] = {
      {"state 1", with(STATUS, {{1, 1}}), STATUS, 0, STATE},
      {"state 6", with(STATUS, {{1, 6}}), STATUS, 0, STATE},
      {"state 16", with(STATUS, {{1, 16}}), STATUS, 0, STATE},
      {"placement 4", with(STATUS, {{4, 4}}), STATUS, 3, STATE},
      {"vertical module mode 3", with(STATUS, {{15, 0xC5}}), with(STATUS, {{15, 0x85}}), 21, STATE},
      {"park mode 3", with(STATUS, {{17, 0x33}}), STATUS, 23, STATE},
      {"incline mode 4", with(STATUS, {{17, 0x04}}), with(STATUS, {{17, 0x01}}), 24, STATE},
      {"no cells", Cells{}, STATUS, 0, RANGE},
      {"1 cell", first(STATUS, 1), STATUS, 0, RANGE},
      {"9 cells (position)", first(STATUS, 9), STATUS, 12, RANGE},
      {"20 cells (tilt)", first(STATUS, 20), STATUS, 25, RANGE},
      {"22 cells", first(STATUS, 22), STATUS, 26, RANGE},
      {"24 cells", first(STATUS, 24), STATUS, 28, RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The valid reference frame gives the values expected for the completed steps. Both records
    // start from the sentinel, which in turn is what the remaining steps must still show.
    Status decoded = sentinel_status();
    codec.status_parse(c.reference, decoded);
    Status got = sentinel_status();
    // A value missing from an enumeration is a StateError and a missing cell a RangeError, so
    // callers can tell an unknown reply from a short one.
    if (c.kind == STATE) {
      EXPECT_EQ(error_of<StateError>([&] { codec.status_parse(c.frame, got); }),
                "firstWhere: no matching element and no orElse given");
    } else {
      EXPECT_THROW(codec.status_parse(c.frame, got), RangeError);
    }
    codec_test::expect_steps(STATUS_STEPS, c.done, sentinel_status(), decoded, got);
  }
}

TEST(SlideModuleStatus, UnknownValueIsLoggedOncePerInstance) {
  const InfoLogCapture log;
  const LibSlideModule unit_a;
  const LibSlideModule unit_b;
  Status s;
  // A short frame must not use up the instance's single warning either: the entry expected below
  // comes from the later state error.
  EXPECT_THROW(unit_a.status_parse(first(STATUS, 10), s), RangeError);  // short: not logged
  EXPECT_TRUE(log.entries().empty());
  EXPECT_THROW(unit_a.status_parse(with(STATUS, {{1, 1}}), s), StateError);
  // This call fails on a different field from the one before, yet adds no entry: the limit is per
  // codec object, not per field or value.
  EXPECT_THROW(unit_a.status_parse(with(STATUS, {{4, 9}}), s), StateError);
  EXPECT_THROW(unit_a.status_parse(with(STATUS, {{1, 1}}), s), StateError);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].first, DaderuvidLogLevel::WARNING);
  EXPECT_EQ(log.entries()[0].second,
            "Slide module GENERAL_STATUS reply discarded: state 1 is not a known value (further ones from this unit "
            "are not logged)");
  // Another unit's codec logs its own first one.
  EXPECT_THROW(unit_b.status_parse(with(STATUS, {{17, 0x04}}), s), StateError);
  ASSERT_EQ(log.entries().size(), 2u);
  // unit_a has already logged by now, so this entry shows that the limit is not shared between
  // objects. The 4 is the low half of 0x04.
  EXPECT_NE(log.entries()[1].second.find("incline mode 4"), std::string::npos) << log.entries()[1].second;
}

TEST(SlideModuleStatus, TraceLineShowsTheLocationFlags) {
  const LibSlideModule codec;
  Status s;
  {
    // The inner scope ends this capture before the TRACE capture below begins, so the two do not
    // overlap.
    const InfoLogCapture log;  // the trace line is not even built
    codec.status_parse(STATUS, s);
    EXPECT_TRUE(log.entries().empty());
  }
  const testing::LogCapture log;  // TRACE and above
  codec.status_parse(STATUS, s);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].first, DaderuvidLogLevel::TRACE);
  // Slot n counts as bit n of the number: 1 + 8 + 1024 = 1033.
  EXPECT_EQ(log.entries()[0].second, "Locations valid: 1033");  // slots 0, 3 and 10
}

// ---------------------------------------------------------------------------
// Secondary replies

TEST(SlideModuleReplies, Version) {
  const LibSlideModule codec;
  LibSlideModuleSliderVersionData v;
  // Byte 1 packs the hardware version, 0x23 being major 2 and minor 3. The ids are three signed
  // 32-bit fields from byte 4 on, so the last one, all FF, is -1.
  codec.version_info_parse(hex_cells("01 23 01 0A 00 00 00 01 00 00 00 02 FF FF FF FF 04 8B"), v);
  EXPECT_EQ(v, (LibSlideModuleSliderVersionData{.unique_id_low = 1,
                                                 .unique_id_mid = 2,
                                                 .unique_id_high = -1,
                                                 .hardware_version_minor = 3,
                                                 .hardware_version_major = 2,
                                                 .firmware_version_minor = 10,
                                                 .firmware_version_major = 1}));
  // These 16 cells carry no checksum, and the parser does not need one. FF 07 would be negative as
  // a signed 16-bit number, yet the major version must be 255.
  codec.version_info_parse(hex_cells("01 00 FF 07 00 00 00 00 00 00 00 00 00 00 00 00"), v);
  EXPECT_EQ(v.firmware_version_major, 255);
  EXPECT_EQ(v.firmware_version_minor, 7);
}

TEST(SlideModuleReplies, SettingsWithAndWithoutLiveMode) {
  const LibSlideModule codec;
  // After the type byte come the mute flag, two 32-bit fields (100 and 300) and the live mode flag
  // at byte 10.
  const Cells frame = hex_cells("06 01 00 00 00 64 00 00 01 2C 01");
  LibSlideModuleSettings s;
  codec.settings_parse(frame, s, true);
  EXPECT_EQ(s, (LibSlideModuleSettings{.is_buzzer_muted = 1, .trigger_duration_ms = 100,
                                       .auto_power_off_sec = 300, .live_mode_enabled = 1}));
  // The record still holds 1 from the call above, so 0 here shows that passing false resets the
  // field instead of leaving the old value.
  codec.settings_parse(frame, s, false);
  EXPECT_EQ(s.live_mode_enabled, 0);
  codec.settings_parse(first(frame, 10), s, false);  // byte 10 not needed
  // Signed 32-bit fields.
  codec.settings_parse(hex_cells("06 00 FF FF FF FF 00 00 00 00"), s, false);
  EXPECT_EQ(s.trigger_duration_ms, -1);
  // With live mode a 10-byte frame fails after the other three fields.
  LibSlideModuleSettings partial{.is_buzzer_muted = 9, .trigger_duration_ms = 9, .auto_power_off_sec = 9,
                                 .live_mode_enabled = 9};
  EXPECT_THROW(codec.settings_parse(first(frame, 10), partial, true), RangeError);
  EXPECT_EQ(partial, (LibSlideModuleSettings{.is_buzzer_muted = 1, .trigger_duration_ms = 100,
                                             .auto_power_off_sec = 300, .live_mode_enabled = 9}));
}

TEST(SlideModuleReplies, TimelapseStopmotionAndFrameRate) {
  const LibSlideModule codec;
  // The frame mixes 3-byte and 4-byte fields: 01 00 00 is the 24-bit shot counter 65536, and 00 00
  // 0E 10 is 3600 seconds. The final FF FF FF FF is read as unsigned, 4294967295, where the
  // settings parser reads the same bytes as -1.
  LibSlideModuleTimelapseStatus t;
  codec.timelapse_status_parse(
      hex_cells("04 01 00 00 00 00 0E 10 00 00 64 5F 00 00 01 00 00 3C 02 00 00 00 05 FF FF FF FF"), t);
  EXPECT_EQ(t, (LibSlideModuleTimelapseStatus{.pause_flag = 2,
                                               .total_pause_sec = 5,
                                               .start_time_epoch = 0x5F000001,
                                               .postpone_time_sec = 60,
                                               .shot_counter_until = 65536,
                                               .shot_counter_total_planned = 100,
                                               .how_long_are_we_here_for_sec = 3600,
                                               .remaining_time_sec = 4294967295}));
  LibSlideModuleStopmotionStatus m;
  // Three 24-bit fields follow the type byte, and the current frame comes last: 01 00 00 is 65536.
  codec.stopmotion_status_parse(hex_cells("08 00 00 05 00 00 64 01 00 00"), m);
  EXPECT_EQ(m, (LibSlideModuleStopmotionStatus{.current_frame = 65536, .shot_counter_until = 5,
                                                .shot_counter_total_planned = 100}));
  // The caller supplies the element that the parser fills. The rate is sent in thousandths: 00 00
  // 5D C0 is 24000, giving 24.0, and 5D A8 is 23976.
  std::vector<double> fps{0.0};
  codec.timelapse_fps_parse(hex_cells("05 00 00 5D C0"), fps);
  EXPECT_EQ(fps[0], 24.0);
  codec.timelapse_fps_parse(hex_cells("05 00 00 5D A8"), fps);
  EXPECT_EQ(fps[0], 23.976);
}

TEST(SlideModuleReplies, NumericReadoutAndUniqueIdAreSigned) {
  const LibSlideModule codec;
  std::vector<std::int64_t> ind{0};
  std::vector<double> cm{0.0};
  codec.numeric_control_parse(hex_cells("09 FF FF FF EC 78"), ind, cm);
  // The index byte FF is read as unsigned, while the four bytes after it are signed: FF FF EC 78
  // is -5000 thousandths, or -5.0.
  EXPECT_EQ(ind[0], 255);
  EXPECT_EQ(cm[0], -5.0);
  codec.numeric_control_parse(hex_cells("09 01 00 00 30 39"), ind, cm);
  EXPECT_EQ(ind[0], 1);
  EXPECT_EQ(cm[0], 12.345);
  // The fourth element keeps its 42, so the parser writes three ids and leaves a longer list's
  // tail alone.
  std::vector<std::int64_t> id{0, 0, 0, 42};
  codec.unique_id_parse(hex_cells("07 00 00 00 01 00 00 01 00 80 00 00 00"), id);
  EXPECT_EQ(id, (std::vector<std::int64_t>{1, 256, -2147483648LL, 42}));
  std::vector<std::int64_t> two{0, 0};
  // The third id has no element to go into. The first two are stored by then and stay in the list.
  EXPECT_THROW(codec.unique_id_parse(hex_cells("07 00 00 00 01 00 00 01 00 80 00 00 00"), two), RangeError);
  EXPECT_EQ(two, (std::vector<std::int64_t>{1, 256}));
}

// A shot-list frame: count in bytes 1..2, bitmap from byte 3 (175 bytes).
Cells shot_list_frame(std::int64_t count, std::initializer_list<std::int64_t> bitmap_start) {
  // 178 cells are the three header cells plus 175 bitmap bytes, which leaves room for at most 175
  // values in bitmap_start.
  Cells f(178, 0);
  f[0] = 10;
  // The count is stored as its low 16 bits, so passing 0x8000 yields 80 00, which the parser takes
  // as a negative number.
  f[1] = (count >> 8) & 0xFF;
  f[2] = count & 0xFF;
  std::size_t i = 3;
  for (std::int64_t b : bitmap_start) f[i++] = b;
  return f;
}

TEST(SlideModuleReplies, ShotList) {
  const LibSlideModule codec;
  struct Case {
    const char* name;
    Cells frame;
    // The count is the last index, not the number of entries: a count of 9 sets entries 0 to 9,
    // ten in all. The limit is 175 * 8 = 1400 entries, whatever larger count is sent, and a
    // negative count sets none.
    std::int64_t written;  // entries 0..written-1 set, the rest keep -1
  };
  Cells all_set(178, 0xFF);
  all_set[0] = 10;
  all_set[1] = 0x05;
  all_set[2] = 0x77;  // 1399
  // With count 0 the parser still reads entry 0, which needs byte 3, so four cells are enough.
  // 0x8000 needs no bitmap at all, hence its three cells.
  const Case cases[] = {
      {"count 0, 4-byte frame", first(shot_list_frame(0, {0x01}), 4), 1},
      {"count 9", shot_list_frame(9, {0x05, 0x02}), 10},
      {"count 174", shot_list_frame(174, {}), 175},
      {"count 175", shot_list_frame(175, {}), 176},
      {"count 1399, every byte", all_set, 1400},
      {"count 0x7FFF", shot_list_frame(0x7FFF, {}), 1400},
      {"negative count 0x8000 reads no bitmap", first(shot_list_frame(0x8000, {}), 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1500 entries are more than the 1400 a frame can describe, so writing past the limit would
    // replace a -1 and be noticed.
    std::vector<std::int64_t> list(1500, -1);
    EXPECT_EQ(codec.stopmotion_shot_list_parse(c.frame, list), 0);
    for (std::int64_t s = 0; s < 1500; ++s) {
      if (s >= c.written) {
        ASSERT_EQ(list[static_cast<std::size_t>(s)], -1) << s;
      } else {
        // Entry s is bit s % 8 of bitmap byte s / 8, lowest bit first. Entry 9, for example, is
        // bit 1 of the second byte.
        const std::int64_t byte = c.frame[static_cast<std::size_t>(3 + s / 8)];
        ASSERT_EQ(list[static_cast<std::size_t>(s)], (byte >> (s % 8)) & 1) << s;
      }
    }
  }
  std::vector<std::int64_t> list(12, -1);
  codec.stopmotion_shot_list_parse(shot_list_frame(9, {0x05, 0x02}), list);
  // 05 sets entries 0 and 2, and 02 in the second byte sets entry 9. The last two elements lie
  // past the count and keep -1.
  EXPECT_EQ(list, (std::vector<std::int64_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1, -1, -1}));
  // A list too short for the count: the entries before the end are set.
  std::vector<std::int64_t> ten(10, -1);
  // Count 10 asks for eleven entries, 0 to 10, so a list of ten fails at index 10 after its own
  // ten entries have been filled.
  EXPECT_EQ(error_of<RangeError>([&] { codec.stopmotion_shot_list_parse(shot_list_frame(10, {0xFF, 0xFF}), ten); }),
            "index 10 out of range for length 10");
  EXPECT_EQ(ten, std::vector<std::int64_t>(10, 1));
}

TEST(SlideModuleReplies, FramesShorterThanTheirLayoutFail) {
  const LibSlideModule codec;
  // The targets are shared by reference and their contents are not compared; this test is about
  // which frame lengths are accepted.
  LibSlideModuleSliderVersionData v;
  LibSlideModuleTimelapseStatus t;
  LibSlideModuleStopmotionStatus m;
  LibSlideModuleSettings st;
  std::vector<double> one_real{0.0};
  std::vector<std::int64_t> one_int{0};
  // The lists have as many elements as their parsers fill. A shorter one would raise a RangeError
  // of its own and hide whether the frame length was the cause.
  std::vector<std::int64_t> three{0, 0, 0};
  // Each number is the shortest frame that parses, one more than the last index read. The unique
  // id needs the type byte plus three 4-byte fields, so 13, and live mode adds byte 10 to the
  // settings, raising 10 to 11.
  const LengthCase cases[] = {
      {"version", 16, [&](const Cells& f) { codec.version_info_parse(f, v); }},
      {"timelapse", 27, [&](const Cells& f) { codec.timelapse_status_parse(f, t); }},
      {"frame rate", 5, [&](const Cells& f) { codec.timelapse_fps_parse(f, one_real); }},
      {"stop-motion", 10, [&](const Cells& f) { codec.stopmotion_status_parse(f, m); }},
      {"settings", 10, [&](const Cells& f) { codec.settings_parse(f, st, false); }},
      {"settings with live mode", 11, [&](const Cells& f) { codec.settings_parse(f, st, true); }},
      {"unique id", 13, [&](const Cells& f) { codec.unique_id_parse(f, three); }},
      {"numeric readout", 6, [&](const Cells& f) { codec.numeric_control_parse(f, one_int, one_real); }},
  };
  expect_shorter_frames_fail(cases);
}

}  // namespace
}  // namespace daderuvid
