// Names read back from a session's own files: which may be joined to a folder,
// which are leftovers of an interrupted write, what tidying a session folder
// removes (those leftovers only: never a photo or a sidecar, nothing below the
// folder), and the texts every reader and finder shares.
#include "app/core/session_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::TempDir;

TEST(SessionNames, APlainFileNameIsOneComponentWithAStem) {
  for (const char* good : {"a.jpg", "bug_001.NEF", "x", "a..b.jpg", "pano_r01_p001_b2.jpg", "name with space.jpg"}) {
    EXPECT_TRUE(plain_file_name(good)) << good;
  }
  for (const char* bad : {"", ".", "..", "../a.jpg", "a/b.jpg", "a\\b.jpg", "/abs.jpg", ".jpg", "sub/"}) {
    EXPECT_FALSE(plain_file_name(bad)) << bad;
  }
  EXPECT_FALSE(plain_file_name(std::string_view("a\0b.jpg", 7)));
}

TEST(SessionNames, LeftoversAreTheTmpAndPartOfAName) {
  for (const char* name : {"session.json.tmp", "a.jpg.part", "x.xmp.tmp"}) EXPECT_TRUE(is_write_leftover(name)) << name;
  for (const char* name : {".tmp", ".part", "a.jpg", "tmp", "a.tmpx"}) EXPECT_FALSE(is_write_leftover(name)) << name;
}

// The tidy removes the leftovers its caller claims, told the name each write
// was making and its ending; never a file that is no leftover, whatever the
// caller claims, nor anything below the folder.
TEST(SessionNames, TidyingRemovesTheInterruptedWritesItIsToldAreItsOwn) {
  TempDir tmp;
  for (const char* name : {"session.json", "session.json.tmp", "a_001.jpg", "a_001.xmp", "a_002.jpg", "a_002.xmp.tmp",
                           "a_003.jpg.part", "notes.txt", "notes.tmp", "b.jpg.part", "sub/deep.tmp"}) {
    tmp.write(name, "x");
  }
  std::vector<std::string> asked;
  tidy_session_folder(tmp.path(), [&asked](std::string_view written, std::string_view ending) {
    asked.push_back(std::string(written) + "|" + std::string(ending));
    return written.starts_with("a_") || written == "session.json" || written == "notes.txt" || written == "deep";
  });
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"a_002.xmp|.tmp", "a_003.jpg|.part", "b.jpg|.part", "notes|.tmp",
                                             "session.json|.tmp"}));
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(tmp.path())) {
    if (e.is_regular_file()) left.push_back(e.path().lexically_relative(tmp.path()).generic_string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a_001.jpg", "a_001.xmp", "a_002.jpg", "b.jpg.part", "notes.tmp",
                                            "notes.txt", "session.json", "sub/deep.tmp"}));
}

TEST(SessionNames, ALogReadsWholeOrSaysWhyNot) {
  TempDir tmp;
  tmp.write("ok.csv", "\xEF\xBB\xBF" "a,b\r\n1,2\r\n");
  tmp.write("latin.csv", "a\r\n\xE9t\xE9\r\n");
  fs::create_directories(tmp.path() / "folder.csv");
  fs::create_symlink("loop.csv", tmp.path() / "loop.csv");
  struct Case {
    const char* name;
    LogText::State state;
    const char* problem;
  };
  // The reader's reason without the path: a log saved again as UTF-16 says
  // it is not UTF-8.
  tmp.write("utf16.csv", std::string("\xFF\xFE" "a\0,\0b\0\r\0\n\0", 12));
  for (const Case& c : {Case{"ok.csv", LogText::State::ok, ""},
                        Case{"none.csv", LogText::State::missing, "the log none.csv is missing"},
                        Case{"latin.csv", LogText::State::unreadable, "the log latin.csv cannot be read (it is not UTF-8 text)"},
                        Case{"utf16.csv", LogText::State::unreadable, "the log utf16.csv cannot be read (it is not UTF-8 text)"},
                        Case{"folder.csv", LogText::State::unreadable,
                             "the log folder.csv cannot be read (it is not a regular file)"},
                        Case{"loop.csv", LogText::State::unreadable,
                             "the log loop.csv cannot be read ([Errno 40] Too many levels of symbolic links)"}}) {
    const LogText log = read_log_text(tmp.path() / c.name);
    EXPECT_EQ(log.state, c.state) << c.name;
    EXPECT_EQ(log_problem(c.name, log.state, log.reason), c.problem) << c.name;
  }
  EXPECT_EQ(read_log_text(tmp.path() / "ok.csv").text, "a,b\r\n1,2\r\n");
}

TEST(SessionNames, TheSharedTextsOfReadersAndFinders) {
  EXPECT_EQ(number_runs({}), "");
  EXPECT_EQ(number_runs({7}), "7");
  EXPECT_EQ(number_runs({5, 6, 7, 9}), "5-7, 9");
  EXPECT_EQ(number_runs({1, 3, 4}), "1, 3-4");
  EXPECT_EQ(not_offered_line(fs::path("out") / "bug_20240501_140309/", "the log stack_log.csv cannot be read"),
            "bug_20240501_140309 is not offered for RESUME: the log stack_log.csv cannot be read.");
  EXPECT_EQ(refused_name_line(fs::path("s") / "pano_log.csv", 4, "../x.jpg"),
            (fs::path("s") / "pano_log.csv").string() +
                " line 4: the photo name '../x.jpg' is not a plain file name; the row is left out.");
}

}  // namespace
}  // namespace pivotta
