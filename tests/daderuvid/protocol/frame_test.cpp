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

using testsupport::hex_bytes;
using testsupport::hex_cells;
using testsupport::to_hex;

Cells repeated(std::size_t count, std::int64_t cell) { return Cells(count, cell); }

TEST(Frame, AppendChecksumClosesTheFrame) {
  Cells ptr{2, 1, 0, 0};
  EXPECT_EQ(DaderuvidDore::append_checksum(ptr, 2), 0);
  EXPECT_EQ(to_hex(ptr), "02 01 00 03");

  Cells empty_frame{9, 9};
  DaderuvidDore::append_checksum(empty_frame, 0);
  EXPECT_EQ(to_hex(empty_frame), "00 00");
}

TEST(Frame, AppendChecksumAddsWholeCells) {
  // -1 counts whole: the stored sum is 256 below the byte sum of what is sent.
  Cells ptr{3, 5, -1, 0, 0};
  DaderuvidDore::append_checksum(ptr, 3);
  EXPECT_EQ(ptr[3], 0x00);
  EXPECT_EQ(ptr[4], 0x07);
  Cells packet = hex_cells(to_hex(ptr));
  EXPECT_EQ(DaderuvidDore::checksum_control(packet, 5), 1);
}

TEST(Frame, AppendChecksumPositionsAreChecked) {
  Cells short_buf{2, 1, 0};
  EXPECT_EQ(error_of<RangeError>([&] { DaderuvidDore::append_checksum(short_buf, 2); }),
            "index 3 out of range for length 3");
  EXPECT_EQ(to_hex(short_buf), "02 01 00");  // the high byte was written before the failure
  Cells buf(4, 0);
  EXPECT_EQ(error_of<RangeError>([&] { DaderuvidDore::append_checksum(buf, -3); }), "negative index: -3");
}

TEST(Frame, ChecksumControl) {
  struct Case {
    std::string frame;
    std::int64_t len;
    std::int64_t expected;
  };
  std::string ff129 = to_hex(repeated(129, 0xFF)) + " 80 7F";
  std::string ff258 = to_hex(repeated(258, 0xFF)) + " 00 FE";
  const Case cases[] = {
      {"02 01 00 03", 4, 0}, {"02 01 00 04", 4, 1}, {"05 10 00 15", 4, 0}, {"00 00", 2, 0}, {"00 01", 2, 1},
      {"", 0, -1},           {"", 1, -1},           {"", -5, -1},          {"02 01 00 03", 1, -1},
      {ff129, 131, 0},       {ff258, 260, 0},       {"02 01 00 03 77", 4, 0},  // extra cells are ignored
      {"02 02 00 04", 4, 0}, {"01 00", 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaderuvidDore::checksum_control(hex_cells(c.frame), c.len), c.expected)
        << c.frame.substr(0, 20) << " len " << c.len;
    EXPECT_EQ(DaderuvidDore::checksum_control(hex_bytes(c.frame), c.len), c.expected)
        << "bytes " << c.frame.substr(0, 20) << " len " << c.len;
  }
}

TEST(Frame, ChecksumControlWithALenBeyondTheFrame) {
  EXPECT_EQ(error_of<RangeError>([] { DaderuvidDore::checksum_control(hex_cells("02 01 00 03"), 5); }),
            "index 4 out of range for length 4");  // the stored sum would lie past the end
  EXPECT_EQ(error_of<RangeError>([] { DaderuvidDore::checksum_control(hex_bytes("02 01"), 9); }),
            "index 2 out of range for length 2");
}

TEST(Frame, Put16bAndMake16b) {
  struct Case {
    std::int64_t val;
    const char* bytes;
  };
  for (const Case& c : {Case{-1, "FF FF"}, Case{0x12345, "23 45"}, Case{0, "00 00"}, Case{0xABCD, "AB CD"},
                        Case{-65536, "00 00"}}) {
    Cells buf(3, 0);
    dore::put16b(buf, 1, c.val);
    EXPECT_EQ(to_hex(buf), std::string("00 ") + c.bytes) << c.val;
  }
  EXPECT_EQ(dore::make16b(hex_cells("FF FF"), 0), 65535);
  EXPECT_EQ(dore::make16b(hex_cells("00 12 34"), 1), 0x1234);
  EXPECT_EQ(error_of<RangeError>([] { dore::make16b(hex_cells("FF FF"), -1); }), "negative index: -1");
  EXPECT_EQ(error_of<RangeError>([] { dore::make16b(hex_cells("FF FF"), 1); }),
            "index 2 out of range for length 2");
  Cells one(1, 0);
  EXPECT_EQ(error_of<RangeError>([&] { dore::put16b(one, -1, 5); }), "negative index: -1");
}

TEST(Frame, BuiltFrameVerifies) {
  // Any frame closed by append_checksum verifies, whatever its byte values.
  Cells ptr(40, 0);
  ptr[0] = 38;
  for (int i = 1; i < 38; ++i) ptr[static_cast<std::size_t>(i)] = (i * 37) & 0xFF;
  DaderuvidDore::append_checksum(ptr, 38);
  EXPECT_EQ(DaderuvidDore::checksum_control(ptr, 40), 0);
  ptr[5] ^= 1;
  EXPECT_EQ(DaderuvidDore::checksum_control(ptr, 40), 1);
}

}  // namespace
}  // namespace daderuvid
