// A run's session folder known by what it is: still the run's while files are
// written into it, or while it is named another way; no longer once it was
// renamed, moved to another place by a copy, or replaced, whatever now stands
// under its name.

#include "app/core/run_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/core/errors.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct FolderChange {
  const char* what;
  std::function<void(const fs::path& session, const TempDir& tmp)> change;
  bool here;  // the folder is still the run's afterwards
};

void PrintTo(const FolderChange& c, std::ostream* os) { *os << c.what; }

class RunFolderAfter : public ::testing::TestWithParam<FolderChange> {};

TEST_P(RunFolderAfter, IsStillTheRunsOnlyWhileItsPathNamesTheFolderItOpened) {
  const FolderChange& c = GetParam();
  TempDir tmp;
  const fs::path session = tmp / "vase_20240601_093000";
  fs::create_directories(session);
  tmp.write("vase_20240601_093000/capture_log.csv", "photo\r\n");
  const RunFolder folder(session);
  c.change(session, tmp);
  EXPECT_EQ(folder.here(), c.here);
  if (c.here) {
    EXPECT_NO_THROW(folder.check());
    return;
  }
  try {
    folder.check();
    ADD_FAILURE() << "the check passed";
  } catch (const Abort& e) {
    EXPECT_EQ(std::string(e.what()), session.string() +
                                         " was moved, renamed or removed while the run wrote into it -- "
                                         "stopped; what was written before went with it");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RunFolderAfter,
    ::testing::Values(
        FolderChange{"nothing", [](const fs::path&, const TempDir&) {}, true},
        FolderChange{"files written and removed inside it",
                     [](const fs::path& s, const TempDir&) {
                       fs::create_directory(s / "backlit");
                       fs::remove(s / "capture_log.csv");
                     },
                     true},
        FolderChange{"a link named like it elsewhere",
                     [](const fs::path& s, const TempDir& tmp) {
                       fs::create_directory_symlink(s, tmp / "link");
                     },
                     true},
        FolderChange{"renamed",
                     [](const fs::path& s, const TempDir& tmp) { fs::rename(s, tmp / "vase_moved"); }, false},
        FolderChange{"renamed, then a folder made under its name",
                     [](const fs::path& s, const TempDir& tmp) {
                       fs::rename(s, tmp / "vase_moved");
                       fs::create_directory(s);
                     },
                     false},
        FolderChange{"copied to another place, then removed",
                     [](const fs::path& s, const TempDir& tmp) {
                       fs::create_directory(tmp / "other_disk");
                       fs::copy(s, tmp / "other_disk" / "vase", fs::copy_options::recursive);
                       fs::remove_all(s);
                     },
                     false},
        FolderChange{"copied away, removed, and the copy brought back under its name",
                     [](const fs::path& s, const TempDir& tmp) {
                       fs::create_directory(tmp / "other_disk");
                       fs::copy(s, tmp / "other_disk" / "vase", fs::copy_options::recursive);
                       fs::remove_all(s);
                       fs::rename(tmp / "other_disk" / "vase", s);
                     },
                     false},
        FolderChange{"removed and a file put in its place",
                     [](const fs::path& s, const TempDir& tmp) {
                       fs::remove_all(s);
                       tmp.write("vase_20240601_093000", "x");
                     },
                     false}),
    [](const ::testing::TestParamInfo<FolderChange>& info) {
      std::string name;
      bool up = true;
      for (const char ch : std::string(info.param.what)) {
        if (ch == ' ' || ch == ',') {
          up = true;
          continue;
        }
        name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        up = false;
      }
      return name;
    });

TEST(RunFolder, IsNotOpenedWhereNoFolderIs) {
  TempDir tmp;
  const fs::path file = tmp.write("photo.jpg", "x");
  for (const fs::path& p : {tmp / "gone", file}) {
    SCOPED_TRACE(p.string());
    EXPECT_THROW(RunFolder{p}, OsError);
  }
}

}  // namespace
}  // namespace pivotta
