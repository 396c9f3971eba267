// Card sessions, shot destinations and photos in place on small folder trees:
// where a shot's photo belongs (beside its sidecar, the backlit pass in its own
// folder, the session folder without one), what counts as in place, and which
// folders at or just below a root hold a shot log, with their counts, newest
// first.

#include "app/card/card_sessions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/core/errors.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr const char* HEADER = "photo,fired_at,epoch\r\n";

std::string row(const std::string& stem, double epoch = 1700000000.0) {
  return stem + ",2023-11-14T23:13:20.000," + std::to_string(epoch) + "\r\n";
}

void touch(const fs::path& p, double unix_s) {
  const auto since =
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(unix_s));
  fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(since)));
}

// ---------------------------------------------------------------- destinations

struct DestCase {
  const char* name;
  std::vector<const char*> files;  // below the session folder
  const char* dest;                // below the session folder ("" the session folder)
  bool done;
};

class CardDestTest : public ::testing::TestWithParam<DestCase> {};

TEST_P(CardDestTest, ThePhotoBelongsBesideItsSidecar) {
  const DestCase& c = GetParam();
  TempDir dir;
  const fs::path session = dir / "session";
  fs::create_directories(session);
  for (const char* f : c.files) dir.write(std::string("session/") + f, "x");
  const fs::path want = *c.dest ? session / c.dest : session;
  EXPECT_EQ(card_dest(session, "pot_r01_s003"), want);
  EXPECT_EQ(card_done(session, "pot_r01_s003"), c.done);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CardDestTest,
    ::testing::Values(
        DestCase{"NoSidecarAnywhere", {}, "", false},
        DestCase{"SidecarInTheSession", {"pot_r01_s003.xmp"}, "", false},
        DestCase{"BacklitSidecar", {"backlit/pot_r01_s003.xmp"}, "backlit", false},
        DestCase{"BacklitPhotoInPlace", {"backlit/pot_r01_s003.xmp", "backlit/pot_r01_s003.JPG"}, "backlit", true},
        DestCase{"APhotoInTheSessionDoesNotCountForABacklitShot",
                 {"backlit/pot_r01_s003.xmp", "pot_r01_s003.jpg"}, "backlit", false},
        DestCase{"OnlyTheOtherSidecarNameInBacklit", {"backlit/pot_r01_s003.zrpt.xmp"}, "backlit", false},
        DestCase{"TheFirstNameDeepBelowWinsOverTheOtherNameInTheSession",
                 {"pot_r01_s003.zrpt.xmp", "ring1/deep/pot_r01_s003.xmp"}, "ring1/deep", false},
        DestCase{"TheSessionWinsOverBacklit", {"pot_r01_s003.xmp", "backlit/pot_r01_s003.xmp"}, "", false},
        DestCase{"UpperCaseRawInPlace", {"pot_r01_s003.xmp", "pot_r01_s003.NEF"}, "", true},
        DestCase{"LowerCaseRawInPlace", {"pot_r01_s003.nef"}, "", true},
        DestCase{"MixedCaseIsNoPhoto", {"pot_r01_s003.Nef"}, "", false},
        DestCase{"ThePlaceholderAloneIsNoPhoto", {"pot_r01_s003.xmp", "pot_r01_s003.card"}, "", false},
        DestCase{"ASidecarIsNoPhoto", {"pot_r01_s003.zrpt.xmp"}, "", false},
        DestCase{"AnotherStemIsNoPhoto", {"pot_r01_s0033.jpg", "xpot_r01_s003.jpg"}, "", false}),
    [](const ::testing::TestParamInfo<DestCase>& info) { return std::string(info.param.name); });

TEST(CardInPlace, NamesThePhotoFirstInGroupOrder) {
  TempDir dir;
  EXPECT_EQ(card_in_place(dir.path(), "s1"), std::nullopt);
  dir.write("s1.JPG", "x");
  EXPECT_EQ(card_in_place(dir.path(), "s1"), "s1.JPG");
  dir.write("s1.CR2", "x");
  dir.write("s1.tif", "x");
  EXPECT_EQ(card_in_place(dir.path(), "s1"), "s1.CR2");
}

// ---------------------------------------------------------------- sessions

TEST(CardSessions, ListsTheRootAndTheFoldersInItNewestFirstWithTheirCounts) {
  TempDir dir;
  const fs::path root = dir / "out";
  // The root itself: three shots, one in place, one row without a stem.
  dir.write("out/card_shots.csv", std::string(HEADER) + row("a1") + row("a2") + "\r\n" + ",x,1.0\r\n");
  dir.write("out/a1.jpg", "x");
  // Every shot imported: still listed.
  dir.write("out/done/card_shots.csv", std::string(HEADER) + row("d1"));
  dir.write("out/done/d1.JPG", "x");
  // A header alone.
  dir.write("out/empty/card_shots.csv", HEADER);
  // Two levels below the root: not found.
  dir.write("out/deep/below/card_shots.csv", std::string(HEADER) + row("x1"));
  // Not UTF-8, a folder named like the log, a folder without one: left out.
  dir.write("out/latin1/card_shots.csv", std::string(HEADER) + "gr\xFCn,2023-11-14T23:13:20.000,1.0\r\n");
  fs::create_directories(root / "odd" / "card_shots.csv");
  fs::create_directories(root / "plain");
  touch(root, 1000.0);
  touch(root / "done", 3000.0);
  touch(root / "empty", 2000.0);
  touch(root / "deep", 4000.0);
  EXPECT_EQ(card_sessions(root), (std::vector<CardSession>{
                                     {root / "done", 0, 1},
                                     {root / "empty", 0, 0},
                                     {root, 2, 3},
                                 }));
}

TEST(CardSessions, EqualTimesKeepTheRootFirstThenTheFoldersByName) {
  TempDir dir;
  const fs::path root = dir / "out";
  for (const char* f : {"out/card_shots.csv", "out/b/card_shots.csv", "out/a/card_shots.csv"}) dir.write(f, HEADER);
  for (const fs::path& p : {root, root / "a", root / "b"}) touch(p, 5000.0);
  EXPECT_EQ(card_sessions(root),
            (std::vector<CardSession>{{root, 0, 0}, {root / "a", 0, 0}, {root / "b", 0, 0}}));
}

TEST(CardSessions, ARootThatIsNoFolderGivesNothing) {
  TempDir dir;
  EXPECT_TRUE(card_sessions(dir / "missing").empty());
  EXPECT_TRUE(card_sessions(dir.write("file", "x")).empty());
}

// ---------------------------------------------------------------- the log as a table

// Blank lines are no rows; a short row and a torn last line are none either,
// but kept to be named.
TEST(CsvTable, ColumnsByTheirHeaderNamesAndBlankLinesAreNoRows) {
  TempDir dir;
  const fs::path log = dir.write("log.csv", "epoch,photo\n1.5,a\n\n2.5\r\n3.5,b\r\n4.5,c\r");
  const CsvTable t = read_csv_table(log);
  EXPECT_EQ(t.header, (CsvRow{"epoch", "photo"}));
  ASSERT_EQ(t.rows.size(), 2U);
  EXPECT_EQ(t.lines, (std::vector<std::size_t>{2, 5}));
  EXPECT_EQ(t.field(t.rows[0], "photo"), "a");
  EXPECT_EQ(t.field(t.rows[1], "epoch"), "3.5");
  EXPECT_EQ(t.field(t.rows[0], "fired_at"), std::nullopt);
  EXPECT_EQ(t.left_out(log), (std::vector<LeftOutRow>{
                                 {4, log.string() + " line 4: 1 field(s) where the header has 2; the row is left out."},
                                 {6, log.string() + " line 6 is cut short: left out."}}));
  EXPECT_THROW(read_csv_table(dir.write("bad.csv", "photo\n\xFF\n")), ValueError);
  EXPECT_THROW(read_csv_table(dir / "missing.csv"), OsError);
}

TEST(CardNames, TheFinalNameOfAFolder) {
  EXPECT_EQ(final_name("/data/pot_20240501_140307/"), "pot_20240501_140307");
  EXPECT_EQ(final_name("/data/pot_20240501_140307"), "pot_20240501_140307");
  EXPECT_EQ(final_name("relative"), "relative");
}

}  // namespace
}  // namespace pivotta
