/*
 * Tests the focus motor codec from the bottom up: the integer packers and the checksum, then the
 * enumerations and record defaults, then whole command frames, then reply parsing. The later
 * groups rest on the earlier ones, as frames and replies are built from the same big-endian
 * fields. Two themes recur: a status cell may be a position in a member list or a member value,
 * and a call that throws leaves what it had stored so far. Expected frames and replies are literal
 * hex, so a change in layout or scaling shows up as a differing cell.
 */
#include "daderuvid/protocol/generated/doraz_ovir.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/dore.h"
#include "tests/daderuvid/protocol/codec_test_support.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using codec_test::error_of;
using codec_test::expect_frames;
using codec_test::FrameCase;
using codec_test::names_of;
using codec_test::NO_MATCH;
using codec_test::values_of;

using testsupport::hex_cells;
using testsupport::to_hex;

// One const codec serves the builder and parser tests, so nothing in them may depend on a fresh
// instance.
const LibDorazOvir CODEC;

// ---------------------------------------------------------------------------
// Packers

TEST(DorazOvirPackers, WritersKeepTheLowBitsInTwosComplement) {
  // A 64-bit value is reduced to its low 16 or 32 bits without an error. So 65536 gives 00 00 in
  // two cells, and 4294967296 gives four zero cells. Callers that need a range check must make it
  // before packing.
  struct Case {
    std::int64_t value;
    const char* bytes16;
    const char* bytes32;
  };
  const Case cases[] = {
      {65535, "FF FF", "00 00 FF FF"},          {65536, "00 00", "00 01 00 00"},
      {-1, "FF FF", "FF FF FF FF"},             {-32768, "80 00", "FF FF 80 00"},
      {0x1234, "12 34", "00 00 12 34"},         {4294967296LL, "00 00", "00 00 00 00"},
      {-2147483648LL, "00 00", "80 00 00 00"},  {0x12345678, "56 78", "12 34 56 78"},
      {std::numeric_limits<std::int64_t>::min(), "00 00", "00 00 00 00"},
  };
  for (const Case& c : cases) {
    // The 7 on either side of the written cells catches a writer that starts one cell early or
    // runs one too far.
    Cells buf16(4, 7);
    LibDorazOvir::put16b(buf16, 1, c.value);
    EXPECT_EQ(to_hex(buf16), std::string("07 ") + c.bytes16 + " 07") << c.value;
    Cells buf32(6, 7);
    LibDorazOvir::put32b(buf32, 1, c.value);
    EXPECT_EQ(to_hex(buf32), std::string("07 ") + c.bytes32 + " 07") << c.value;
  }
}

TEST(DorazOvirPackers, ReadersAreUnsignedExceptTheSigned24BitOne) {
  // The 16-bit and 32-bit readers do not extend the sign: FF FF is 65535, not -1. A value written
  // as -1 therefore reads back as a large positive number.
  EXPECT_EQ(LibDorazOvir::make16b(hex_cells("FF FF"), 0), 65535);
  EXPECT_EQ(LibDorazOvir::make16b(hex_cells("80 00"), 0), 32768);
  EXPECT_EQ(LibDorazOvir::make16b(hex_cells("00 12 34"), 1), 0x1234);
  EXPECT_EQ(LibDorazOvir::make32b(hex_cells("FF FF FF FF"), 0), 4294967295LL);
  EXPECT_EQ(LibDorazOvir::make32b(hex_cells("80 00 00 00"), 0), 2147483648LL);
  EXPECT_EQ(LibDorazOvir::make32b(hex_cells("00 12 34 56 78"), 1), 0x12345678);
  // The 24-bit reader does extend the sign. 7F FF FF is the largest value, 8388607, and one step
  // further, 80 00 00, is -8388608.
  const std::pair<const char*, std::int64_t> s24[] = {
      {"7F FF FF", 8388607}, {"80 00 00", -8388608}, {"FF FF FF", -1}, {"00 00 01", 1}, {"00 30 39", 12345}};
  for (const auto& [bytes, value] : s24) EXPECT_EQ(LibDorazOvir::make_s24b(hex_cells(bytes), 0), value) << bytes;
}

TEST(DorazOvirPackers, PositionsAreCheckedAndWritersKeepWhatTheyStored) {
  const Cells three = hex_cells("01 02 03");
  // A negative position has its own message and is refused, not counted from the end.
  EXPECT_EQ(error_of<RangeError>([&] { LibDorazOvir::make16b(three, -1); }), "negative index: -1");
  // The start position 2 is valid, but the second cell is not. The message names the cell that is
  // missing, not the position passed in, which is why the next two calls also report index 3.
  EXPECT_EQ(error_of<RangeError>([&] { LibDorazOvir::make16b(three, 2); }), "index 3 out of range for length 3");
  EXPECT_EQ(error_of<RangeError>([&] { LibDorazOvir::make32b(three, 0); }), "index 3 out of range for length 3");
  EXPECT_EQ(error_of<RangeError>([&] { LibDorazOvir::make_s24b(three, 1); }), "index 3 out of range for length 3");

  Cells buf(3, 0);
  // Cells are stored one at a time, high byte first, so three of the four bytes land before the
  // throw. The writer does not check the whole span beforehand.
  EXPECT_THROW(LibDorazOvir::put32b(buf, 0, 0x11223344), RangeError);
  EXPECT_EQ(to_hex(buf), "11 22 33");
  Cells untouched(3, 0);
  // Here the very first cell is out of range, so the buffer stays as it was.
  EXPECT_EQ(error_of<RangeError>([&] { LibDorazOvir::put16b(untouched, -2, 0xFFFF); }), "negative index: -2");
  EXPECT_EQ(to_hex(untouched), "00 00 00");
}

TEST(DorazOvirPackers, CheckBit) {
  EXPECT_EQ(LibDorazOvir::check_bit(5, 0), 1);
  EXPECT_EQ(LibDorazOvir::check_bit(5, 1), 0);
  EXPECT_EQ(LibDorazOvir::check_bit(5, 2), 1);
  // A shift of 64 or more is undefined for a 64-bit integer in C++, so check_bit has to treat it
  // separately. It answers 0, as if the number were padded with zeros.
  EXPECT_EQ(LibDorazOvir::check_bit(255, 64), 0);
  // Bit 63 is the sign bit, and the result must still be 1 and not -1.
  EXPECT_EQ(LibDorazOvir::check_bit(-1, 63), 1);
  EXPECT_EQ(error_of<ArgumentError>([] { LibDorazOvir::check_bit(5, -1); }), "negative shift: -1");
}

TEST(DorazOvirPackers, AppendChecksum) {
  Cells frame = hex_cells("06 06 FF FF FF FF 00 00 09");
  // The count is both the number of cells summed and the place where the sum goes. 06 + 06 + 4 x
  // FF is 1032, stored as 04 08 in cells 6 and 7. Cell 8 keeps its 09, and the cells being
  // overwritten are not part of the sum.
  EXPECT_EQ(LibDorazOvir::append_checksum(frame, 6), 0);
  EXPECT_EQ(to_hex(frame), "06 06 FF FF FF FF 04 08 09");

  // In 64 cells of 255 the largest count that fits is 62; 63 stores the high
  // byte in the last cell and fails on the low one.
  Cells full(64, 255);
  LibDorazOvir::append_checksum(full, 62);
  // 62 x 255 is 15810, or 3D C2, and fills the last two cells exactly.
  EXPECT_EQ(full[62], 0x3D);
  EXPECT_EQ(full[63], 0xC2);
  Cells over(64, 1);
  EXPECT_EQ(error_of<RangeError>([&] { LibDorazOvir::append_checksum(over, 63); }),
            "index 64 out of range for length 64");
  // The sum 63 has a high byte of 0, and that replaces the 1 in the last cell before the low byte
  // fails.
  EXPECT_EQ(over[63], 0);  // high byte of 63

  Cells negative(4, 9);
  // A negative count reaches the range check as a cell position, before any cell has changed.
  EXPECT_EQ(error_of<RangeError>([&] { LibDorazOvir::append_checksum(negative, -1); }), "negative index: -1");
  EXPECT_EQ(to_hex(negative), "09 09 09 09");
}

// ---------------------------------------------------------------------------
// Enumerations and records

TEST(DorazOvirEnums, StateIsDeclaredOutOfValueOrder) {
  EXPECT_EQ(names_of<LibDorazOvirState>(),
            (std::vector<std::string>{"IDLE", "LENS_CALIBRATING", "KEYPOSE_MOVING", "BRUSHLESS_CALIBRATING",
                                      "MANUAL_SLIDE", "NUMERIC_MOVE_RUNNING", "DYNAMIC_MOVE_RUNNING",
                                      "LENS_LOADING_SEARCH_INFINITY", "LENS_LOADING_SEARCH_MACRO"}));
  // Positions 2 and 3 hold the values 3 and 2. A lookup by position and one by value therefore
  // give different members for these two numbers, which the status tests rely on. Sorting the
  // declaration by value would change what a status reply decodes to.
  EXPECT_EQ(values_of<LibDorazOvirState>(), (std::vector<std::int64_t>{0, 1, 3, 2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(LibDorazOvirState::KEYPOSE_MOVING.value(), 3);
  EXPECT_EQ(LibDorazOvirState::KEYPOSE_MOVING.index(), 2);
  EXPECT_EQ(LibDorazOvirState::BRUSHLESS_CALIBRATING.value(), 2);
  EXPECT_EQ(LibDorazOvirState::BRUSHLESS_CALIBRATING.index(), 3);
}

TEST(DorazOvirEnums, LayoutHasThreeMembersFewerThanTheSharedOne) {
  // The focus motor's list lacks the three members that the shared list has at positions 22 to 24.
  // The last three therefore move up: BOOTING_UP is at 22 here but at 25 there.
  EXPECT_EQ(LibDorazOvirDdvSetup::size(), 25u);
  EXPECT_EQ(LibDorazOvirDdvSetup::at_position(21), LibDorazOvirDdvSetup::FOLLOW_FOCUS_ONLY);
  EXPECT_EQ(LibDorazOvirDdvSetup::at_position(22), LibDorazOvirDdvSetup::BOOTING_UP);
  EXPECT_EQ(LibDorazOvirDdvSetup::BOOTING_UP.value(), 96);
  EXPECT_EQ(LibDorazOvirDdvSetup::FIRMWARE_ERROR.index(), 23);
  EXPECT_EQ(LibDorazOvirDdvSetup::IGNORE.index(), 24);
  EXPECT_EQ(DdvSetup::IGNORE.index(), 27);
  // Position and value must be kept apart: IGNORE is 24 here and 27 in the shared list by
  // position, but 127 in both by value.
  EXPECT_EQ(LibDorazOvirDdvSetup::IGNORE.value(), DdvSetup::IGNORE.value());
  EXPECT_THROW(LibDorazOvirDdvSetup::at_position(25), RangeError);
  // Up to 21 the two lists agree in name, and position equals value, so either reading gives the
  // same member there.
  for (std::int64_t p = 0; p <= 21; ++p) {
    EXPECT_EQ(LibDorazOvirDdvSetup::at_position(p).name(), DdvSetup::at_position(p).name());
    EXPECT_EQ(LibDorazOvirDdvSetup::at_position(p).value(), p);
  }
}

TEST(DorazOvirEnums, ReplyTypesAndLensEnumerations) {
  EXPECT_EQ(values_of<LibDorazOvirBleResponse>(),
            (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 24, 25, 26}));
  EXPECT_EQ(LibDorazOvirBleResponse::SDK_RESPONSE_UNIVERSAL.index(), 9);
  EXPECT_EQ(LibDorazOvirBleResponse::find_value(24), LibDorazOvirBleResponse::SDK_RESPONSE_UNIVERSAL);
  // 9 is the position of a member but the value of none, so find_value gives an empty optional.
  // Unlike from_value it does not throw on a miss.
  EXPECT_EQ(LibDorazOvirBleResponse::find_value(9), std::nullopt);
  EXPECT_EQ(LibDorazOvirBleResponse::CANBUS_INFO_REPONSE_UNIVERSAL.value(), 25);

  EXPECT_EQ(names_of<LibDorazOvirLensLearningState>().back(), "STOPPING");
  EXPECT_EQ(LibDorazOvirLensLearningState::size(), 8u);

  using R = LibDorazOvirLensModelDataInsertResult;
  EXPECT_EQ(values_of<R>(), (std::vector<std::int64_t>{-1, 0, 1, 2}));
  EXPECT_EQ(R::from_value(-1), R::INVALID);
  EXPECT_EQ(R::from_value(0), R::OK);
  EXPECT_EQ(R::from_value(2), R::FINISHED);
  EXPECT_EQ(error_of<StateError>([] { R::from_value(3); }), NO_MATCH);
  // The member INVALID has the value -1, but a reply cell with FF arrives as 255 and is not turned
  // into -1. It therefore matches no member.
  EXPECT_EQ(error_of<StateError>([] { R::from_value(255); }), NO_MATCH);
}

TEST(DorazOvirRecords, Defaults) {
  LibDorazOvirStatus a;
  EXPECT_EQ(a.state, LibDorazOvirState::IDLE);
  EXPECT_EQ(a.configuration, LibDorazOvirDdvSetup::NONE);
  EXPECT_EQ(a.lens_learning_state, LibDorazOvirLensLearningState::IDLE);
  EXPECT_EQ(a.battery_level, 0.0);
  EXPECT_EQ(a.keypose_valid, (std::array<std::int64_t, 6>{0, 0, 0, 0, 0, 0}));
  // Changes one record and then looks at a new one, to show that the array is not shared between
  // instances.
  a.keypose_valid[3] = 1;
  EXPECT_EQ(LibDorazOvirStatus{}.keypose_valid, (std::array<std::int64_t, 6>{}));

  const LibDorazOvirLensLearningStatus lens;
  // The default insert result is INVALID and not OK, so a record that was never filled does not
  // look like a successful insert.
  EXPECT_EQ(lens.last_insert_result, LibDorazOvirLensModelDataInsertResult::INVALID);
  EXPECT_EQ(lens.pos_enc, 0);
  EXPECT_EQ(LibDorazOvirVersionData{}, (LibDorazOvirVersionData{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(LibDorazOvirSettings{}.auto_power_off_sec, 0);
}

// ---------------------------------------------------------------------------
// Builders

TEST(DorazOvirBuilders, Frames) {
  const LibDorazOvir& c = CODEC;
  // Frames are a count, a command code, the payload and a two-cell sum. Speeds are multiplied by
  // 32000 into 16 bits: 0.5 gives 16000 (3E 80), while 1.5 gives 48000 (BB 80), which read as
  // signed is -17536. The fixed-reflex form sends 70 80, or 28800, as its second field, the same
  // cells manual_slide sends for 0.9. Percentages are multiplied by 1000 and truncated toward
  // zero, so 1.005 becomes 1004.
  const FrameCase cases[] = {
      {"configuration_set FOLLOW_FOCUS_ONLY",
       [&](Cells& p, Cells& l) { return c.configuration_set(p, l, LibDorazOvirDdvSetup::FOLLOW_FOCUS_ONLY); },
       "03 C9 15 00 E1"},
      {"configuration_set IGNORE writes the value",
       [&](Cells& p, Cells& l) { return c.configuration_set(p, l, LibDorazOvirDdvSetup::IGNORE); },
       "03 C9 7F 01 4B"},
      {"status_get", [&](Cells& p, Cells& l) { return c.status_get(p, l); }, "02 11 00 13"},
      {"keypose_store 2, 12345", [&](Cells& p, Cells& l) { return c.keypose_store(p, l, 2, 12345); },
       "07 0E 02 00 00 30 39 00 80"},
      {"keypose_store 5, -1", [&](Cells& p, Cells& l) { return c.keypose_store(p, l, 5, -1); },
       "07 0E 05 FF FF FF FF 04 16"},
      {"keypose_store 2^32 + 5", [&](Cells& p, Cells& l) { return c.keypose_store(p, l, 0, 4294967301LL); },
       "07 0E 00 00 00 00 05 00 1A"},
      {"keypose_delete 2", [&](Cells& p, Cells& l) { return c.keypose_delete(p, l, 2); }, "03 0F 02 00 14"},
      {"motion_abort", [&](Cells& p, Cells& l) { return c.motion_abort(p, l); }, "02 04 00 06"},
      {"brushless_calibration", [&](Cells& p, Cells& l) { return c.brushless_calibration(p, l); }, "02 09 00 0B"},
      {"manual_slide_fixed_reflex 0.5", [&](Cells& p, Cells& l) { return c.manual_slide_fixed_reflex(p, l, 0.5); },
       "06 12 3E 80 70 80 01 C6"},
      {"manual_slide_fixed_reflex -0.5",
       [&](Cells& p, Cells& l) { return c.manual_slide_fixed_reflex(p, l, -0.5); }, "06 12 C1 80 70 80 02 49"},
      {"manual_slide_fixed_reflex 0", [&](Cells& p, Cells& l) { return c.manual_slide_fixed_reflex(p, l, 0.0); },
       "06 12 00 00 70 80 01 08"},
      {"manual_slide_fixed_reflex 1", [&](Cells& p, Cells& l) { return c.manual_slide_fixed_reflex(p, l, 1.0); },
       "06 12 7D 00 70 80 01 85"},
      {"manual_slide_fixed_reflex -1",
       [&](Cells& p, Cells& l) { return c.manual_slide_fixed_reflex(p, l, -1.0); }, "06 12 83 00 70 80 01 8B"},
      {"truncated speed 0.00001",
       [&](Cells& p, Cells& l) { return c.manual_slide_fixed_reflex(p, l, 0.00001); }, "06 12 00 00 70 80 01 08"},
      {"truncated speed -0.00003",
       [&](Cells& p, Cells& l) { return c.manual_slide_fixed_reflex(p, l, -0.00003); }, "06 12 00 00 70 80 01 08"},
      {"manual_slide 0.25, 0.5", [&](Cells& p, Cells& l) { return c.manual_slide(p, l, 0.25, 0.5); },
       "06 12 1F 40 3E 80 01 35"},
      {"manual_slide 1.5 wraps", [&](Cells& p, Cells& l) { return c.manual_slide(p, l, 1.5, 0.9); },
       "06 12 BB 80 70 80 02 43"},
      {"manual_slide 0, 0", [&](Cells& p, Cells& l) { return c.manual_slide(p, l, 0.0, 0.0); },
       "06 12 00 00 00 00 00 18"},
      {"version_info_get", [&](Cells& p, Cells& l) { return c.version_info_get(p, l); }, "02 13 00 15"},
      {"settings_auto_power_off_set 600",
       [&](Cells& p, Cells& l) { return c.settings_auto_power_off_set(p, l, 600); }, "06 14 00 00 02 58 00 74"},
      {"settings_auto_power_off_set 0", [&](Cells& p, Cells& l) { return c.settings_auto_power_off_set(p, l, 0); },
       "06 14 00 00 00 00 00 1A"},
      {"settings_auto_power_off_set 3600",
       [&](Cells& p, Cells& l) { return c.settings_auto_power_off_set(p, l, 3600); }, "06 14 00 00 0E 10 00 38"},
      {"settings_read", [&](Cells& p, Cells& l) { return c.settings_read(p, l); }, "02 15 00 17"},
      {"numeric_control_read 255", [&](Cells& p, Cells& l) { return c.numeric_control_read(p, l, 255); },
       "03 16 FF 01 18"},
      {"numeric_control_read 0", [&](Cells& p, Cells& l) { return c.numeric_control_read(p, l, 0); },
       "03 16 00 00 19"},
      {"move 50 %", [&](Cells& p, Cells& l) { return c.numeric_control_move_percentage(p, l, 50.0); },
       "06 2E 00 00 C3 50 01 47"},
      {"move 1.005 % truncates to 1004",
       [&](Cells& p, Cells& l) { return c.numeric_control_move_percentage(p, l, 1.005); },
       "06 2E 00 00 03 EC 01 23"},
      {"move 12.3456 %", [&](Cells& p, Cells& l) { return c.numeric_control_move_percentage(p, l, 12.3456); },
       "06 2E 00 00 30 39 00 9D"},
      {"move integer 100", [&](Cells& p, Cells& l) { return c.numeric_control_move_percentage(p, l, 100); },
       "06 2E 00 01 86 A0 01 5B"},
      {"move 0", [&](Cells& p, Cells& l) { return c.numeric_control_move_percentage(p, l, 0.0); },
       "06 2E 00 00 00 00 00 34"},
      {"move -1 is not refused", [&](Cells& p, Cells& l) { return c.numeric_control_move_percentage(p, l, -1.0); },
       "06 2E FF FF FC 18 03 46"},
      {"lens_learn_status_get", [&](Cells& p, Cells& l) { return c.lens_learn_status_get(p, l); }, "02 20 00 22"},
  };
  expect_frames(cases);
}

TEST(DorazOvirBuilders, OverwriteOnlyTheirOwnFrame) {
  Cells ptr(64, 0);
  Cells len{0};
  CODEC.keypose_store(ptr, len, 2, 12345);
  CODEC.status_get(ptr, len);
  // The length counts the whole frame, sum included. It is the one sign of where the new frame
  // ends.
  EXPECT_EQ(len[0], 4);
  // After the four new cells the rest of the longer, earlier frame is still there. Builders do not
  // clear the buffer, so a reused one must be cut to the reported length.
  EXPECT_EQ(to_hex(Cells(ptr.begin(), ptr.begin() + 9)), "02 11 00 13 00 30 39 00 80");
}

TEST(DorazOvirBuilders, NonFiniteArgumentLeavesTheLengthUnset) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Cells ptr(64, 0);
  // 77 is not the length of any of these frames, so finding it unchanged shows that the length is
  // written last, after the arguments have been converted.
  Cells len{77};
  EXPECT_EQ(error_of<ArgumentError>([&] { CODEC.numeric_control_move_percentage(ptr, len, nan); }),
            "toInt() called on a non-finite number: nan");
  EXPECT_EQ(len[0], 77);
  // The header is already in place when the conversion throws, and the sum is never added.
  EXPECT_EQ(to_hex(Cells(ptr.begin(), ptr.begin() + 3)), "06 2E 00");
  // A finite value whose product overflows is refused the same way.
  EXPECT_EQ(error_of<ArgumentError>([&] { CODEC.manual_slide(ptr, len, 0.5, 1e305); }),
            "toInt() called on a non-finite number: inf");
  EXPECT_EQ(error_of<ArgumentError>([&] { CODEC.manual_slide_fixed_reflex(ptr, len, -inf); }),
            "toInt() called on a non-finite number: -inf");
  EXPECT_EQ(len[0], 77);
}

TEST(DorazOvirBuilders, ShortBufferFailsBeforeTheLength) {
  Cells ptr(5, 0);
  Cells len{0};
  // The frame needs nine cells. The first five are written, the sixth fails, and the length stays
  // 0.
  EXPECT_EQ(error_of<RangeError>([&] { CODEC.keypose_store(ptr, len, 1, 1); }), "index 5 out of range for length 5");
  EXPECT_EQ(len[0], 0);
  Cells empty_len;
  Cells room(8, 0);
  // The length holder needs at least one cell. An empty one is an error even though the frame
  // itself fits.
  EXPECT_THROW(CODEC.status_get(room, empty_len), RangeError);
}

// ---------------------------------------------------------------------------
// Parsers

const char* const STATUS_EXAMPLE = "03 00 55 32 00 00 01 F4 05 07 F1 15 00 02 91";

TEST(DorazOvirParsers, GeneralStatusExample) {
  LibDorazOvirStatus s;
  EXPECT_EQ(CODEC.status_parse(hex_cells(STATUS_EXAMPLE), s), 0);
  LibDorazOvirStatus want;
  want.state = LibDorazOvirState::IDLE;
  want.battery_level = 85.0;
  want.move_percentage = 0.5;
  // 00 00 01 F4 is 500, in hundredths of a second. The move percentage likewise is 50 hundredths.
  want.move_duration_sec = 5.0;
  want.is_simple_focus_calibration_done = 1;
  want.is_lens_calibrated = 1;
  // 07 sets the three lowest bits, for slots 0 to 2.
  want.keypose_valid = {1, 1, 1, 0, 0, 0};
  want.keypose_current_aim_index = 1;
  // F1 holds two signed halves: the low one is the aim, 1, and the high one the start, F, which is
  // -1.
  want.keypose_current_start_index = -1;
  want.configuration = LibDorazOvirDdvSetup::FOLLOW_FOCUS_ONLY;
  want.lens_learning_state = LibDorazOvirLensLearningState::IDLE;
  EXPECT_EQ(s, want);
}

// The example status with one byte replaced.
Cells status_with(std::size_t offset, std::int64_t byte) {
  Cells r = hex_cells(STATUS_EXAMPLE);
  r[offset] = byte;
  return r;
}

TEST(DorazOvirParsers, EnumerationsOfTheStatusGoByPosition) {
  struct Case {
    std::size_t offset;
    std::int64_t byte;
    std::string_view name;
    std::int64_t value;
  };
  // The value column differs from the byte wherever position and value part, which is what proves
  // the lookup goes by position: byte 2 gives the state with value 3, and byte 22 the layout with
  // value 96.
  const Case cases[] = {
      {1, 2, "KEYPOSE_MOVING", 3},         {1, 3, "BRUSHLESS_CALIBRATING", 2},
      {1, 8, "LENS_LOADING_SEARCH_MACRO", 8}, {11, 21, "FOLLOW_FOCUS_ONLY", 21},
      {11, 22, "BOOTING_UP", 96},          {11, 23, "FIRMWARE_ERROR", 112},
      {11, 24, "IGNORE", 127},             {12, 7, "STOPPING", 7},
  };
  for (const Case& c : cases) {
    LibDorazOvirStatus s;
    CODEC.status_parse(status_with(c.offset, c.byte), s);
    // Picks the field that the offset feeds: 1 for the state, 11 for the layout and otherwise the
    // lens step. A case with a new offset would need its own branch.
    const auto member = c.offset == 1    ? std::pair{s.state.name(), s.state.value()}
                        : c.offset == 11 ? std::pair{s.configuration.name(), s.configuration.value()}
                                         : std::pair{s.lens_learning_state.name(), s.lens_learning_state.value()};
    EXPECT_EQ(member.first, c.name) << c.offset << " " << c.byte;
    EXPECT_EQ(member.second, c.value) << c.offset << " " << c.byte;
  }
}

TEST(DorazOvirParsers, PositionPastTheLastMemberFailsAfterTheEarlierFields) {
  // A state byte of 9 fails first: nothing changes.
  LibDorazOvirStatus s;
  s.battery_level = 12.0;
  EXPECT_EQ(error_of<RangeError>([&] { CODEC.status_parse(status_with(1, 9), s); }),
            "index 9 out of range for length 9");
  // The state is the first field decoded, so the battery level from before the call must still be
  // there, although the reply holds a valid one.
  EXPECT_EQ(s, [] {
    LibDorazOvirStatus t;
    t.battery_level = 12.0;
    return t;
  }());

  // A layout value (96) is not a position: every field but the lens step is written.
  LibDorazOvirStatus bad_layout;
  bad_layout.lens_learning_state = LibDorazOvirLensLearningState::STOPPING;
  Cells reply = status_with(11, 0x60);
  // The lens cell gets a valid 3, so the field staying at STOPPING can be put down to the earlier
  // failure and not to the cell.
  reply[12] = 3;
  EXPECT_EQ(error_of<RangeError>([&] { CODEC.status_parse(reply, bad_layout); }),
            "index 96 out of range for length 25");
  // The fields decoded before the layout already carry the new reply, while the last two are old.
  // After a throw the record is a mix of both and cannot be used as one status.
  EXPECT_EQ(bad_layout.battery_level, 85.0);
  EXPECT_EQ(bad_layout.keypose_current_start_index, -1);
  EXPECT_EQ(bad_layout.configuration, LibDorazOvirDdvSetup::NONE);
  EXPECT_EQ(bad_layout.lens_learning_state, LibDorazOvirLensLearningState::STOPPING);

  LibDorazOvirStatus bad_lens;
  EXPECT_EQ(error_of<RangeError>([&] { CODEC.status_parse(status_with(12, 8), bad_lens); }),
            "index 8 out of range for length 8");
  // The lens step is decoded last, so the layout has been stored by then.
  EXPECT_EQ(bad_lens.configuration, LibDorazOvirDdvSetup::FOLLOW_FOCUS_ONLY);
}

TEST(DorazOvirParsers, StatusFlagsPoseBitsAndSlotNibbles) {
  struct Flags {
    std::int64_t byte;
    std::array<std::int64_t, 6> want;  // simple, loop, lens, direction, brushless, zoom
  };
  // Six flags, lowest bit first. C0 sets the two bits above them and must give zeros, while 0A,
  // bits 1 and 3, picks loop and direction.
  for (const Flags& f : {Flags{0xC0, {0, 0, 0, 0, 0, 0}}, Flags{0x3F, {1, 1, 1, 1, 1, 1}},
                         Flags{0x0A, {0, 1, 0, 1, 0, 0}}, Flags{0x30, {0, 0, 0, 0, 1, 1}}}) {
    LibDorazOvirStatus s;
    CODEC.status_parse(status_with(8, f.byte), s);
    const std::array<std::int64_t, 6> got = {s.is_simple_focus_calibration_done, s.is_loop_enabled,
                                             s.is_lens_calibrated, s.focus_direction_calibration_done,
                                             s.is_brushless_calibrated, s.is_work_as_zoom};
    EXPECT_EQ(got, f.want) << f.byte;
  }

  struct Poses {
    std::int64_t byte;
    std::array<std::int64_t, 6> want;
  };
  for (const Poses& p : {Poses{0xFF, {1, 1, 1, 1, 1, 1}}, Poses{0x20, {0, 0, 0, 0, 0, 1}}, Poses{0xC0, {}}}) {
    LibDorazOvirStatus s;
    // The parser has to write zeros as well as ones. With the array starting at 0, a parser that
    // merely set bits would pass.
    s.keypose_valid = {1, 1, 1, 1, 1, 1};  // stale values must not survive
    CODEC.status_parse(status_with(9, p.byte), s);
    EXPECT_EQ(s.keypose_valid, p.want) << p.byte;
  }

  struct Slots {
    std::int64_t byte;
    std::int64_t aim;
    std::int64_t start;
  };
  // Each half runs from -8 to 7. 87 gives aim 7 and start -8, and 78 the reverse, so swapping the
  // halves would be noticed.
  for (const Slots& c : {Slots{0x00, 0, 0}, Slots{0xF0, 0, -1}, Slots{0x87, 7, -8}, Slots{0x78, -8, 7},
                         Slots{0xFF, -1, -1}}) {
    LibDorazOvirStatus s;
    CODEC.status_parse(status_with(10, c.byte), s);
    EXPECT_EQ(s.keypose_current_aim_index, c.aim) << c.byte;
    EXPECT_EQ(s.keypose_current_start_index, c.start) << c.byte;
  }
}

TEST(DorazOvirParsers, StatusScalarsAreUnlimitedAndUnsigned) {
  LibDorazOvirStatus s;
  Cells r = status_with(2, 0xFF);
  r[3] = 0xFF;
  r[4] = r[5] = r[6] = r[7] = 0xFF;
  CODEC.status_parse(r, s);
  // The battery cell is copied as it is, without a limit at 100.
  EXPECT_EQ(s.battery_level, 255.0);
  EXPECT_EQ(s.move_percentage, 2.55);
  // 4294967295 divided by 100: the duration is read as unsigned, so FF in all four cells is a long
  // time and not a negative one.
  EXPECT_EQ(s.move_duration_sec, 42949672.95);
  CODEC.status_parse(status_with(3, 0x64), s);
  EXPECT_EQ(s.move_percentage, 1.0);
}

TEST(DorazOvirParsers, StatusLengthsTakeTheSumBytesAsData) {
  // 13 entries: entries 11 and 12 (here the layout and lens bytes) decode by position.
  LibDorazOvirStatus s;
  // Thirteen cells are the minimum, with no sum at the end. The parser goes by fixed positions, so
  // the last two cells are taken as layout and lens step whatever the sender meant by them.
  const Cells thirteen = hex_cells("03 04 55 32 00 00 01 F4 05 07 F1 16 07");
  CODEC.status_parse(thirteen, s);
  EXPECT_EQ(s.state, LibDorazOvirState::MANUAL_SLIDE);
  EXPECT_EQ(s.configuration, LibDorazOvirDdvSetup::BOOTING_UP);
  EXPECT_EQ(s.lens_learning_state, LibDorazOvirLensLearningState::STOPPING);

  LibDorazOvirStatus t;
  EXPECT_EQ(error_of<RangeError>([&] { CODEC.status_parse(hex_cells("03 04 55 32 00 00 01 F4 05 07 F1 15"), t); }),
            "index 12 out of range for length 12");
  // With twelve cells the layout at index 11 is still decoded, and the lens step keeps its
  // default.
  EXPECT_EQ(t.configuration, LibDorazOvirDdvSetup::FOLLOW_FOCUS_ONLY);
  EXPECT_EQ(t.lens_learning_state, LibDorazOvirLensLearningState::IDLE);

  LibDorazOvirStatus u;
  // Six cells reach into the duration, which needs 4 to 7. State and percentage are stored, but
  // the duration is assigned after all four cells have been read.
  EXPECT_THROW(CODEC.status_parse(hex_cells("03 04 55 32 00 00"), u), RangeError);
  EXPECT_EQ(u.state, LibDorazOvirState::MANUAL_SLIDE);
  EXPECT_EQ(u.move_percentage, 0.5);
  EXPECT_EQ(u.move_duration_sec, 0.0);  // the failing 32-bit read writes nothing
}

TEST(DorazOvirParsers, Version) {
  LibDorazOvirVersionData v;
  CODEC.version_info_parse(hex_cells("01 23 01 0A 00 00 00 01 00 00 00 02 00 00 00 03 00 35"), v);
  // 23 hex is split into hardware major 2 and minor 3. The firmware cells 01 and 0A are separate
  // numbers, read as 1 and 10.
  EXPECT_EQ(v, (LibDorazOvirVersionData{.unique_id_low = 1,
                                        .unique_id_mid = 2,
                                        .unique_id_high = 3,
                                        .hardware_version_minor = 3,
                                        .hardware_version_major = 2,
                                        .firmware_version_minor = 10,
                                        .firmware_version_major = 1}));

  LibDorazOvirVersionData w;
  // Boundary values in sixteen cells with no sum. The ids must come out as unsigned 32-bit
  // numbers, so 80 00 00 00 is 2147483648.
  CODEC.version_info_parse(hex_cells("01 F0 FF 00 FF FF FF FF 00 00 00 00 80 00 00 00"), w);
  EXPECT_EQ(w.firmware_version_major, 255);
  EXPECT_EQ(w.firmware_version_minor, 0);
  EXPECT_EQ(w.hardware_version_major, 15);
  EXPECT_EQ(w.unique_id_low, 4294967295LL);
  EXPECT_EQ(w.unique_id_high, 2147483648LL);

  LibDorazOvirVersionData x;
  // Ten cells end in the middle of the second id, which takes 8 to 11. The first id is stored and
  // the second stays 0, not half filled.
  EXPECT_EQ(error_of<RangeError>([&] { CODEC.version_info_parse(hex_cells("01 23 01 0A 00 00 00 01 00 00"), x); }),
            "index 10 out of range for length 10");
  EXPECT_EQ(x.hardware_version_major, 2);
  EXPECT_EQ(x.firmware_version_minor, 10);
  EXPECT_EQ(x.unique_id_low, 1);
  EXPECT_EQ(x.unique_id_mid, 0);
}

TEST(DorazOvirParsers, SettingsTakesSumBytesWhenShort) {
  LibDorazOvirSettings s;
  CODEC.settings_parse(hex_cells("02 00 00 0E 10 00 20"), s);
  EXPECT_EQ(s.auto_power_off_sec, 3600);
  // Completes because the value ends at cell 4. The record still holds 3600 from the call before,
  // so the new information here is the absence of an exception.
  CODEC.settings_parse(hex_cells("02 00 00 0E 10"), s);  // five entries: completes
  EXPECT_EQ(s.auto_power_off_sec, 3600);
  LibDorazOvirSettings t;
  EXPECT_THROW(CODEC.settings_parse(hex_cells("02 00 00 0E"), t), RangeError);
  EXPECT_EQ(t.auto_power_off_sec, 0);
}

TEST(DorazOvirParsers, NumericReadout) {
  std::int64_t ind = -1;
  double cm = -1.0;
  double percent = -1.0;
  // One index cell, then two 32-bit numbers in thousandths: 100000 is 100.0 and 75000 is 75.0.
  CODEC.numeric_control_parse(hex_cells("05 03 00 01 86 A0 00 01 24 F8 02 4C"), ind, cm, percent);
  EXPECT_EQ(ind, 3);
  EXPECT_EQ(cm, 100.0);
  EXPECT_EQ(percent, 75.0);
  CODEC.numeric_control_parse(hex_cells("05 FF FF FF FC 18 00 00 00 00"), ind, cm, percent);
  EXPECT_EQ(ind, 255);
  // The distance is unsigned: FF FF FC 18 is 4294966296, divided by 1000. The builder above sends
  // -1.0 as these same four cells.
  EXPECT_EQ(cm, 4294966.296);
  EXPECT_EQ(percent, 0.0);

  // Reset to -1 so that values left from the previous parse cannot pass for newly written ones.
  ind = -1;
  cm = percent = -1.0;
  EXPECT_EQ(error_of<RangeError>([&] {
              CODEC.numeric_control_parse(hex_cells("05 03 00 01 86 A0 00 01 24"), ind, cm, percent);
            }),
            "index 9 out of range for length 9");
  EXPECT_EQ(ind, 3);
  EXPECT_EQ(cm, 100.0);
  // The three outputs are written one after another, so the caller's percentage keeps its old
  // value when the second number is cut short.
  EXPECT_EQ(percent, -1.0);
}

TEST(DorazOvirParsers, LensLearningStatus) {
  LibDorazOvirLensLearningStatus s;
  CODEC.lens_learn_status_parse(hex_cells("07 02 FF FF FF 03 E8 00 64 07 D0 00 30 39 01 05 96"), s);
  // The encoder position comes before the distance in the reply: cells 2 to 4, signed. Distances
  // are 16-bit tenths, so 03 E8 is 1000 and gives 100.0. The travel distance takes three cells, 11
  // to 13, and the insert result is cell 14.
  EXPECT_EQ(s, (LibDorazOvirLensLearningStatus{.ind = 2,
                                               .dist_cm = 100.0,
                                               .pos_enc = -1,
                                               .min_dist_cm = 10.0,
                                               .max_dist_cm = 200.0,
                                               .travel_distance_enc = 12345,
                                               .last_insert_result = LibDorazOvirLensModelDataInsertResult::RANGE_ERROR}));

  struct Case {
    const char* pos;
    std::int64_t pos_enc;
    std::int64_t insert;
    LibDorazOvirLensModelDataInsertResult want;
  };
  // The two ends of the signed 24-bit range, paired with the two insert results not covered by the
  // other frames.
  for (const Case& c : {Case{"80 00 00", -8388608, 0, LibDorazOvirLensModelDataInsertResult::OK},
                        Case{"7F FF FF", 8388607, 2, LibDorazOvirLensModelDataInsertResult::FINISHED}}) {
    Cells r = hex_cells(std::string("07 02 ") + c.pos + " 03 E8 00 64 07 D0 00 30 39 00 05 96");
    r[14] = c.insert;
    LibDorazOvirLensLearningStatus t;
    CODEC.lens_learn_status_parse(r, t);
    EXPECT_EQ(t.pos_enc, c.pos_enc);
    EXPECT_EQ(t.last_insert_result, c.want);
  }

  // An insert result no member has fails after every other field is written.
  LibDorazOvirLensLearningStatus u;
  // Cell 14 is FF, read as 255. INVALID has the value -1 and does not match it, so the lookup by
  // value raises StateError.
  EXPECT_EQ(error_of<StateError>([&] {
              CODEC.lens_learn_status_parse(hex_cells("07 02 FF FF FF 03 E8 00 64 07 D0 00 30 39 FF 05 96"), u);
            }),
            NO_MATCH);
  EXPECT_EQ(u.travel_distance_enc, 12345);
  EXPECT_EQ(u.max_dist_cm, 200.0);
  // INVALID is the default here and not a decoded result. Code that sees it cannot tell a failed
  // parse from a record never filled.
  EXPECT_EQ(u.last_insert_result, LibDorazOvirLensModelDataInsertResult::INVALID);

  LibDorazOvirLensLearningStatus v;
  // Fourteen cells stop just before the insert result. A missing cell raises RangeError, an
  // unknown value StateError.
  EXPECT_THROW(CODEC.lens_learn_status_parse(hex_cells("07 02 FF FF FF 03 E8 00 64 07 D0 00 30 39"), v), RangeError);
  EXPECT_EQ(v.travel_distance_enc, 12345);
}

TEST(DorazOvirParsers, PoseUniqueIds) {
  Cells reply = hex_cells("06 00 00 30 39 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 FF FF FF FF 00 00");
  // Starting at -7 makes an unwritten slot stand out, since 0 could be a decoded id.
  std::vector<std::int64_t> ids(6, -7);
  EXPECT_EQ(CODEC.unique_id_parse(reply, ids), 0);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{12345, 1, 2, 3, 4, 4294967295LL}));

  // 24 entries: slot 5 cannot be read; slots 0..4 are written.
  reply.resize(24);
  std::vector<std::int64_t> partial(6, -7);
  EXPECT_EQ(error_of<RangeError>([&] { CODEC.unique_id_parse(reply, partial); }),
            "index 24 out of range for length 24");
  EXPECT_EQ(partial, (std::vector<std::int64_t>{12345, 1, 2, 3, 4, -7}));

  // A holder shorter than six fails on the first slot it lacks.
  std::vector<std::int64_t> small(2, 0);
  // The reply has cells for three ids, so here it is the holder that runs out: the first two are
  // stored and writing the third fails. The parser does not enlarge the vector, so callers must
  // size it to six beforehand.
  EXPECT_THROW(CODEC.unique_id_parse(hex_cells("06 00 00 00 01 00 00 00 02 00 00 00 03"), small), RangeError);
  EXPECT_EQ(small, (std::vector<std::int64_t>{1, 2}));
}

}  // namespace
}  // namespace daderuvid
