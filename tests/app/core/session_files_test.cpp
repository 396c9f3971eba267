// Safe names, torn CSV rows and new session folders.
#include "app/core/session_files.h"

#include <gtest/gtest.h>

#include "app/core/errors.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(SafeName, ReplacesEachCharacterThatIsNotALetterDigitDashOrUnderscore) {
  const struct {
    const char* text;
    const char* fallback;
    const char* expected;
  } cases[] = {
      {"Vase 2", "turntable", "Vase_2"},
      {"ring 2.5", "turntable", "ring_2_5"},
      {"a:b?c*", "pano", "a_b_c_"},
      {"\xC3\x89t\xC3\xA9", "pano", "_t_"},              // one _ per character, not per byte
      {"\xF0\x9F\x93\xB7 shot", "pano", "__shot"},         // a character beyond the basic plane
      {"   ", "pano", "___"},
      {"", "pano", "pano"},
      {"", "n/a: raw", "n/a: raw"},                        // the fallback is not made safe
      {"My-Set_A", "stack", "My-Set_A"},
      {"con\\dir/..", "move", "con_dir___"},
      {"tab\there\nnewline", "move", "tab_here_newline"},
      {"\xFF\xFE", "move", "__"},                          // bytes that are no character each count as one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(safe_name(c.text, c.fallback), c.expected);
  }
}

TEST(TrimCutRow, DropsOnlyALastLineWithoutLineFeed) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"torn last row", "a,b\r\n1,2\r\n3,", "a,b\r\n1,2\r\n"},
      {"cut after its carriage return", "a,b\r\n1,2\r", "a,b\r\n"},
      {"ends with a line feed", "a,b\r\n1,2\r\n", "a,b\r\n1,2\r\n"},
      {"one unfinished line", "a,b", ""},
      {"empty", "", ""},
      {"only a line feed", "\n", "\n"},
      {"long torn row", std::string(200000, 'x') + "\n" + std::string(150000, 'y'), std::string(200000, 'x') + "\n"},
      {"long single line", std::string(300000, 'z'), ""},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp.write("log.csv", c.before);
    trim_cut_row(file);
    EXPECT_EQ(tmp.read(file), c.after);
  }
}

// One rule for every log's last line: torn unless a line feed ends it. The
// rows are the whole lines' records as wide as the header; a row of another
// width, or one whose quotation mark is never closed, does not read.
TEST(SessionLog, TheLastLineIsTornUnlessALineFeedEndsIt) {
  const std::string header = "photo,frame,mm\r\n";
  const std::string one = "a_001.jpg,1,50.000\r\n";
  const std::string two = "a_002.jpg,2,51.000\r\n";
  const struct {
    std::string name;
    std::string text;
    std::vector<CsvRow> rows;
    std::optional<std::size_t> torn;
    std::size_t keep;
  } cases[] = {
      {"whole", header + one + two, {{"a_001.jpg", "1", "50.000"}, {"a_002.jpg", "2", "51.000"}}, {}, 56},
      {"cut inside a field", header + one + "a_002.jpg,2,51", {{"a_001.jpg", "1", "50.000"}}, 3, 36},
      {"cut after a separator", header + one + "a_002.jpg,2,", {{"a_001.jpg", "1", "50.000"}}, 3, 36},
      // every field there: only the missing line feed tells it from a whole row
      {"cut after the \\r", header + one + "a_002.jpg,2,51.000\r", {{"a_001.jpg", "1", "50.000"}}, 3, 36},
      {"line end gone", header + one + "a_002.jpg,2,51.000", {{"a_001.jpg", "1", "50.000"}}, 3, 36},
      {"lines ended by LF alone", "photo,frame,mm\na,1,2\nb,2", {{"a", "1", "2"}}, 3, 21},
      {"the header cut", "photo,fra", {}, 1, 0},
      {"blank lines are no rows", header + "\r\n" + one + "\r\n", {{"a_001.jpg", "1", "50.000"}}, {}, 40},
      {"a lone CR inside ends a line", "photo,frame,mm\ra,1,2\r\nb,2,3", {{"a", "1", "2"}}, 3, 22},
      {"empty", "", {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SessionLog log = session_log(c.text);
    std::vector<CsvRow> rows;
    for (const CsvRecord& r : log.rows) rows.push_back(r.fields);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(log.torn, c.torn);
    EXPECT_EQ(log.keep, c.keep);
    EXPECT_EQ(log.keep, whole_lines(c.text));
    EXPECT_TRUE(log.damaged.empty());
  }
}

TEST(SessionLog, ARowThatDoesNotReadIsDamagedWithItsLine) {
  const SessionLog log = session_log(
      "photo,frame,mm\r\n"
      "a,1,2\r\n"
      "b,2\r\n"
      "c,3,4,5\r\n"
      "d,4,6\r\n"
      "\"e,5,7\r\n"
      "f,6,8\r\n");
  ASSERT_EQ(log.rows.size(), 2u);
  EXPECT_EQ(log.rows[1].fields[0], "d");
  EXPECT_EQ(log.rows[1].line, 5u);
  // the quotation mark swallows the lines after it: one damaged row, no cut
  EXPECT_EQ(log.damaged, (std::vector<DamagedRow>{{3, "2 field(s) where the header has 3"},
                                                  {4, "4 field(s) where the header has 3"},
                                                  {6, "a quotation mark is never closed"}}));
  EXPECT_EQ(log.torn, std::nullopt);

  const fs::path file = "/s/pano_log.csv";
  EXPECT_EQ(left_out_lines(file, {{6, "b"}, {3, "a"}}, 9),
            (std::vector<std::string>{"/s/pano_log.csv line 3: a; the row is left out.",
                                      "/s/pano_log.csv line 6: b; the row is left out.",
                                      "/s/pano_log.csv line 9 is cut short: left out."}));
  EXPECT_EQ(refused_name_line(file, 4, "../x"),
            "/s/pano_log.csv line 4: the photo name '../x' is not a plain file name; the row is left out.");
  EXPECT_EQ(field_fault("frame", "3x", "a whole number"), "its frame '3x' is not a whole number");
  EXPECT_EQ(damaged_log_reason("stack_log.csv", log.damaged),
            "the log stack_log.csv is damaged at line 3 (2 field(s) where the header has 3) and at 2 more line(s)");
  EXPECT_EQ(damaged_log_reason("stack_log.csv", {}), "");
}

TEST(TrimCutRow, AMissingFileOrAFolderIsLeftAloneSilently) {
  TempDir tmp;
  EXPECT_NO_THROW(trim_cut_row(tmp / "missing.csv"));
  EXPECT_FALSE(fs::exists(tmp / "missing.csv"));
  fs::create_directory(tmp / "folder.csv");
  EXPECT_NO_THROW(trim_cut_row(tmp / "folder.csv"));
  EXPECT_TRUE(fs::is_directory(tmp / "folder.csv"));
}

TEST(CreateNewFolder, NeverHandsOutAFolderThatExists) {
  TempDir tmp;
  const fs::path parent = tmp / "out/sessions";
  const fs::path a = create_new_folder(parent, "Vase_20241024_153005");
  const fs::path b = create_new_folder(parent, "Vase_20241024_153005");
  tmp.write("out/sessions/Vase_20241024_153005_3", "a file takes the name too");
  const fs::path c = create_new_folder(parent, "Vase_20241024_153005");
  EXPECT_EQ(a.filename(), "Vase_20241024_153005");
  EXPECT_EQ(b.filename(), "Vase_20241024_153005_2");
  EXPECT_EQ(c.filename(), "Vase_20241024_153005_4");
  for (const fs::path& p : {a, b, c}) EXPECT_TRUE(fs::is_directory(p)) << p;
}

TEST(CreateNewFolder, FailsWithOsErrorWhenTheParentCannotBeMade) {
  TempDir tmp;
  tmp.write("blocker", "a file where the parent folder should be");
  EXPECT_THROW(create_new_folder(tmp / "blocker/sub", "s"), OsError);
}

TEST(UnusedName, CountsOnPastTakenNames) {
  TempDir tmp;
  EXPECT_EQ(unused_name(tmp / "x.kept"), tmp / "x.kept");
  tmp.write("x.kept", "");
  tmp.write("x.kept_2", "");
  EXPECT_EQ(unused_name(tmp / "x.kept"), tmp / "x.kept_3");
}

}  // namespace
}  // namespace pivotta
