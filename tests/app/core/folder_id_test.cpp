// A folder's identity: one folder however it is spelled, the same after a rename,
// another after a copy, none once it is gone or for what is no folder.

#include "platform/folder_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(FolderId, OneFolderHoweverItIsSpelled) {
  TempDir tmp;
  const fs::path session = tmp / "session";
  fs::create_directories(session / "backlit");
  fs::create_directory_symlink(session, tmp / "link");
  const auto id = platform::folder_id(session);
  ASSERT_TRUE(id.has_value());
  for (const fs::path& spelled : {session / "", session / "backlit" / "..", tmp / "link", tmp / "link" / ""}) {
    SCOPED_TRACE(spelled.string());
    EXPECT_EQ(platform::folder_id(spelled), id);
  }
  EXPECT_NE(platform::folder_id(session / "backlit"), id);
}

TEST(FolderId, FollowsARenameNotACopy) {
  TempDir tmp;
  const fs::path session = tmp / "session";
  fs::create_directory(session);
  tmp.write("session/capture_log.csv", "Photo\r\n");
  const auto id = platform::folder_id(session);
  ASSERT_TRUE(id.has_value());

  fs::rename(session, tmp / "renamed");
  EXPECT_EQ(platform::folder_id(tmp / "renamed"), id);
  EXPECT_EQ(platform::folder_id(session), std::nullopt);

  fs::copy(tmp / "renamed", session, fs::copy_options::recursive);
  fs::remove_all(tmp / "renamed");
  const auto copied = platform::folder_id(session);
  ASSERT_TRUE(copied.has_value());
  EXPECT_NE(copied, id);
}

TEST(FolderId, NoneForWhatIsNoFolder) {
  TempDir tmp;
  const fs::path file = tmp.write("photo.jpg", "x");
  fs::create_symlink(tmp / "gone", tmp / "dangling");
  for (const fs::path& p : {fs::path(), file, tmp / "gone", tmp / "dangling", file / "inside"}) {
    SCOPED_TRACE(p.string());
    EXPECT_EQ(platform::folder_id(p), std::nullopt);
  }
}

}  // namespace
}  // namespace pivotta
