// The capture time of photo files: the TIFF and EXIF reading on structures
// built byte by byte (byte orders, directories cut or overlong, the date tags
// and their texts, the fraction), the walk over a JPEG's segments, the one
// bounded read and the file-time fallback, and the photo fixtures read as
// exiftool reads them. Local times are taken in a fixed zone.

#include "app/card/photo_time.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/time_text.h"
#include "tests/app/card/exif_bytes.h"
#include "tests/capture/capture_fixtures.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/time_zone.h"
#include "tests/support/io_faults.h"

namespace pivotta {

// A photo time as a failure shows it (found by the test framework beside the type).
static void PrintTo(const PhotoTime& t, std::ostream* os) {
  *os << "{" << (t.seconds ? std::to_string(*t.seconds) : std::string("none")) << ", \"" << t.source << "\", "
      << (t.error ? t.error.message() : std::string("no error")) << "}";
}

namespace {

namespace fs = std::filesystem;
using namespace pivotta::testing;

constexpr double MAY_17 = 1715947401.0;  // 2024:05:17 14:03:21 in Central European summer time
constexpr const char* DATE = "2024:05:17 14:03:21";

std::optional<double> tiff_time(const std::string& bytes, std::size_t base = 0) {
  return exif_from_tiff(bytes_of(bytes), base);
}

// A TIFF with DateTimeOriginal `date` and, when given, SubSecTimeOriginal `sub`.
std::string dated(const std::string& date, const std::optional<std::string>& sub = std::nullopt,
                  const ExifShape& shape = {}) {
  std::vector<Field> exif{ascii(DATE_TIME_ORIGINAL, date)};
  if (sub) exif.push_back(ascii(SUB_SEC_ORIGINAL, *sub));
  return exif_tiff({ascii(0x010F, "Maker")}, exif, shape);
}

// Whether the system lets this process read every file.
bool running_as_root() {
#if defined(_WIN32)
  return false;
#else
  return geteuid() == 0;
#endif
}

class PhotoTimeTest : public ::testing::Test {
 protected:
  ScopedTimeZone zone_{CET_ZONE};
  TempDir dir_;
};

// ---------------------------------------------------------------- the TIFF reader

struct TiffCase {
  const char* name;
  std::string bytes;
  std::optional<double> want;
};

class TiffTest : public PhotoTimeTest, public ::testing::WithParamInterface<TiffCase> {};

TEST_P(TiffTest, ReadsTheCaptureTimeOrNothing) {
  EXPECT_EQ(tiff_time(GetParam().bytes), GetParam().want);
}

std::vector<Field> fillers(int n) {
  std::vector<Field> out;
  for (int i = 0; i < n; ++i) out.push_back({static_cast<std::uint16_t>(0x1000 + i), 3, "\x01\x00", 1});
  return out;
}

std::vector<TiffCase> tiff_cases() {
  std::vector<TiffCase> c;
  c.push_back({"LittleEndian", dated(DATE, "42"), MAY_17 + 0.42});
  c.push_back({"BigEndian", dated(DATE, "42", {.order = ByteOrder::MM}), MAY_17 + 0.42});
  c.push_back({"MagicOfAnOrf", dated(DATE, std::nullopt, {.magic = 0x4F52}), MAY_17});
  c.push_back({"MagicOfARw2", dated(DATE, std::nullopt, {.magic = 0x0055}), MAY_17});
  c.push_back({"OtherByteOrder", "XX" + dated(DATE).substr(2), std::nullopt});
  c.push_back({"FirstDirectoryAtZero", dated(DATE, std::nullopt, {.ifd0 = 0}), std::nullopt});
  c.push_back({"FirstDirectoryPastTheEnd", dated(DATE, std::nullopt, {.ifd0 = 90000}), std::nullopt});
  c.push_back({"HeaderCutShort", dated(DATE).substr(0, 7), std::nullopt});
  c.push_back({"Winter", dated("2024:01:10 10:00:00"), 1704877200.0});
  c.push_back({"LeapDay", dated("2024:02:29 12:00:00"), 1709204400.0});
  c.push_back({"NoLeapDay", dated("2023:02:29 12:00:00"), std::nullopt});
  c.push_back({"AllZeros", dated("0000:00:00 00:00:00"), std::nullopt});
  c.push_back({"Blank", dated("                   "), std::nullopt});
  c.push_back({"PaddedWithSpaces", dated("  2024:05:17 14:03:21  "), MAY_17});
  c.push_back({"ZeroBytesWithinTheCount", exif_tiff({}, {{{DATE_TIME_ORIGINAL, 2, std::string(DATE) + std::string(4, '\0'), {}}}}),
               MAY_17});
  c.push_back({"ZoneSuffix", dated("2024:05:17 14:03:21+02:00"), std::nullopt});
  c.push_back({"ShortFields", dated("2024:5:7 4:3:1"), 1715047381.0});
  c.push_back({"TwoDigitYear", dated("24:05:17 14:03:21"), std::nullopt});
  // Each field at its last value and just past it.
  c.push_back({"December31", dated("2024:12:31 23:59:59"), 1735685999.0});
  c.push_back({"Month13", dated("2024:13:01 10:00:00"), std::nullopt});
  c.push_back({"Month0", dated("2024:00:10 10:00:00"), std::nullopt});
  c.push_back({"April30", dated("2024:04:30 10:00:00"), 1714464000.0});
  c.push_back({"April31", dated("2024:04:31 10:00:00"), std::nullopt});
  c.push_back({"Day0", dated("2024:05:00 10:00:00"), std::nullopt});
  c.push_back({"Day1Midnight", dated("2024:06:01 00:00:00"), 1717192800.0});
  c.push_back({"Hour23", dated("2024:05:17 23:03:21"), 1715979801.0});
  c.push_back({"Hour24", dated("2024:05:17 24:03:21"), std::nullopt});
  c.push_back({"Minute59Second59", dated("2024:05:17 14:59:59"), 1715950799.0});
  c.push_back({"Minute60", dated("2024:05:17 14:60:21"), std::nullopt});
  c.push_back({"Second60", dated("2024:05:17 14:03:60"), std::nullopt});
  c.push_back({"HighBytesDropped", dated(std::string(DATE) + "\xC3\xA9"), MAY_17});
  c.push_back({"SubSecDigitsOnly", dated(DATE, "4x5"), MAY_17 + 0.45});
  c.push_back({"SubSecLeadingZero", dated(DATE, "045"), MAY_17 + 0.045});
  c.push_back({"SubSecWithoutDigits", dated(DATE, "ab"), MAY_17});
  c.push_back({"SubSecInline", dated(DATE, "5"), MAY_17 + 0.5});
  // IFD0's DateTime when the EXIF directory has no DateTimeOriginal, with the
  // EXIF directory's fraction; not when it has one that does not parse.
  c.push_back({"DateTimeWithSubSec", exif_tiff({ascii(DATE_TIME, DATE)}, {{ascii(SUB_SEC_ORIGINAL, "25")}}),
               MAY_17 + 0.25});
  c.push_back({"DateTimeWithoutExif", exif_tiff({ascii(DATE_TIME, DATE)}, std::nullopt), MAY_17});
  c.push_back({"BadOriginalHidesDateTime",
               exif_tiff({ascii(DATE_TIME, DATE)}, {{ascii(DATE_TIME_ORIGINAL, "0000:00:00 00:00:00")}}),
               std::nullopt});
  c.push_back({"DigitizedIsNoFallback", exif_tiff({}, {{ascii(0x9004, DATE)}}), std::nullopt});
  c.push_back({"NoDate", exif_tiff({ascii(0x010F, "Maker")}, {{ascii(0x9291, "1")}}), std::nullopt});
  // A tag twice in one directory: the later entry.
  c.push_back({"LaterEntryWins", exif_tiff({}, {{ascii(DATE_TIME_ORIGINAL, "bad"), ascii(DATE_TIME_ORIGINAL, DATE)}}),
               MAY_17});
  // 600 entries claimed: the 512th is read, the 513th not.
  {
    std::vector<Field> f = fillers(511);
    f.push_back(ascii(DATE_TIME, DATE));
    c.push_back({"Entry512IsRead", exif_tiff(f, std::nullopt, {.ifd0_count = 600}), MAY_17});
    f = fillers(512);
    f.push_back(ascii(DATE_TIME, DATE));
    c.push_back({"Entry513IsNot", exif_tiff(f, std::nullopt, {.ifd0_count = 600}), std::nullopt});
  }
  // A count past the end: the entries that fit whole are used.
  {
    std::string t = exif_tiff({ascii(DATE_TIME, "2024:05:17 14:03:21")}, std::nullopt, {.ifd0_count = 40});
    c.push_back({"EntriesPastTheEnd", t, MAY_17});
  }
  // A value starting past the end of the buffer reads as empty.
  c.push_back({"ValuePastTheEnd", exif_tiff({}, {{{DATE_TIME_ORIGINAL, 2, std::string("\0\0\1\0", 4), 20}}}),
               std::nullopt});
  return c;
}

INSTANTIATE_TEST_SUITE_P(Structures, TiffTest, ::testing::ValuesIn(tiff_cases()),
                         [](const ::testing::TestParamInfo<TiffCase>& info) { return std::string(info.param.name); });

TEST_F(PhotoTimeTest, AValueCutByTheBufferIsShortenedAndOffsetsCountFromTheBase) {
  // The fraction's text is the last value (with its zero byte and a pad
  // byte): cut after its third digit.
  const std::string whole = dated(DATE, "4567");
  EXPECT_EQ(tiff_time(whole), MAY_17 + 0.4567);
  EXPECT_EQ(tiff_time(whole.substr(0, whole.size() - 3)), MAY_17 + 0.456);
  const std::string shifted = std::string(37, '\x07') + whole;
  EXPECT_EQ(tiff_time(shifted, 37), MAY_17 + 0.4567);
  EXPECT_EQ(tiff_time(shifted, 36), std::nullopt);
  EXPECT_EQ(tiff_time(shifted, shifted.size()), std::nullopt);
  EXPECT_EQ(tiff_time(shifted, SIZE_MAX), std::nullopt);
}

// ---------------------------------------------------------------- the JPEG walk

struct JpegCase {
  const char* name;
  std::string head;
  std::optional<double> want;
};

class JpegTest : public PhotoTimeTest, public ::testing::WithParamInterface<JpegCase> {};

TEST_P(JpegTest, WalksTheSegmentsToTheFirstExifBlock) {
  EXPECT_EQ(exif_time_in(bytes_of(GetParam().head)), GetParam().want);
}

std::vector<JpegCase> jpeg_cases() {
  const std::string good = exif_app1(dated(DATE, "25"));
  const std::string empty = exif_app1(exif_tiff({ascii(0x010F, "Maker")}, std::nullopt));
  const std::string xmp = segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33));
  const std::string app0 = segment(0xE0, std::string("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14));
  std::vector<JpegCase> c;
  c.push_back({"ExifFirst", jpeg({good}), MAY_17 + 0.25});
  c.push_back({"App0First", jpeg({app0, good}), MAY_17 + 0.25});
  c.push_back({"OtherApp1First", jpeg({xmp, good}), MAY_17 + 0.25});
  c.push_back({"FirstExifDecides", jpeg({empty, good}), std::nullopt});
  c.push_back({"NoExif", jpeg({app0}), std::nullopt});
  c.push_back({"AfterTheScan", jpeg({}) + good, std::nullopt});
  c.push_back({"EndOfImage", std::string("\xFF\xD8\xFF\xD9", 4) + good, std::nullopt});
  c.push_back({"NoMarkerWhereASegmentShouldBegin", std::string("\xFF\xD8", 2) + app0 + "X" + good, std::nullopt});
  c.push_back({"FillBytesAreNotSkipped", std::string("\xFF\xD8\xFF", 3) + good, std::nullopt});
  c.push_back({"CutInTheSegmentHeader", std::string("\xFF\xD8\xFF\xE1\x01", 5), std::nullopt});
  c.push_back({"ExifHeaderCut", std::string("\xFF\xD8\xFF\xE1\x00\x10" "Exif", 10), std::nullopt});
  c.push_back({"Tiff", dated(DATE), MAY_17});
  c.push_back({"Empty", "", std::nullopt});
  c.push_back({"OneByte", "\xFF", std::nullopt});
  c.push_back({"SomethingElse", "RIFF" + good, std::nullopt});
  return c;
}

INSTANTIATE_TEST_SUITE_P(Heads, JpegTest, ::testing::ValuesIn(jpeg_cases()),
                         [](const ::testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- files

TEST_F(PhotoTimeTest, FilesGiveTheirExifTimeElseTheirModificationTime) {
  const double written = 1600000000.5;
  const std::string padding = segment(0xE0, std::string(65000, '\x11'));
  std::vector<std::string> far;
  for (int i = 0; i < 9; ++i) far.push_back(padding);  // past the first 512 KiB
  far.push_back(exif_app1(dated(DATE)));
  const std::vector<std::pair<const char*, std::string>> files = {
      {"exif.jpg", jpeg({exif_app1(dated(DATE, "5"))})},
      {"raw.nef", dated(DATE)},
      {"named_like_a_jpeg.nef", jpeg({exif_app1(dated(DATE))})},
      {"no_exif.jpg", jpeg({})},
      {"far.jpg", jpeg(far)},
      {"empty.jpg", ""},
      {"one_byte.jpg", "\xFF"},
      {"riff.cr3", "RIFF...."},
  };
  const std::vector<PhotoTime> want = {
      {MAY_17 + 0.5, "exif"},   {MAY_17, "exif"},         {MAY_17, "exif"},        {written, "file time"},
      {written, "file time"}, {written, "file time"}, {written, "file time"}, {written, "file time"},
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path p = dir_.write(files[i].first, files[i].second);
    fs::last_write_time(p, file_time(written));
    EXPECT_EQ(photo_time(p), want[i]) << files[i].first;
  }
}

// A file that cannot be opened or read gives no time and the system's reason
// (its modification time is not asked): missing, a folder, one the user may
// not read. Before, each gave nothing at all, and the card import left its
// photo out with no word.
TEST_F(PhotoTimeTest, AFileThatCannotBeOpenedGivesNoTimeButTheSystemsReason) {
  struct Case {
    const char* name;
    std::function<fs::path()> make;
    std::errc error;
    bool needs_a_user = false;  // the system lets root read every file
  };
  const std::vector<Case> cases = {
      {"missing", [&] { return dir_ / "missing.jpg"; }, std::errc::no_such_file_or_directory},
      {"a folder",
       [&] {
         fs::create_directory(dir_ / "folder.jpg");
         return dir_ / "folder.jpg";
       },
#if defined(_WIN32)
       std::errc::permission_denied},  // Windows refuses to open a folder as a file
#else
       std::errc::is_a_directory},  // it opens, and its read fails
#endif
      {"not the user's to read",
       [&] {
         const fs::path p = dir_.write("locked.jpg", jpeg({exif_app1(dated(DATE))}));
         fs::permissions(p, fs::perms::none);
         return p;
       },
       std::errc::permission_denied, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_a_user && running_as_root()) {
      std::cout << "[ NOTE     ] " << c.name << ": not tried as root\n";
      continue;
    }
    EXPECT_EQ(photo_time(c.make()), (PhotoTime{.error = std::make_error_code(c.error)}));
  }
}

// An input/output error in the first 512 KiB gives no time but the system's
// reason; one past them is never met, the time read as ever. Before, the
// error gave nothing, like a file not there.
TEST_F(PhotoTimeTest, AReadErrorInTheHeadGivesItsReasonAndOnePastTheHeadIsNeverMet) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  std::string bytes = jpeg({exif_app1(dated(DATE, "5"))});
  bytes += std::string(PHOTO_HEAD_BYTES + 100000 - bytes.size(), '\x11');
  const fs::path p = dir_.write("big.jpg", bytes);
  const PhotoTime eio{.error = std::make_error_code(std::errc::io_error)};
  struct Case {
    unsigned long long from;  // the first byte that fails
    PhotoTime want;
  };
  const std::vector<Case> cases = {
      {0, eio}, {PHOTO_HEAD_BYTES / 2, eio}, {PHOTO_HEAD_BYTES - 1, eio}, {PHOTO_HEAD_BYTES, {MAY_17 + 0.5, "exif"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    testsupport::IoFaults faults;
    faults.fail_reads("big.jpg", EIO, c.from);
    EXPECT_EQ(photo_time(p), c.want);
  }
}

// ---------------------------------------------------------------- the fixtures

struct FixtureTime {
  const char* name;
  std::optional<double> exif;  // none: the file's own time
};

TEST_F(PhotoTimeTest, TheFixturesGiveTheirExifTimes) {
  const FixtureTime fixtures[] = {
      {"small.jpg", 1715947401.25},      {"raw_like.nef", 1715947402.42}, {"truncated.nef", 1715947403.42},
      {"portrait_mm.nef", 1715947404.42}, {"portrait_ii.nef", 1715947405.42}, {"landscape.jpg", std::nullopt},
      {"kinds.nef", std::nullopt},
  };
  for (const FixtureTime& f : fixtures) {
    const PhotoTime t = photo_time(capture_test::photo_fixture(f.name));
    if (f.exif) {
      EXPECT_EQ(t, (PhotoTime{f.exif, "exif"})) << f.name;
    } else {
      EXPECT_EQ(t.source, "file time") << f.name;
      EXPECT_TRUE(t.seconds) << f.name;
    }
  }
}

// What exiftool reads as "DateTimeOriginal SubSecTimeOriginal"; empty without a date.
std::string exiftool_time(const fs::path& file, const fs::path& out) {
  const std::string command = "exiftool -n -s3 -DateTimeOriginal -SubSecTimeOriginal '" + file.string() + "' > '" +
                              out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << "exiftool is needed (scripts/bootstrap installs it)";
  std::string text = capture_test::read_file(out);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST_F(PhotoTimeTest, ExiftoolReadsTheSameTimeFromEveryFixture) {
  int dated_fixtures = 0;
  for (const auto& entry : fs::directory_iterator(capture_test::photo_fixture(""))) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".jpg" && ext != ".nef") continue;
    const std::string tool = exiftool_time(entry.path(), dir_ / "exiftool.txt");
    const PhotoTime ours = photo_time(entry.path());
    if (tool.empty()) {
      EXPECT_EQ(ours.source, "file time") << entry.path();
      continue;
    }
    ++dated_fixtures;
    ASSERT_EQ(ours.source, "exif") << entry.path();
    const double whole = std::floor(*ours.seconds);
    const std::string sub = tool.size() > 19 ? tool.substr(20) : "";
    EXPECT_EQ(local_time_text(whole, "%Y:%m:%d %H:%M:%S") + (sub.empty() ? "" : " " + sub), tool) << entry.path();
    EXPECT_NEAR(*ours.seconds - whole, sub.empty() ? 0.0 : std::stod("0." + sub), 1e-6) << entry.path();
  }
  EXPECT_GE(dated_fixtures, 5);
}

}  // namespace
}  // namespace pivotta
