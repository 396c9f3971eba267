// Which folder a use names: one folder however it is written (a trailing
// separator, "..", a link to it, one not made yet), and the in-use line.
#include "app/units/held_folders.h"

#include <filesystem>
#include <string>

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
  const std::vector<FolderUse> uses =
      run_uses("the FOCUS STACK run", {fs::path(), camera}, vase);
  ASSERT_EQ(uses.size(), 2U) << "an empty hold is no folder";
  EXPECT_EQ(uses[0].folder, camera);
  EXPECT_EQ(uses[1].folder, vase);
  EXPECT_EQ(use_of(uses, tmp.path() / "vase/")->by, "the FOCUS STACK run");
  EXPECT_FALSE(use_of(uses, tmp.path() / "bowl").has_value());
  EXPECT_TRUE(run_uses("the MOTION run", {}, std::nullopt).empty());
  EXPECT_EQ(in_use_line("Import Card Photos", vase, "the FOCUS STACK run"),
            "Import Card Photos: " + vase.string() + " is in use by the FOCUS STACK run -- nothing was done.");
  EXPECT_EQ(watch_hold("watch", camera.string()), camera);
  EXPECT_TRUE(watch_hold("dcc", camera.string()).empty());
}

}  // namespace
}  // namespace pivotta
