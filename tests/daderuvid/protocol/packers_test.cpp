/*
 * Checks the byte writers and readers of the head and slide codecs one field at a time. A buffer
 * is a run of 64-bit cells standing for bytes, most significant first, so a cell can hold a value
 * that no byte could, and some cases rely on that. The functions are wrapped in the Writer and
 * Reader aliases so that one loop can drive both classes from a table. Writers are judged by the
 * hex text of the whole buffer, readers by the integer they return, and failures by the message
 * error_of hands back.
 */
#include "daderuvid/protocol/generated/head_module_util.h"
#include "daderuvid/protocol/generated/slide_module_util.h"

#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/dartcore.h"
#include "tests/daderuvid/protocol/codec_test_support.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using codec_test::error_of;

using testsupport::hex_cells;
using testsupport::to_hex;

using Writer = std::function<void(std::span<std::int64_t>, std::int64_t, std::int64_t)>;
using Reader = std::function<std::int64_t(std::span<const std::int64_t>, std::int64_t)>;

TEST(Packers, WritersOfBothClassesGiveTheSameBytes) {
  struct Case {
    std::int64_t val;
    const char* bytes32;
    const char* bytes16;
  };
  // Values wider than the field lose their high bits: 0x100000005 keeps 00 00 00 05, and the
  // smallest 64-bit integer, whose one set bit is bit 63, becomes all zeros.
  const Case cases[] = {
      {0x12345678, "12 34 56 78", "56 78"}, {-1, "FF FF FF FF", "FF FF"},       {-2, "FF FF FF FE", "FF FE"},
      {0x100000005LL, "00 00 00 05", "00 05"}, {300, "00 00 01 2C", "01 2C"},   {0x12345, "00 01 23 45", "23 45"},
      {std::numeric_limits<std::int64_t>::min(), "00 00 00 00", "00 00"},
  };
  // Head comes first and slide second in both arrays, because the failure text derives the class
  // name from the index k.
  const Writer put32[] = {LibHeadModuleUtil::put32b, LibSlideModuleUtil::put32b};
  const Writer put16[] = {LibHeadModuleUtil::put16b, LibSlideModuleUtil::put16b};
  for (const Case& c : cases) {
    for (int k = 0; k < 2; ++k) {
      // Writing four bytes at position 1 of six cells leaves a zero cell on either side, so a
      // wrong start or a fifth byte shows up in the compared text.
      Cells buf(6, 0);
      put32[k](buf, 1, c.val);
      EXPECT_EQ(to_hex(buf), std::string("00 ") + c.bytes32 + " 00") << c.val << (k ? " slide" : " head");
      Cells buf16(2, 0);
      put16[k](buf16, 0, c.val);
      EXPECT_EQ(to_hex(buf16), c.bytes16) << c.val << (k ? " slide" : " head");
    }
  }
}

TEST(Packers, Readers) {
  struct Case {
    const char* name;
    Reader read;
    const char* bytes;
    std::int64_t expected;
  };
  // The signed rows sit on both sides of the sign bit. For 24 bits, 80 00 00 is 8388608, which
  // becomes 8388608 - 16777216 = -8388608, while 7F FF FF stays 8388607.
  const Case cases[] = {
      {"head make32b", LibHeadModuleUtil::make32b, "FF FF FF FF", -1},
      {"head make32b", LibHeadModuleUtil::make32b, "80 00 00 00", -2147483648LL},
      {"head make32b", LibHeadModuleUtil::make32b, "7F FF FF FF", 2147483647},
      {"slide make32b", LibSlideModuleUtil::make32b, "FF FF FF FF", -1},
      {"slide make32b", LibSlideModuleUtil::make32b, "80 00 00 00", -2147483648LL},
      {"slide make32b", LibSlideModuleUtil::make32b, "7F FF FF FF", 2147483647},
      {"slide make_u32b", LibSlideModuleUtil::make_u32b, "FF FF FF FF", 4294967295LL},
      {"slide make_u32b", LibSlideModuleUtil::make_u32b, "12 34 56 78", 0x12345678},
      {"head make_u24b", LibHeadModuleUtil::make_u24b, "FF FF FF", 16777215},
      {"slide make_u24b", LibSlideModuleUtil::make_u24b, "FF FF FF", 16777215},
      {"head make_s24b", LibHeadModuleUtil::make_s24b, "FF FF FF", -1},
      {"head make_s24b", LibHeadModuleUtil::make_s24b, "80 00 00", -8388608},
      {"head make_s24b", LibHeadModuleUtil::make_s24b, "7F FF FF", 8388607},
      {"head make16b", LibHeadModuleUtil::make16b, "FF FF", -1},
      {"head make16b", LibHeadModuleUtil::make16b, "80 00", -32768},
      {"head make16b", LibHeadModuleUtil::make16b, "7F FF", 32767},
      {"head make16b", LibHeadModuleUtil::make16b, "01 2C", 300},
      {"slide make16b", LibSlideModuleUtil::make16b, "FF FF", -1},
      {"slide make16b", LibSlideModuleUtil::make16b, "80 00", -32768},
      {"slide make16b", LibSlideModuleUtil::make16b, "7F FF", 32767},
      {"slide make16b", LibSlideModuleUtil::make16b, "01 2C", 300},
      {"head make_s8b", LibHeadModuleUtil::make_s8b, "FF", -1},
      {"head make_s8b", LibHeadModuleUtil::make_s8b, "80", -128},
      {"head make_s8b", LibHeadModuleUtil::make_s8b, "7F", 127},
  };
  for (const Case& c : cases) {
    // Read at base 1 behind a leading byte, so the base is honoured.
    Cells buf = hex_cells(std::string("AA ") + c.bytes);
    EXPECT_EQ(c.read(buf, 1), c.expected) << c.name << " of " << c.bytes;
  }
}

TEST(Packers, CellsOutsideByteRange) {
  // The slide's unsigned readers cut the combined value; make_s8b cuts its cell.
  EXPECT_EQ(LibSlideModuleUtil::make_u24b(Cells{0x1FF, 0, 0}, 0), 0xFF0000);
  // 0x1FF shifted left by 16 is 0x1FF0000. The head returns it whole, while the slide keeps the
  // low 24 bits and so loses bit 24.
  EXPECT_EQ(LibHeadModuleUtil::make_u24b(Cells{0x1FF, 0, 0}, 0), 0x1FF0000);
  // 0x17F cut to eight bits is 0x7F, whose sign bit is clear, so the result is 127.
  EXPECT_EQ(LibHeadModuleUtil::make_s8b(Cells{0x17F}, 0), 127);
  // The cell -1 fills every bit from 24 upwards; cutting the sum to 32 bits leaves FF 00 00 00
  // read as unsigned.
  EXPECT_EQ(LibSlideModuleUtil::make_u32b(Cells{-1, 0, 0, 0}, 0), 0xFF000000LL);
  // The head's make16b tests v > 32767, the slide's bit 15: a cell of 0x180 differs.
  EXPECT_EQ(LibHeadModuleUtil::make16b(Cells{0x180, 0}, 0), 0x18000 - 65536);
  // 0x18000 is 98304: it is above 32767 and also has bit 15 set, so both conditions hold and both
  // readers return 32768.
  EXPECT_EQ(LibSlideModuleUtil::make16b(Cells{0x180, 0}, 0), 0x18000 - 65536);
  EXPECT_EQ(LibHeadModuleUtil::make16b(Cells{0x100, 0}, 0), 0x10000 - 65536);
  // 0x10000 is above 32767 but has bit 15 clear, so the head subtracts 65536 and returns 0 while
  // the slide returns 65536 unchanged.
  EXPECT_EQ(LibSlideModuleUtil::make16b(Cells{0x100, 0}, 0), 0x10000);
}

// A stored -1 comes back as -1 from a signed reader alone. Code that compares a field with -1 must
// therefore know which reader filled it, since the unsigned one gives 4294967295 for the same four
// FF cells.
TEST(Packers, FieldWrittenWithMinusOneReadsBackByWidth) {
  Cells buf(4, 0);
  LibHeadModuleUtil::put32b(buf, 0, -1);
  EXPECT_EQ(LibHeadModuleUtil::make32b(buf, 0), -1);
  EXPECT_EQ(LibSlideModuleUtil::make_u32b(buf, 0), 4294967295LL);
  LibSlideModuleUtil::put16b(buf, 0, -1);
  EXPECT_EQ(LibSlideModuleUtil::make16b(buf, 0), -1);
}

TEST(Packers, CheckBit) {
  EXPECT_TRUE(LibSlideModuleUtil::check_bit(10, 1));
  EXPECT_FALSE(LibSlideModuleUtil::check_bit(10, 0));
  // Bit 63 is the sign bit, the highest position a 64-bit value has, so -1 has it set and the
  // largest positive value does not.
  EXPECT_TRUE(LibSlideModuleUtil::check_bit(-1, 63));
  EXPECT_FALSE(LibSlideModuleUtil::check_bit(std::numeric_limits<std::int64_t>::max(), 63));
  // Positions of 64 and up count as clear, even for -1. C++ leaves a shift by the full width or
  // more undefined, so this result cannot come from a plain shift.
  EXPECT_FALSE(LibSlideModuleUtil::check_bit(5, 64));
  EXPECT_FALSE(LibSlideModuleUtil::check_bit(-1, 1000));
  EXPECT_EQ(error_of<ArgumentError>([] { LibSlideModuleUtil::check_bit(5, -1); }), "negative shift: -1");
}

TEST(Packers, PositionsAreChecked) {
  Cells buf(6, 0);
  const Writer writers[] = {LibHeadModuleUtil::put32b, LibHeadModuleUtil::put16b, LibSlideModuleUtil::put32b,
                            LibSlideModuleUtil::put16b};
  for (const Writer& w : writers) {
    EXPECT_EQ(error_of<RangeError>([&] { w(buf, -1, 0); }), "negative index: -1");
  }
  const Reader readers[] = {LibHeadModuleUtil::make32b,   LibHeadModuleUtil::make_u24b, LibHeadModuleUtil::make_s24b,
                            LibHeadModuleUtil::make16b,   LibHeadModuleUtil::make_s8b,  LibSlideModuleUtil::make_u32b,
                            LibSlideModuleUtil::make32b,  LibSlideModuleUtil::make_u24b, LibSlideModuleUtil::make16b};
  for (const Reader& r : readers) {
    EXPECT_EQ(error_of<RangeError>([&] { r(buf, -1); }), "negative index: -1");
  }
  // A 32-bit field two cells before the end fails on its third byte, after
  // writing the first two.
  Cells tail(6, 0);
  // Position 4 of six cells has room for 11 and 22; the third byte would go to index 6, which is
  // the index the message names.
  EXPECT_EQ(error_of<RangeError>([&] { LibHeadModuleUtil::put32b(tail, 4, 0x11223344); }),
            "index 6 out of range for length 6");
  EXPECT_EQ(to_hex(tail), "00 00 00 00 11 22");
  EXPECT_EQ(error_of<RangeError>([&] { LibSlideModuleUtil::put32b(tail, 4, 0x55667788); }),
            "index 6 out of range for length 6");
  EXPECT_EQ(to_hex(tail), "00 00 00 00 55 66");
  // The readers meet the same limit: cells 4 and 5 exist, and index 6 is the first one out of
  // range.
  EXPECT_EQ(error_of<RangeError>([&] { LibSlideModuleUtil::make32b(tail, 4); }),
            "index 6 out of range for length 6");
  EXPECT_EQ(error_of<RangeError>([&] { LibHeadModuleUtil::make32b(tail, 4); }),
            "index 6 out of range for length 6");
}

}  // namespace
}  // namespace daderuvid
