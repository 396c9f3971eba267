/*
 * Pins the byte layout the tripod codec builds and parses by comparing complete frames and parsed
 * records with hand-written hex. Requests go through builders that fill a caller's cell buffer and
 * a one-cell length; replies go through parsers that fill a caller's record field by field. Both
 * sides share the big-endian packers, which are checked first against a second codec's. The
 * failure tests matter as much as the good ones, because they fix what buffers, lengths and
 * records hold after a throw.
 */
#include "daderuvid/protocol/generated/tripod.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/doraz_ovir.h"
#include "tests/daderuvid/protocol/codec_test_support.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using codec_test::error_of;
using codec_test::expect_frames;
using codec_test::FrameCase;
using codec_test::NO_MATCH;

using testsupport::hex_cells;
using testsupport::to_hex;

const LibTripod CODEC;

TEST(TripodPackers, AgreeWithTheFocusMotorPackers) {
  // The values cover sign, a number whose low 16 bits are all zero (65536), and numbers wider than
  // the target, so both codecs must also drop the same high bits.
  for (std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{65536}, std::int64_t{0x12345678},
                         std::int64_t{-2147483648LL}, std::numeric_limits<std::int64_t>::max()}) {
    Cells a(4, 0), b(4, 0);
    LibTripod::lib_tripod_put32b(a, 0, v);
    LibDorazOvir::put32b(b, 0, v);
    EXPECT_EQ(a, b) << v;
    // Writes at offset 1 over the 32-bit result, so cells 0 and 3 must keep their earlier bytes
    // while 1 and 2 change.
    LibTripod::lib_tripod_put16b(a, 1, v);
    LibDorazOvir::put16b(b, 1, v);
    EXPECT_EQ(a, b) << v;
  }
  // Reads are unsigned: all-ones and top-bit-set input must come back positive, which is why the
  // results need a type wider than 32 bits.
  EXPECT_EQ(LibTripod::lib_tripod_make16b(hex_cells("FF FF"), 0), 65535);
  EXPECT_EQ(LibTripod::lib_tripod_make32b(hex_cells("FF FF FF FF"), 0), 4294967295LL);
  EXPECT_EQ(LibTripod::lib_tripod_make32b(hex_cells("80 00 00 00"), 0), 2147483648LL);
  Cells frame = hex_cells("06 06 FF FF FF FF 00 00");
  // The checksum is the plain sum of the cells before the given index, stored there high byte
  // first: 6 + 6 + 4 x 255 = 1032 = 0x0408.
  LibTripod::lib_tripod_append_checksum(frame, 6);
  EXPECT_EQ(to_hex(frame), "06 06 FF FF FF FF 04 08");
  EXPECT_EQ(error_of<RangeError>([&] { LibTripod::lib_tripod_append_checksum(frame, -1); }), "negative index: -1");
}

TEST(TripodEnums, ReplyTypesAndState) {
  // index() is a member's position and value() the number looked up from a reply, so the two must
  // not be swapped.
  EXPECT_EQ(LibTripodBleResponse::SDK_RESPONSE_UNIVERSAL.index(), 6);
  EXPECT_EQ(LibTripodBleResponse::NUMERIC_LIMIT_RESPONSE_UNIVERSAL.value(), 26);
  EXPECT_EQ(LibTripodBleResponse::find_value(26), LibTripodBleResponse::NUMERIC_LIMIT_RESPONSE_UNIVERSAL);
  // An unknown number gives an empty result from find_value, while from_value below throws
  // StateError.
  EXPECT_EQ(LibTripodBleResponse::find_value(7), std::nullopt);
  EXPECT_EQ(LibTripodTripodState::from_value(3), LibTripodTripodState::LEVEL_CALIBRATING);
  EXPECT_EQ(error_of<StateError>([] { LibTripodTripodState::from_value(4); }), NO_MATCH);
  EXPECT_EQ(LibTripodStatus{}, (LibTripodStatus{0, 0, LibTripodTripodState::IDLE}));
  EXPECT_EQ(LibTripodSettings{}, (LibTripodSettings{false, 0, 0}));
  EXPECT_EQ(LibTripodVersionData{}, (LibTripodVersionData{0, 0, 0, 0, 0, 0, 0}));
}

TEST(TripodBuilders, Frames) {
  const LibTripod& c = CODEC;
  // Byte 0 counts the bytes before the two checksum bytes, itself included. For a move of -40 the
  // frame is 06 06, then FF FF FF D8 in two's complement, then 12 + 765 + 216 = 993 = 0x03E1.
  // Oversized durations keep their low 16 bits: 70000 - 65536 = 4464 = 0x1170.
  const FrameCase cases[] = {
      {"status_get", [&](Cells& p, Cells& l) { return c.status_get(p, l); }, "02 00 00 02"},
      {"motion_abort", [&](Cells& p, Cells& l) { return c.motion_abort(p, l); }, "02 01 00 03"},
      {"auto_level_start", [&](Cells& p, Cells& l) { return c.auto_level_start(p, l); }, "02 05 00 07"},
      {"tripod_move 40", [&](Cells& p, Cells& l) { return c.tripod_move(p, l, 40); }, "06 06 00 00 00 28 00 34"},
      {"tripod_move -40", [&](Cells& p, Cells& l) { return c.tripod_move(p, l, -40); }, "06 06 FF FF FF D8 03 E1"},
      {"tripod_move 0", [&](Cells& p, Cells& l) { return c.tripod_move(p, l, 0); }, "06 06 00 00 00 00 00 0C"},
      {"tripod_move -100", [&](Cells& p, Cells& l) { return c.tripod_move(p, l, -100); },
       "06 06 FF FF FF 9C 03 A5"},
      {"tripod_move 150 is not limited", [&](Cells& p, Cells& l) { return c.tripod_move(p, l, 150); },
       "06 06 00 00 00 96 00 A2"},
      {"version_get", [&](Cells& p, Cells& l) { return c.version_get(p, l); }, "02 0D 00 0F"},
      {"settings_get", [&](Cells& p, Cells& l) { return c.settings_get(p, l); }, "03 0E 00 00 11"},
      {"buzzer muted", [&](Cells& p, Cells& l) { return c.settings_buzzer_muted_set(p, l, true); },
       "04 0E 01 01 00 14"},
      {"buzzer not muted", [&](Cells& p, Cells& l) { return c.settings_buzzer_muted_set(p, l, false); },
       "04 0E 01 00 00 13"},
      {"trigger 250 ms", [&](Cells& p, Cells& l) { return c.settings_trigger_duration_set(p, l, 250); },
       "05 0E 02 00 FA 01 0F"},
      {"trigger 70000 ms keeps 16 bits",
       [&](Cells& p, Cells& l) { return c.settings_trigger_duration_set(p, l, 70000); }, "05 0E 02 11 70 00 96"},
      {"power off 30 min", [&](Cells& p, Cells& l) { return c.settings_auto_power_off_set(p, l, 30); },
       "05 0E 03 00 1E 00 34"},
      {"power off 0", [&](Cells& p, Cells& l) { return c.settings_auto_power_off_set(p, l, 0); },
       "05 0E 03 00 00 00 16"},
      {"trigger_duration_test", [&](Cells& p, Cells& l) { return c.trigger_duration_test(p, l); }, "02 0F 00 11"},
  };
  expect_frames(cases);
}

TEST(TripodBuilders, LeaveCellsPastTheFrameAndFailOnShortBuffers) {
  // The 0xAA filler shows where writing stops: the four-byte frame must leave cell 4 and those
  // after it alone.
  Cells ptr(64, 0xAA);
  Cells len{0};
  CODEC.status_get(ptr, len);
  EXPECT_EQ(to_hex(Cells(ptr.begin(), ptr.begin() + 6)), "02 00 00 02 AA AA");
  // A move frame takes eight cells, so seven are one too few.
  Cells small(7, 0);
  EXPECT_THROW(CODEC.tripod_move(small, len, 1), RangeError);
  // The length still holds 4 from status_get, so a failed build must not touch it; a caller cannot
  // take it as the size of the failed frame.
  EXPECT_EQ(len[0], 4);
}

TEST(TripodParsers, GeneralStatus) {
  LibTripodStatus s;
  // Byte 1 is the state, bytes 2 and 3 the battery in hundredths of a percent, byte 4 the height:
  // 0x2102 = 8450 gives 85 and 0x37 gives 55.
  EXPECT_EQ(CODEC.status_parse(hex_cells("02 01 21 02 37 00 0A FF F6 03 D4 03 33"), s), 0);
  EXPECT_EQ(s, (LibTripodStatus{.battery_level = 85, .tripod_height_perc = 55, .state = LibTripodTripodState::MOVING}));

  // Only bytes 1..4 are read.
  LibTripodStatus five;
  CODEC.status_parse(hex_cells("02 02 27 10 FF"), five);
  EXPECT_EQ(five, (LibTripodStatus{100, 255, LibTripodTripodState::LEVELING}));

  struct Battery {
    const char* bytes;
    std::int64_t percent;
  };
  // The battery is rounded to the nearest percent with halves going up: 8449 gives 84, 49 gives 0,
  // 50 gives 1. There is no cap at 100, so 65535 gives 655.
  for (const Battery& b : {Battery{"21 01", 84}, Battery{"00 31", 0}, Battery{"00 32", 1}, Battery{"FF FF", 655}}) {
    LibTripodStatus t;
    CODEC.status_parse(hex_cells(std::string("02 00 ") + b.bytes + " 00"), t);
    EXPECT_EQ(t.battery_level, b.percent) << b.bytes;
  }
}

TEST(TripodParsers, GeneralStatusFailures) {
  // A state no member has fails before any field is written.
  LibTripodStatus s{.battery_level = 7, .tripod_height_perc = 8, .state = LibTripodTripodState::LEVELING};
  EXPECT_EQ(error_of<StateError>([&] { CODEC.status_parse(hex_cells("02 04 21 02 37 00 0A FF F6 03 D4 03 33"), s); }),
            NO_MATCH);
  EXPECT_EQ(s, (LibTripodStatus{7, 8, LibTripodTripodState::LEVELING}));

  LibTripodStatus t;
  // State and battery are stored before the height byte is read, so a reply cut after four bytes
  // throws yet leaves the record partly filled. Callers must not use a record after a failure.
  EXPECT_EQ(error_of<RangeError>([&] { CODEC.status_parse(hex_cells("02 03 21 02"), t); }),
            "index 4 out of range for length 4");
  EXPECT_EQ(t, (LibTripodStatus{85, 0, LibTripodTripodState::LEVEL_CALIBRATING}));
}

TEST(TripodParsers, Version) {
  LibTripodVersionData v;
  // Byte 1 holds both hardware numbers, one per half: 0x21 is major 2, minor 1. Firmware takes a
  // byte each, major first. The three id words follow from byte 4, low word first, each big-endian
  // and unsigned.
  CODEC.version_parse(hex_cells("01 21 01 05 00 00 30 39 00 00 00 07 FF FF FF FF 04 94"), v);
  EXPECT_EQ(v, (LibTripodVersionData{.unique_id_low = 12345,
                                     .unique_id_mid = 7,
                                     .unique_id_high = 4294967295LL,
                                     .hardware_version_minor = 1,
                                     .hardware_version_major = 2,
                                     .firmware_version_minor = 5,
                                     .firmware_version_major = 1}));
  LibTripodVersionData w;
  // The last id word lacks its final byte, so the low and middle words are already stored when the
  // read throws and the high word keeps its default.
  EXPECT_THROW(CODEC.version_parse(hex_cells("01 21 01 05 00 00 30 39 00 00 00 07 FF FF FF"), w), RangeError);
  EXPECT_EQ(w.unique_id_mid, 7);
  EXPECT_EQ(w.unique_id_high, 0);
}

TEST(TripodParsers, Settings) {
  struct Case {
    const char* reply;
    LibTripodSettings want;
  };
  // Any non-zero flag byte reads as true, as the 02 case shows. That case also has no checksum
  // bytes and still parses, so the parser does not need them.
  for (const Case& c : {Case{"04 01 00 1E 00 FA 01 1D", {true, 30, 250}}, Case{"04 02 00 1E 00 FA", {true, 30, 250}},
                        Case{"04 00 FF FF 00 00 02 02", {false, 65535, 0}}}) {
    LibTripodSettings s;
    CODEC.settings_parse(hex_cells(c.reply), s);
    EXPECT_EQ(s, c.want) << c.reply;
  }
  LibTripodSettings t;
  // The third field is cut to one byte; the two fields before it stay written.
  EXPECT_THROW(CODEC.settings_parse(hex_cells("04 01 00 1E 00"), t), RangeError);
  EXPECT_EQ(t, (LibTripodSettings{true, 30, 0}));
}

}  // namespace
}  // namespace daderuvid
