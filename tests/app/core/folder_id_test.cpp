// A folder's identity: one folder however it is spelled, the same after a rename,
// another after a copy, none once it is gone or for what is no folder.

#include "platform/folder_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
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

// A folder held open keeps its identity while it is renamed and removed, and a
// folder made again under its name gets another; the numbers of a disk the
// system reads itself are trusted, those of nothing are not.
TEST(FolderId, AFolderHeldOpenKeepsItsNumberFromEveryOtherFolder) {
  TempDir tmp;
  const fs::path session = tmp / "session";
  fs::create_directory(session);
  std::error_code ec;
  std::optional<platform::OpenFolder> held = platform::OpenFolder::open(session, ec);
  ASSERT_TRUE(held.has_value()) << ec.message();
  EXPECT_EQ(platform::folder_id(session), held->id());
  fs::rename(session, tmp / "renamed");
  EXPECT_EQ(platform::folder_id(tmp / "renamed"), held->id());
  fs::remove(tmp / "renamed");
  fs::create_directory(session);
  EXPECT_NE(platform::folder_id(session), held->id());
  const platform::OpenFolder moved = std::move(*held);
  EXPECT_NE(platform::folder_id(session), moved.id());

  for (const fs::path& p : {fs::path(), tmp / "gone", tmp.write("photo.jpg", "x")}) {
    SCOPED_TRACE(p.string());
    EXPECT_FALSE(platform::OpenFolder::open(p, ec).has_value());
    EXPECT_TRUE(ec);
  }
  EXPECT_TRUE(platform::folder_id_lasts(tmp.path()));
  EXPECT_FALSE(platform::folder_id_lasts(tmp / "gone"));
}

}  // namespace
}  // namespace pivotta
