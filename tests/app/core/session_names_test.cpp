// Names read back from a session's own files: which may be joined to a folder,
// which are leftovers of an interrupted write, and what tidying a reopened
// session folder removes (its leftovers and the files a run calls stale) and
// keeps (everything else, and anything below the folder).
#include "app/core/session_files.h"

#include <gtest/gtest.h>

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

TEST(SessionNames, TidyingRemovesLeftoversAndStaleFilesOnly) {
  TempDir tmp;
  for (const char* name : {"session.json", "session.json.tmp", "a_001.jpg", "a_001.xmp", "a_002.jpg", "a_002.xmp.tmp",
                           "a_003.jpg.part", "notes.txt", "sub/deep.tmp"}) {
    tmp.write(name, "x");
  }
  tidy_session_folder(tmp.path(), [](std::string_view name) { return name.starts_with("a_002"); });
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(tmp.path())) {
    if (e.is_regular_file()) left.push_back(e.path().lexically_relative(tmp.path()).generic_string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a_001.jpg", "a_001.xmp", "notes.txt", "session.json", "sub/deep.tmp"}));
}

}  // namespace
}  // namespace pivotta
