// The EXIF orientation reader: TIFF structures and JPEG heads built byte by
// byte for the odd cases, the committed photo fixtures (checked against what
// exiftool reads), the bounded file read and the turn each orientation asks for.

#include "app/core/exif_orientation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/app/core/tiff_bytes.h"
#include "tests/capture/capture_fixtures.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::ByteOrder;
using testing::entries_with_orientation_at;
using testing::jpeg_head;
using testing::TempDir;
using testing::tiff;
using testing::TiffEntry;
using testing::TiffOptions;

using namespace std::literals;

// Tests the reader from the inside out: tiff_orientation on a bare TIFF structure at a given base,
// orientation_in on the head of a photo, photo_orientation on a file, and upright_angle on the
// number found. Most inputs are built in memory, so one byte can be cut or changed at a time.
// Whatever cannot be read must come back as an empty optional, never as an exception or a guessed
// value.
constexpr std::optional<int> NONE = std::nullopt;

TEST(TiffOrientation, EveryValueInBothByteOrders) {
  for (const ByteOrder order : {ByteOrder::II, ByteOrder::MM}) {
    for (int v = 0; v <= 10; ++v) {
      // The tag stands between two others, and out of numeric order, so the reader has to walk the
      // entries without relying on sorting.
      const std::string bytes =
          tiff({{256, 4000}, {274, static_cast<std::uint16_t>(v)}, {257, 3000}}, {.order = order});
      // 0, 9 and 10 are just outside the valid range and must count as no orientation.
      const std::optional<int> want = v >= 1 && v <= 8 ? std::optional<int>(v) : NONE;
      EXPECT_EQ(tiff_orientation(bytes), want) << "value " << v << (order == ByteOrder::II ? " II" : " MM");
    }
  }
}

// base is where the TIFF header begins in bytes. Directory offsets count from there: with base 4
// and offset 12 the directory lies at byte 16.
struct TiffCase {
  const char* name;
  std::string bytes;
  std::size_t base;
  std::optional<int> want;
};

// Takes a string_view so that prefixes with zero bytes inside, written with the sv suffix, arrive
// whole.
std::string with_prefix(std::string_view prefix, const std::string& tail) {
  return std::string(prefix) + tail;
}

// drop must not exceed the length, or the unsigned subtraction wraps and resize throws.
std::string cut(std::string s, std::size_t drop) {
  s.resize(s.size() - drop);
  return s;
}

// At most 200 entries are read: the tag at index 199 is found, at index 200 it is not. The first
// orientation entry decides, even when its value is out of range and a good one follows.
TEST(TiffOrientation, OddStructures) {
  // 26 bytes long, with the value at bytes 18 and 19. Cutting 7 leaves 19 bytes and half a value;
  // cutting 6 leaves 20, just enough.
  const std::string six = tiff({{274, 6}});
  // The entry with its value field: count (2) + 12 + next link (4) after the header.
  const TiffCase cases[] = {
      {"plain", six, 0, 6},
      {"duplicate tag, first out of range", tiff({{274, 12}, {274, 6}}), 0, NONE},
      {"duplicate tag, first in range", tiff({{274, 3}, {274, 6}}), 0, 3},
      {"entry 200 of 250 is read", tiff(entries_with_orientation_at(250, 199, 8)), 0, 8},
      {"entry 201 of 250 is not", tiff(entries_with_orientation_at(250, 200, 8)), 0, NONE},
      {"count past the bytes, entry present", tiff({{1, 0}, {274, 6}}, {.count = 40}), 0, 6},
      {"count past the bytes, entry absent", tiff({{1, 0}, {2, 0}}, {.count = 40}), 0, NONE},
      {"no orientation entry", tiff({{256, 1}, {257, 2}}), 0, NONE},
      {"empty directory", tiff({}), 0, NONE},
      {"magic number not examined", tiff({{274, 8}}, {.magic = 0x1234}), 0, 8},
      {"directory further on", tiff({{274, 3}}, {.ifd_offset = 40}), 0, 3},
      {"directory inside the header", tiff({{274, 3}}, {.ifd_offset = 2}), 0, NONE},
      {"other byte-order mark", with_prefix("IM", six.substr(2)), 0, NONE},
      {"lower-case mark", with_prefix("ii", six.substr(2)), 0, NONE},
      {"seven bytes", six.substr(0, 7), 0, NONE},
      {"header only", six.substr(0, 8), 0, NONE},
      {"count cut in half", six.substr(0, 9), 0, NONE},
      {"value field cut", cut(six, 4 + 3), 0, NONE},
      {"value field whole, rest cut", cut(six, 4 + 2), 0, 6},
      {"directory offset past the end", with_prefix("II*\0\x64\0\0\0"sv, six.substr(8)), 0, NONE},
      {"directory offset 2^32 - 1", with_prefix("II*\0\xFF\xFF\xFF\xFF"sv, six.substr(8)), 0, NONE},
      {"header after junk", with_prefix("junkjunk12", six), 10, 6},
      {"offsets count from base", with_prefix("0123", tiff({{274, 8}}, {.ifd_offset = 12})), 4, 8},
      {"base at the end", six, six.size(), NONE},
      {"base past the end", six, six.size() + 5, NONE},
      {"base near the top of size_t", six, SIZE_MAX - 3, NONE},
      {"empty block", "", 0, NONE},
  };
  for (const TiffCase& c : cases) {
    // With a base of SIZE_MAX - 3, adding the 8 header bytes wraps round to 4, so a bounds check
    // by plain addition would wrongly pass.
    EXPECT_EQ(tiff_orientation(c.bytes, c.base), c.want) << c.name;
  }
}

TEST(TiffOrientation, TheBigEndianValueIsTheFirstHalfOfTheField) {
  // A value field of 00 06 00 03: big-endian it reads 6, never 3.
  std::string bytes = tiff({{274, 6}}, {.order = ByteOrder::MM});
  // The entry starts at byte 10 and its value field at 18, so these two writes fill bytes 20 and
  // 21, the unused half. Read as one 32-bit number the field would give 393219.
  bytes[8 + 2 + 10] = 0x00;
  bytes[8 + 2 + 11] = 0x03;
  EXPECT_EQ(tiff_orientation(bytes), 6);
  std::string little = tiff({{274, 6}});
  // Little-endian the field is now 06 00 03 00; a 32-bit read would give 196614 instead of 6.
  little[8 + 2 + 10] = 0x03;
  EXPECT_EQ(tiff_orientation(little), 6);
}

struct HeadCase {
  const char* name;
  std::string head;
  std::optional<int> want;
};

// The first bytes choose the path: a byte-order mark means a TIFF at offset 0, FF D8 means a
// search for the Exif marker, anything else gives none. Once a marker is found there is no second
// try at a later one.
TEST(OrientationIn, PhotoHeads) {
  // The s suffix keeps zero bytes inside a literal; without it the string would end at the first
  // of them.
  const HeadCase cases[] = {
      {"raw, little-endian", tiff({{274, 6}}), 6},
      {"raw, big-endian", tiff({{274, 8}}, {.order = ByteOrder::MM}), 8},
      {"JPEG with its Exif block", jpeg_head(tiff({{274, 3}}, {.order = ByteOrder::MM})), 3},
      {"JPEG, Exif after other segments", jpeg_head(tiff({{274, 8}}), std::string(500, '\x11')), 8},
      {"JPEG without an Exif block", "\xFF\xD8\xFF\xE0\x00\x10JFIF\0"s + std::string(100, '\x20'), NONE},
      {"the word without its two zeros",
       "\xFF\xD8 Exif\x01\x00"s + tiff({{274, 6}}) + std::string(testing::EXIF_MARKER) + tiff({{274, 3}}), 3},
      {"the first marker counts, even when its TIFF is broken",
       jpeg_head("XX" + std::string(20, '\x00')) + std::string(testing::EXIF_MARKER) + tiff({{274, 6}}),
       NONE},
      {"the first marker counts, wherever it lies",
       jpeg_head(tiff({{274, 3}})) + std::string(testing::EXIF_MARKER) + tiff({{274, 6}}), 3},
      {"Exif block cut short", cut(jpeg_head(tiff({{274, 6}})), 10), NONE},
      {"TIFF not at the start of another kind", "GIF89a" + tiff({{274, 6}}), NONE},
      {"JPEG start marker alone", "\xFF\xD8", NONE},
      {"one byte", "I", NONE},
      {"two bytes of a raw", "II", NONE},
      {"empty", "", NONE},
  };
  for (const HeadCase& c : cases) {
    EXPECT_EQ(orientation_in(c.head), c.want) << c.name;
  }
}

// What exiftool reads as the orientation number; empty when the file has none.
std::string exiftool_orientation(const std::filesystem::path& file) {
  TempDir tmp;
  const std::filesystem::path out = tmp / "orientation.txt";
  // -s3 prints the bare value without the tag's name and -n the number instead of a description;
  // the output goes through a file because std::system returns only a status.
  const std::string command = "exiftool -s3 -n -Orientation '" + file.string() + "' > '" + out.string() + "'";
  // Without this check a missing exiftool would look like a file without an orientation, since
  // both leave the text empty.
  EXPECT_EQ(std::system(command.c_str()), 0) << "exiftool is needed (scripts/bootstrap installs it)";
  std::string text = tmp.read(out);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(PhotoOrientation, FixturesAgreeWithExiftool) {
  const struct {
    const char* file;
    std::optional<int> want;
  } cases[] = {
      {"landscape.jpg", 1},   {"upside3.jpg", 3},     {"portrait6.jpg", 6}, {"portrait8.jpg", 8},
      {"portrait_mm.nef", 6}, {"portrait_ii.nef", 8}, {"small.jpg", NONE},  {"raw_like.nef", NONE},
  };
  for (const auto& c : cases) {
    const std::filesystem::path file = capture_test::photo_fixture(c.file);
    EXPECT_EQ(photo_orientation(file), c.want) << c.file;
    // to_string turns the expected number into exiftool's form, and no orientation into its empty
    // output.
    EXPECT_EQ(exiftool_orientation(file), c.want ? std::to_string(*c.want) : std::string()) << c.file;
  }
}

TEST(PhotoOrientation, OneReadOfTheFirst256KiB) {
  TempDir tmp;
  // The Exif block ends with the orientation's value field: exactly at the last
  // byte read, then one byte later.
  const std::string block =
      std::string(testing::EXIF_MARKER) + cut(tiff({{274, 6}}, {.order = ByteOrder::MM}), 6);
  // With shift 0 the value's last byte is at index 262143, the last one read; with shift 1 it is
  // at 262144 and the value is cut in half.
  for (const std::size_t shift : {std::size_t{0}, std::size_t{1}}) {
    std::string file = "\xFF\xD8";
    // Keeps the JPEG start and pads so that the block ends exactly at the limit plus shift.
    file.resize(ORIENTATION_READ_LIMIT - block.size() + shift, '\x55');
    file += block;
    // The file goes on past the block, so it is the read limit and not the end of the file that
    // cuts the value.
    file += std::string(1000, '\x55');
    const std::optional<int> want = shift == 0 ? std::optional<int>(6) : NONE;
    EXPECT_EQ(photo_orientation(tmp.write("edge" + std::to_string(shift) + ".jpg", file)), want) << shift;
  }
  // A marker that starts beyond the first 256 KiB is never seen.
  std::string late = "\xFF\xD8";
  late.resize(ORIENTATION_READ_LIMIT + 10, '\x55');
  late += block;
  EXPECT_EQ(photo_orientation(tmp.write("late.jpg", late)), NONE);
  EXPECT_EQ(orientation_in(late), 6);  // the same bytes read whole would give it
}

TEST(PhotoOrientation, FilesThatGiveNone) {
  TempDir tmp;
  const struct {
    const char* name;
    std::filesystem::path path;
  } cases[] = {
      {"missing file", tmp / "absent.nef"},
      {"a folder", tmp.path()},
      {"empty file", tmp.write("empty.jpg", "")},
      {"one byte", tmp.write("one.nef", "I")},
      {"another kind", tmp.write("photo.png", "\x89PNG\r\n\x1A\n" + tiff({{274, 6}}))},
      {"empty path", std::filesystem::path()},
  };
  // An exception from any of these paths would fail the test too, so callers need no handling for
  // such files.
  for (const auto& c : cases) EXPECT_EQ(photo_orientation(c.path), NONE) << c.name;
}

// 3, 6 and 8 are pure rotations, undone by 180, 90 and 270 degrees clockwise. 2, 4, 5 and 7
// involve mirroring, which no turn can undo, and 1 is already upright.
TEST(UprightAngle, OnlyThreeSixAndEightTurn) {
  const struct {
    std::optional<int> orientation;
    std::optional<int> angle;
  } cases[] = {{1, NONE}, {2, NONE}, {3, 180},     {4, NONE}, {5, NONE}, {6, 90},
               {7, NONE}, {8, 270},  {NONE, NONE}, {0, NONE}, {9, NONE}};
  for (const auto& c : cases) {
    // The -1 only labels the case without an orientation in a failure message.
    EXPECT_EQ(upright_angle(c.orientation), c.angle) << c.orientation.value_or(-1);
  }
}

}  // namespace
}  // namespace pivotta
