// The byte helpers of the three families side by side: each family reads its
// fields with its own signedness, so the tables list all three per pattern.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/dolly.h"
#include "daderuvid/protocol/generated/jib.h"
#include "daderuvid/protocol/generated/slide_module.h"
#include "daderuvid/protocol/generated/slide_module_util.h"
#include "tests/daderuvid/protocol/family_codec_steps.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using codec_test::error_of;
using testsupport::hex_cells;
using testsupport::to_hex;

using Reader = std::function<std::int64_t(std::span<const std::int64_t>, std::int64_t)>;

// Holds one family's readers as std::function members, so that a table row can pick a reader by
// member pointer and apply it to whichever family the loop is on.
struct Family {
  const char* name;
  Reader make16b, make32b, make_u32b, make_u24b;
};

// The order slide module, jib, dolly is relied on by SignednessTable, which lines up its expected
// values by the same index.
const Family FAMILIES[] = {
    {"slide module", LibSlideModuleUtil::make16b, LibSlideModuleUtil::make32b, LibSlideModuleUtil::make_u32b,
     LibSlideModuleUtil::make_u24b},
    {"jib", jib::util_make16b, jib::util_make32b, jib::util_make_u32b, jib::util_make_u24b},
    {"dolly", dolly::util_make16b, dolly::util_make32b, dolly::util_make_u32b, dolly::util_make_u24b},
};

TEST(FamilyReaders, SignednessTable) {
  struct Case {
    const char* bytes;
    Reader Family::*reader;
    const char* reader_name;
    std::int64_t slide_module, jib, dolly;
  };
  // The families part ways where the top bit is set. 80 00 is 32768, and the slide module and the
  // jib subtract 65536 to get -32768 while the dolly keeps it. At 32 bits the slide module alone
  // is signed in make32b. The rows with the top bit clear, and those of the unsigned readers,
  // agree across all three.
  const Case cases[] = {
      {"80 00", &Family::make16b, "make16b", -32768, -32768, 32768},
      {"FF FE", &Family::make16b, "make16b", -2, -2, 65534},
      {"7F FF", &Family::make16b, "make16b", 32767, 32767, 32767},
      {"FF FF FF FF", &Family::make32b, "make32b", -1, 4294967295, 4294967295},
      {"80 00 00 00", &Family::make32b, "make32b", -2147483648LL, 2147483648LL, 2147483648LL},
      {"00 00 01 2C", &Family::make32b, "make32b", 300, 300, 300},
      {"FF FF FF FF", &Family::make_u32b, "make_u32b", 4294967295, 4294967295, 4294967295},
      {"00 00 01 2C", &Family::make_u32b, "make_u32b", 300, 300, 300},
      {"FF FF FF", &Family::make_u24b, "make_u24b", 16777215, 16777215, 16777215},
  };
  for (const Case& c : cases) {
    // Read from offset 1 behind a filler byte, as the parsers read fields.
    const Cells cells = hex_cells(std::string("AA ") + c.bytes);
    const std::int64_t expected[] = {c.slide_module, c.jib, c.dolly};
    for (int f = 0; f < 3; ++f) {
      // The inner parentheses are required: a call binds tighter than the member-pointer operator,
      // so the reader has to be selected before it is called.
      EXPECT_EQ((FAMILIES[f].*c.reader)(cells, 1), expected[f]) << FAMILIES[f].name << " " << c.reader_name << " "
                                                                 << c.bytes;
    }
  }
}

TEST(FamilyReaders, PositionsAreChecked) {
  const Cells cells = hex_cells("01 02 03");
  for (const Family& f : FAMILIES) {
    EXPECT_EQ(error_of<RangeError>([&] { f.make16b(cells, -1); }), "negative index: -1") << f.name;
    // Four bytes from position 0 of three cells run out at index 3, whereas the 24-bit read below
    // uses exactly the three cells there are.
    EXPECT_EQ(error_of<RangeError>([&] { f.make32b(cells, 0); }), "index 3 out of range for length 3") << f.name;
    EXPECT_EQ(f.make_u24b(cells, 0), 0x010203) << f.name;
  }
}

TEST(FamilyReaders, SameReplyDifferentSign) {
  // Bytes 4..7 of a version reply read FF FF FF FF: -1 for the slide module,
  // 4294967295 for the jib and the dolly.
  const Cells reply = hex_cells("01 23 81 02 FF FF FF FF 00 00 00 01 80 00 00 00");
  // One reply goes through all three parsers, so a difference between the records can come only
  // from how each family reads its fields. Cells 12 to 15 hold 80 00 00 00, which gives the high
  // id its two readings.
  LibSlideModuleSliderVersionData s;
  LibSlideModule().version_info_parse(reply, s);
  LibJibVersionData j;
  LibJib().version_info_parse(reply, j);
  LibDollyDollyVersionData d;
  LibDolly().version_info_parse(reply, d);
  EXPECT_EQ(s.unique_id_low, -1);
  EXPECT_EQ(s.unique_id_high, -2147483648LL);
  EXPECT_EQ(j.unique_id_low, 4294967295);
  EXPECT_EQ(j.unique_id_high, 2147483648LL);
  EXPECT_EQ(d.unique_id_low, 4294967295);
  EXPECT_EQ(d.unique_id_high, 2147483648LL);
  // The firmware bytes come out the same whatever the 16-bit reader's sign.
  for (auto [major, minor] : {std::pair{s.firmware_version_major, s.firmware_version_minor},
                              std::pair{j.firmware_version_major, j.firmware_version_minor},
                              std::pair{d.firmware_version_major, d.firmware_version_minor}}) {
    // Cells 2 and 3 are 81 02. Taken together they are 33026 unsigned or -32510 signed, and the
    // major number must come out as 0x81 = 129 in either case.
    EXPECT_EQ(major, 129);
    EXPECT_EQ(minor, 2);
  }
}

TEST(FamilyBitTests, OnTheByte0x80) {
  using BitTest = std::function<std::int64_t(std::int64_t, std::int64_t)>;
  // The slide module's check_bit goes through a lambda returning an integer, so its result
  // compares with 1 and 0 like the others.
  const struct {
    const char* name;
    BitTest test;
  } tests[] = {
      {"slide module", [](std::int64_t r, std::int64_t b) -> std::int64_t { return LibSlideModuleUtil::check_bit(r, b); }},
      {"jib", jib::util_check_bit},
      {"dolly", dolly::util_check_bit},
      {"dolly get_bit_value", dolly::get_bit_value},
  };
  for (const auto& t : tests) {
    EXPECT_EQ(t.test(0x80, 7), 1) << t.name;
    EXPECT_EQ(t.test(0x80, 0), 0) << t.name;
    // 0x80 has bit 7 set and nothing above it. Positions 64 and 100 lie beyond the 64-bit value
    // and must give 0, not the undefined result of an oversized shift.
    EXPECT_EQ(t.test(0x80, 64), 0) << t.name;
    EXPECT_EQ(t.test(0xFF, 100), 0) << t.name;
    EXPECT_EQ(error_of<ArgumentError>([&] { t.test(0x80, -1); }), "negative shift: -1") << t.name;
  }
}

TEST(FamilyPackers, JibAndDollyStoreTheSlideModulesBytes) {
  using Writer = std::function<void(std::span<std::int64_t>, std::int64_t, std::int64_t)>;
  const struct {
    const char* name;
    Writer put16b, put32b;
  } families[] = {
      {"slide module", LibSlideModuleUtil::put16b, LibSlideModuleUtil::put32b},
      {"jib", jib::util_put16b, jib::util_put32b},
      {"dolly", dolly::util_put16b, dolly::util_put32b},
  };
  for (const auto& f : families) {
    SCOPED_TRACE(f.name);
    Cells b(8, 0);
    f.put16b(b, 2, 0x1234);
    EXPECT_EQ(to_hex(b), "00 00 12 34 00 00 00 00");
    // 65536 + 0x5678 is 0x15678; bit 16 does not fit in two bytes and is dropped.
    f.put16b(b, 2, 65536 + 0x5678);
    EXPECT_EQ(to_hex(b), "00 00 56 78 00 00 00 00");
    // Writing at 0 must leave cells 2 and 3 alone, so the 56 78 stored earlier is still expected.
    f.put16b(b, 0, -1);
    EXPECT_EQ(to_hex(b), "FF FF 56 78 00 00 00 00");
    Cells w(8, 0);
    // -1060 in 32-bit two's complement is FF FF FB DC. The write below covers cells 0 to 3 and so
    // replaces the first FF, but keeps the FF FB DC after it.
    f.put32b(w, 3, -1060);
    EXPECT_EQ(to_hex(w), "00 00 00 FF FF FB DC 00");
    f.put32b(w, 0, 0x1234567890LL);  // bits above 31 dropped
    EXPECT_EQ(to_hex(w), "34 56 78 90 FF FB DC 00");
    // Past the end: the bytes before the failing position stay stored.
    Cells shortbuf(6, 0);
    EXPECT_EQ(error_of<RangeError>([&] { f.put32b(shortbuf, 4, 0x01020304); }), "index 6 out of range for length 6");
    EXPECT_EQ(to_hex(shortbuf), "00 00 00 00 01 02");
    EXPECT_EQ(error_of<RangeError>([&] { f.put16b(shortbuf, -1, 0); }), "negative index: -1");
  }
}

TEST(FamilyChecksums, SumOfTheCellsBeforeLen) {
  using Checksum = std::function<std::int64_t(std::span<std::int64_t>, std::int64_t)>;
  const struct {
    const char* name;
    Checksum append;
  } families[] = {
      {"slide module", LibSlideModule::append_checksum},
      {"jib", LibJib::append_checksum},
      {"dolly", dolly::append_checksum},
  };
  // The 16-bit sum goes into the two cells at len, high byte first: three FF cells add up to 765,
  // stored as 02 FD. With len 0 nothing is summed, and the zero sum overwrites the 05 05 at the
  // start.
  const struct {
    const char* before;
    std::int64_t len;
    const char* after;
  } cases[] = {
      {"02 15 00 00", 2, "02 15 00 17"},
      {"02 0F 00 00", 2, "02 0F 00 11"},
      {"05 05 00 00", 0, "00 00 00 00"},
      {"FF FF FF 00 00", 3, "FF FF FF 02 FD"},
  };
  for (const auto& f : families) {
    for (const auto& c : cases) {
      Cells b = hex_cells(c.before);
      EXPECT_EQ(f.append(b, c.len), 0) << f.name;
      EXPECT_EQ(to_hex(b), c.after) << f.name << " " << c.before;
    }
    // A sum of 65536 or more keeps its low 16 bits.
    Cells big{65535, 2, 0, 0};
    // 65535 + 2 is 65537, whose low 16 bits are 1. The first cell still holds 65535, which the hex
    // text shows by its low byte, FF.
    f.append(big, 2);
    EXPECT_EQ(to_hex(big), "FF 02 00 01") << f.name;
    Cells b = hex_cells("02 15 00 00");
    // With length -1 the checksum would have to go to cell -1, and that is the index the error
    // reports.
    EXPECT_EQ(error_of<RangeError>([&] { f.append(b, -1); }), "negative index: -1") << f.name;
  }
}

}  // namespace
}  // namespace daderuvid
