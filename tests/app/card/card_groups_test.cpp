// The card's photo groups on small card folders: raw and JPEG pairs in any
// letter case, one group per folder, the group order of their files, the time
// taken from the first EXIF time else from the last file, the extensions that
// count, the session folder left out, equal times in path order, and the
// groups left out because a file of theirs cannot be read.

#include "app/card/card_groups.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/app/card/exif_bytes.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/time_zone.h"
#include "tests/support/io_faults.h"

namespace pivotta {

// A file that could not be read as a failure shows it (found by the test framework beside the type).
static void PrintTo(const CardUnread& u, std::ostream* os) {
  *os << "{" << u.file << ", " << u.error.message() << ", with";
  for (const fs::path& f : u.with) *os << " " << f;
  *os << "}";
}

namespace {

namespace fs = std::filesystem;
using namespace pivotta::testing;

constexpr double T21 = 1715947401.0;  // 2024:05:17 14:03:21 in Central European summer time
constexpr double FILE_T = 1600000000.0;

enum class Kind { raw_exif, jpeg_exif, plain, folder };

struct CardFile {
  const char* path;  // below the card folder
  Kind kind = Kind::plain;
  int second = 21;     // the EXIF time's second (14:03:<second>)
  double mtime = 0.0;  // added to FILE_T
};

struct WantGroup {
  double t;
  const char* src;
  std::vector<const char*> files;
};

// The groups `wants` names, their files below `card`.
std::vector<CardGroup> groups_below(const fs::path& card, const std::vector<WantGroup>& wants) {
  std::vector<CardGroup> out;
  for (const WantGroup& w : wants) {
    CardGroup g{w.t, w.src, {}};
    for (const char* f : w.files) g.files.push_back(card / f);
    out.push_back(g);
  }
  return out;
}

struct GroupCase {
  const char* name;
  std::vector<CardFile> files;
  std::optional<const char*> skip;  // below the card folder ("" the card folder itself)
  std::vector<WantGroup> want;
};

void make(const TempDir& dir, const CardFile& f) {
  const std::string rel = std::string("card/") + f.path;
  if (f.kind == Kind::folder) {
    fs::create_directories(dir / rel);
    return;
  }
  const std::string date = "2024:05:17 14:03:" + std::to_string(f.second);
  const std::string tiff = exif_tiff({}, {{ascii(DATE_TIME_ORIGINAL, date)}});
  std::string bytes = "not a photo";
  if (f.kind == Kind::raw_exif) bytes = tiff;
  if (f.kind == Kind::jpeg_exif) bytes = jpeg({exif_app1(tiff)});
  const fs::path p = dir.write(rel, bytes);
  fs::last_write_time(p, file_time(FILE_T + f.mtime));
}

class CardGroupsTest : public ::testing::TestWithParam<GroupCase> {
 protected:
  ScopedTimeZone zone_{CET_ZONE};
  TempDir dir_;
};

TEST_P(CardGroupsTest, GroupsTheCardsPhotosByShot) {
  const GroupCase& c = GetParam();
  fs::create_directories(dir_ / "card");
  for (const CardFile& f : c.files) make(dir_, f);
  const fs::path card = dir_ / "card";
  std::optional<fs::path> skip;
  if (c.skip) skip = **c.skip ? card / *c.skip : card;
  EXPECT_EQ(card_groups(card, skip), groups_below(card, c.want));
}

INSTANTIATE_TEST_SUITE_P(
    Cards, CardGroupsTest,
    ::testing::Values(
        GroupCase{"RawAndJpegAreOneShotRawFirst",
                  {{"IMG_0001.JPG", Kind::jpeg_exif, 30}, {"IMG_0001.CR2", Kind::raw_exif, 21}},
                  {},
                  {{T21, "exif", {"IMG_0001.CR2", "IMG_0001.JPG"}}}},
        GroupCase{"NamesDifferingInCaseAreOneShot",
                  {{"IMG_0001.CR2", Kind::raw_exif}, {"img_0001.jpg", Kind::jpeg_exif, 40}},
                  {},
                  {{T21, "exif", {"IMG_0001.CR2", "img_0001.jpg"}}}},
        GroupCase{"TheSameNameInTwoFoldersIsTwoShots",
                  {{"100CANON/IMG_0001.JPG", Kind::jpeg_exif, 22}, {"101CANON/IMG_0001.JPG", Kind::jpeg_exif, 21}},
                  {},
                  {{T21, "exif", {"101CANON/IMG_0001.JPG"}}, {T21 + 1, "exif", {"100CANON/IMG_0001.JPG"}}}},
        GroupCase{"ARawWithoutExifTakesTheJpegsTime",
                  {{"IMG_0002.CR3", Kind::plain, 0, 5.0}, {"IMG_0002.JPG", Kind::jpeg_exif, 21}},
                  {},
                  {{T21, "exif", {"IMG_0002.CR3", "IMG_0002.JPG"}}}},
        GroupCase{"WithoutExifTheLastFilesTime",
                  {{"IMG_0002.CR3", Kind::plain, 0, 5.0}, {"IMG_0002.JPG", Kind::plain, 0, 9.0}},
                  {},
                  {{FILE_T + 9.0, "file time", {"IMG_0002.CR3", "IMG_0002.JPG"}}}},
        GroupCase{"ALoneRawWithoutExif", {{"DSC_0001.NEF", Kind::plain, 0, 3.5}}, {},
                  {{FILE_T + 3.5, "file time", {"DSC_0001.NEF"}}}},
        GroupCase{"OnlyPhotoExtensionsCount",
                  {{"IMG_0003.XMP"},
                   {"IMG_0003.THM"},
                   {"MVI_0004.MOV"},
                   {"README"},
                   {".jpg"},
                   {"odd."},
                   {"IMG_0005.Jpeg", Kind::plain, 0, 1.0},
                   {"folder.jpg", Kind::folder}},
                  {},
                  {{FILE_T + 1.0, "file time", {"IMG_0005.Jpeg"}}}},
        GroupCase{"TheSessionInsideTheCardIsLeftOut",
                  {{"DCIM/IMG_0001.JPG", Kind::jpeg_exif, 21}, {"session/pot_r01_s001.JPG", Kind::jpeg_exif, 22},
                   {"session/backlit/pot_r01_s001_backlit.JPG", Kind::jpeg_exif, 23}},
                  "session",
                  {{T21, "exif", {"DCIM/IMG_0001.JPG"}}}},
        GroupCase{"TheSessionIsComparedWithoutCase",
                  {{"DCIM/IMG_0001.JPG", Kind::jpeg_exif, 21}, {"session/pot_r01_s001.JPG", Kind::jpeg_exif, 22}},
                  "SESSION",
                  {{T21, "exif", {"DCIM/IMG_0001.JPG"}}}},
        GroupCase{"TheCardAsTheSessionGivesNothing", {{"DCIM/IMG_0001.JPG", Kind::jpeg_exif}}, "", {}},
        GroupCase{"EqualTimesStayInPathOrder",
                  {{"IMG_0011.JPG", Kind::jpeg_exif, 25}, {"IMG_0010.JPG", Kind::jpeg_exif, 25},
                   {"IMG_0009.JPG", Kind::jpeg_exif, 26}, {"IMG_0012.JPG", Kind::jpeg_exif, 24}},
                  {},
                  {{T21 + 3, "exif", {"IMG_0012.JPG"}},
                   {T21 + 4, "exif", {"IMG_0010.JPG"}},
                   {T21 + 4, "exif", {"IMG_0011.JPG"}},
                   {T21 + 5, "exif", {"IMG_0009.JPG"}}}},
        GroupCase{"PathsSortWithoutCase",
                  {{"b/IMG_0001.JPG", Kind::jpeg_exif, 25}, {"A/IMG_0001.JPG", Kind::jpeg_exif, 25}},
                  {},
                  {{T21 + 4, "exif", {"A/IMG_0001.JPG"}}, {T21 + 4, "exif", {"b/IMG_0001.JPG"}}}},
        GroupCase{"AnEmptyCard", {}, {}, {}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

// A group left without a time because a file of it cannot be read is still
// left out, but handed back: each such file with the system's error and the
// group's other files. A group whose time another file gives is no such
// group. Before, it was dropped with no word.
TEST(CardGroups, AGroupLeftOutForAFileThatCannotBeReadIsHandedBackWithItsReason) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  const ScopedTimeZone zone{CET_ZONE};
  const std::error_code eio = std::make_error_code(std::errc::io_error);
  struct WantUnread {
    const char* file;
    std::vector<const char*> with;
  };
  struct Case {
    const char* name;
    std::vector<CardFile> files;
    std::vector<const char*> failing;  // names whose reads fail with EIO
    std::vector<WantGroup> groups;
    std::vector<WantUnread> unread;
  };
  const std::vector<Case> cases = {
      {"a lone JPEG",
       {{"IMG_0001.JPG", Kind::jpeg_exif, 21}, {"IMG_0002.JPG", Kind::jpeg_exif, 24}},
       {"IMG_0001.JPG"},
       {{T21 + 3, "exif", {"IMG_0002.JPG"}}},
       {{"IMG_0001.JPG", {}}}},
      {"a raw without EXIF beside its JPEG",
       {{"100CANON/IMG_0001.CR3", Kind::plain, 0, 5.0}, {"100CANON/IMG_0001.JPG", Kind::jpeg_exif, 21}},
       {"IMG_0001.JPG"},
       {},
       {{"100CANON/IMG_0001.JPG", {"100CANON/IMG_0001.CR3"}}}},
      {"both files of a shot",
       {{"IMG_0001.CR2", Kind::raw_exif, 21}, {"IMG_0001.JPG", Kind::jpeg_exif, 21}},
       {"IMG_0001.CR2", "IMG_0001.JPG"},
       {},
       {{"IMG_0001.CR2", {"IMG_0001.JPG"}}, {"IMG_0001.JPG", {"IMG_0001.CR2"}}}},
      {"a raw whose JPEG gives the time",
       {{"IMG_0001.CR2", Kind::raw_exif, 30}, {"IMG_0001.JPG", Kind::jpeg_exif, 21}},
       {"IMG_0001.CR2"},
       {{T21, "exif", {"IMG_0001.CR2", "IMG_0001.JPG"}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir / "card");
    for (const CardFile& f : c.files) make(dir, f);
    const fs::path card = dir / "card";
    testsupport::IoFaults faults;
    for (const char* name : c.failing) faults.fail_reads(name, EIO);
    std::vector<CardUnread> unread = {{card / "left from before", eio, {}}};
    const std::vector<CardGroup> groups = groups_below(card, c.groups);
    EXPECT_EQ(card_groups(card, std::nullopt, &unread), groups);
    std::vector<CardUnread> want;
    for (const WantUnread& w : c.unread) {
      CardUnread u{card / w.file, eio, {}};
      for (const char* f : w.with) u.with.push_back(card / f);
      want.push_back(u);
    }
    EXPECT_EQ(unread, want);
    EXPECT_EQ(card_groups(card, std::nullopt), groups);
  }
}

TEST(CardGroups, AMissingCardFolderGivesNoGroups) {
  TempDir dir;
  EXPECT_TRUE(card_groups(dir / "no such card", std::nullopt).empty());
  EXPECT_TRUE(card_groups(dir.write("a file", "x"), std::nullopt).empty());
}

TEST(CardGroups, GroupOrderPutsEverythingButJpegsFirstEachByName) {
  std::vector<fs::path> files = {"d/x.jpg", "d/x.JPEG", "d/x.tif", "d/x.NEF", "d/X.heic"};
  sort_group_files(files);
  EXPECT_EQ(files, (std::vector<fs::path>{"d/X.heic", "d/x.NEF", "d/x.tif", "d/x.JPEG", "d/x.jpg"}));
}

}  // namespace
}  // namespace pivotta
