// Which folder a use names: one folder however it is written (a trailing
// separator, "..", a link to it, one not made yet), the held folder under its
// new name after a rename (a run's session by the identity the run noted), and
// the in-use line.
#include "app/units/held_folders.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;

struct FolderCase {
  const char* name;
  const char* a;  // under the temporary folder; "" the empty path
  const char* b;
  bool same;
};

class SameFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SameFolder, OneFolderHoweverItIsWritten) {
  const FolderCase& c = GetParam();
  testing::TempDir tmp;
  fs::create_directories(tmp.path() / "runs" / "vase");
  fs::create_directories(tmp.path() / "runs" / "vase_2");
  fs::create_directory_symlink(tmp.path() / "runs" / "vase", tmp.path() / "link");
  const auto at = [&tmp](const char* p) { return std::string(p).empty() ? fs::path() : tmp.path() / p; };
  EXPECT_EQ(same_folder(at(c.a), at(c.b)), c.same);
  EXPECT_EQ(same_folder(at(c.b), at(c.a)), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SameFolder,
    ::testing::Values(FolderCase{"Itself", "runs/vase", "runs/vase", true},
                      FolderCase{"TrailingSeparator", "runs/vase", "runs/vase/", true},
                      FolderCase{"DotDot", "runs/vase", "runs/vase_2/../vase", true},
                      FolderCase{"ALinkToIt", "runs/vase", "link", true},
                      FolderCase{"NotMadeYet", "runs/bowl", "runs/./bowl/", true},
                      FolderCase{"ANeighbour", "runs/vase", "runs/vase_2", false},
                      FolderCase{"ItsParent", "runs/vase", "runs", false},
                      FolderCase{"ItsSubfolder", "runs/vase", "runs/vase/backlit", false},
                      FolderCase{"TheEmptyPath", "", "", false},
                      FolderCase{"TheEmptyPathAndAFolder", "", "runs/vase", false}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(FolderUse, TheFirstUseOfAFolderAndTheLineThatNamesIt) {
  testing::TempDir tmp;
  const fs::path vase = tmp.path() / "vase";
  const fs::path camera = tmp.path() / "camera";
  fs::create_directories(vase);
  FolderHolds holds("the FOCUS STACK run");
  holds.begin({fs::path(), camera});
  const std::vector<FolderUse> uses = holds.uses(RunFolder(vase));
  ASSERT_EQ(uses.size(), 2U) << "an empty hold is no folder";
  EXPECT_EQ(uses[0].folder, camera);
  EXPECT_EQ(uses[1].folder, vase);
  EXPECT_EQ(use_of(uses, tmp.path() / "vase/")->by, "the FOCUS STACK run");
  EXPECT_FALSE(use_of(uses, tmp.path() / "bowl").has_value());
  holds.end();
  EXPECT_TRUE(holds.uses().empty());
  EXPECT_EQ(
      in_use_line("Import Card Photos", vase, "the FOCUS STACK run"),
      "Import Card Photos: " + vase.string() + " is in use by the FOCUS STACK run -- nothing was done.");
  EXPECT_EQ(watch_hold("watch", camera.string()), camera);
  EXPECT_TRUE(watch_hold("dcc", camera.string()).empty());
}

// The identity decides where both are known; the path where either is not.
TEST(FolderUse, OneIdentityOrOneFolderByItsPath) {
  testing::TempDir tmp;
  const fs::path vase = tmp.path() / "vase";
  const fs::path bowl = tmp.path() / "bowl";
  const platform::FolderId held{7, 11};
  const platform::FolderId other{7, 12};
  const FolderUse use{vase, "the TURNTABLE run", held};
  EXPECT_TRUE(is_use_of(use, bowl, held)) << "the held folder under another name";
  EXPECT_FALSE(is_use_of(use, bowl, other));
  EXPECT_FALSE(is_use_of(use, bowl, std::nullopt));
  EXPECT_TRUE(is_use_of(use, vase / "", other)) << "the name the activity writes by";
  EXPECT_TRUE(is_use_of(use, vase, std::nullopt)) << "a held folder not there now";
  EXPECT_TRUE(is_use_of(FolderUse{vase, "the export", std::nullopt}, vase, other))
      << "one not made when held";
  EXPECT_FALSE(is_use_of(FolderUse{vase, "the export", std::nullopt}, bowl, other));
}

// A held folder renamed or moved inside its disk is held under its new name
// (and its old one, which the activity still writes by); a copy of it is
// another folder.
TEST(FolderHolds, AHeldFolderIsHeldUnderItsNewName) {
  testing::TempDir tmp;
  const fs::path vase = tmp.path() / "runs" / "vase";
  const fs::path moved = tmp.path() / "elsewhere" / "vase_tidied";
  fs::create_directories(vase);
  fs::create_directories(moved.parent_path());
  FolderHolds holds("the card import");
  holds.begin({vase});
  fs::rename(vase, moved);
  const std::vector<FolderUse> uses = holds.uses();
  ASSERT_TRUE(use_of(uses, moved).has_value());
  EXPECT_EQ(use_of(uses, moved)->by, "the card import");
  EXPECT_TRUE(use_of(uses, moved / "").has_value());
  EXPECT_TRUE(use_of(uses, vase).has_value());
  fs::copy(moved, tmp.path() / "copy");
  EXPECT_FALSE(use_of(uses, tmp.path() / "copy").has_value());
  fs::create_directory(vase);
  EXPECT_TRUE(use_of(uses, vase).has_value()) << "a new folder of the name the activity writes by";
}

// A run's session is noted when the tab hears of it, with the folders the run
// writes inside it: each of those is held under the session's new name once
// it is made, and only those.
TEST(FolderHolds, ARunsSessionAndTheFoldersItWritesInsideIt) {
  testing::TempDir tmp;
  const fs::path camera = tmp.path() / "camera";
  const fs::path vase = tmp.path() / "runs" / "vase";
  const fs::path renamed = tmp.path() / "runs" / "vase_renamed";
  fs::create_directories(vase / "backlit");
  fs::create_directories(vase / "export_colmap");
  fs::create_directories(camera);
  FolderHolds holds("the TURNTABLE run");
  holds.begin({camera}, {"backlit"});
  EXPECT_EQ(holds.uses().size(), 1U) << "no session yet";
  const RunFolder run(vase);
  holds.session(run);
  holds.session(RunFolder(camera));  // only the first one it heard of
  fs::rename(vase, renamed);
  const std::vector<FolderUse> uses = holds.uses(run);
  ASSERT_EQ(uses.size(), 3U);
  for (const fs::path& held : {camera, renamed, renamed / "backlit", vase, vase / "backlit"}) {
    EXPECT_TRUE(use_of(uses, held).has_value()) << held;
  }
  EXPECT_FALSE(use_of(uses, renamed / "export_colmap").has_value()) << "a folder the run does not write";
  EXPECT_FALSE(use_of(uses, tmp.path() / "runs").has_value());

  // A RESUME began on its session: held once, with what is inside it, from
  // before its run has opened it.
  holds.begin({renamed, camera}, {"backlit"}, renamed);
  for (const std::optional<RunFolder>& opened : {std::optional<RunFolder>(), std::optional(RunFolder(renamed))}) {
    const std::vector<FolderUse> resumed = holds.uses(opened);
    ASSERT_EQ(resumed.size(), 3U);
    EXPECT_EQ(resumed[2].folder, renamed / "backlit");
  }
}

// The session is held by the identity the run noted as it made or opened the
// folder, not by one read when the tab first hears of it: a session renamed
// before that is still held under its new name, and so is a RESUME's whose
// folder was gone at the press and which its run made again.
TEST(FolderHolds, ARunsSessionByTheIdentityTheRunNoted) {
  testing::TempDir tmp;
  const fs::path vase = tmp.path() / "runs" / "vase";
  const fs::path renamed = tmp.path() / "runs" / "vase_renamed";
  fs::create_directories(vase);
  FolderHolds holds("the FOCUS STACK run");
  holds.begin({});
  const RunFolder made(vase);
  fs::rename(vase, renamed);
  EXPECT_TRUE(use_of(holds.uses(made), renamed).has_value());
  holds.session(made);
  EXPECT_TRUE(use_of(holds.uses(made), renamed).has_value());

  const fs::path bowl = tmp.path() / "runs" / "bowl";
  FolderHolds resumed("the TURNTABLE run");
  resumed.begin({bowl}, {"backlit"}, bowl);
  fs::create_directories(bowl);
  const RunFolder opened(bowl);
  fs::rename(bowl, tmp.path() / "runs" / "bowl_renamed");
  const std::vector<FolderUse> uses = resumed.uses(opened);
  EXPECT_EQ(uses.size(), 2U) << "the session once, and its backlit folder";
  EXPECT_TRUE(use_of(uses, tmp.path() / "runs" / "bowl_renamed").has_value());
}

}  // namespace
}  // namespace pivotta
