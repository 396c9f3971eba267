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
