// A run's session folder known by what it is: still the run's while files are
// written into it, or while it is named another way; no longer once it was
// renamed, moved to another place by a copy, or replaced, whatever now stands
// under its name, a folder made again at once under its name too. The watch
// folder a run collects from, judged by its identity and its photos.

#include "app/core/run_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/core/errors.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/case_names.h"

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
    testsupport::named_by([](const FolderChange& c) { return c.what; }));

// A folder removed and made again at once gets the same number on most disks
// once nothing keeps the old one: kept open, the run's folder keeps its number,
// and the new one is told apart. A copy of the RunFolder keeps it as well.
TEST(RunFolder, OfAFolderRemovedAndMadeAgainWhileItIsKeptIsNotHere) {
  TempDir tmp;
  const fs::path session = tmp / "vase_20240601_093000";
  for (const bool copied : {false, true}) {
    SCOPED_TRACE(copied ? "a copy of it kept" : "it kept");
    fs::create_directory(session);
    std::optional<RunFolder> folder(session);
    std::optional<RunFolder> kept;
    if (copied) {
      kept = folder;
      folder.reset();
    }
    const RunFolder& noted = copied ? *kept : *folder;
    for (int i = 1; i <= 20; ++i) {
      fs::remove(session);
      fs::create_directory(session);
      if (noted.here()) {
        ADD_FAILURE() << "here after it was made again " << i << " time(s)";
        break;
      }
    }
    fs::remove(session);
  }
}

TEST(RunFolder, IsNotOpenedWhereNoFolderIs) {
  TempDir tmp;
  const fs::path file = tmp.write("photo.jpg", "x");
  for (const fs::path& p : {tmp / "gone", file}) {
    SCOPED_TRACE(p.string());
    EXPECT_THROW(RunFolder{p}, OsError);
  }
}

// The watch folder a run collects from, after it has logged three photos from
// it: still the run's while its path names the folder noted (where the
// folder's numbers can be trusted) and the photos are there, each of its size
// where they cannot (a network share whose numbers change while the folder
// and its photos stay). here() looks at the first and the latest photo,
// all_here() at every one.
struct WatchChange {
  const char* what;
  std::function<void(const fs::path& watch, const TempDir& tmp)> change;
  bool here_by_id;      // here() where the numbers are trusted
  bool here_by_photos;  // here() where they are not
  bool all_here_too = true;  // all_here() agrees with here() in both
};

void PrintTo(const WatchChange& c, std::ostream* os) { *os << c.what; }

// The folder renamed away and made again with copies of its photos: what a
// share whose numbers changed looks like from here.
void copied_back(const fs::path& w, const TempDir& tmp) {
  fs::rename(w, tmp / "camera_old");
  fs::copy(tmp / "camera_old", w);
}

class WatchFolderAfter : public ::testing::TestWithParam<WatchChange> {};

TEST_P(WatchFolderAfter, IsStillTheRunsWhileItIsTheFolderAndItsPhotosAreThere) {
  const WatchChange& c = GetParam();
  for (const bool by_id : {true, false}) {
    SCOPED_TRACE(by_id ? "the numbers trusted" : "judged by the photos");
    TempDir tmp;
    const fs::path watch = tmp / "camera";
    WatchFolder folder(watch, by_id);
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}) {
      folder.took(tmp.write(std::string("camera/") + name, std::string("jpeg ") + name));
    }
    c.change(watch, tmp);
    const bool want = by_id ? c.here_by_id : c.here_by_photos;
    EXPECT_EQ(folder.here(), want);
    EXPECT_EQ(folder.all_here(), want && c.all_here_too);
    if (want && c.all_here_too) {
      EXPECT_NO_THROW(folder.check_all());
      continue;
    }
    try {
      want ? folder.check_all() : folder.check();
      ADD_FAILURE() << "the check passed";
    } catch (const Abort& e) {
      EXPECT_EQ(std::string(e.what()), "the watch folder " + watch.string() +
                                           " was moved, renamed or replaced, or photos the run logged from it are "
                                           "no longer in it -- stopped");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WatchFolderAfter,
    ::testing::Values(
        WatchChange{"nothing", [](const fs::path&, const TempDir&) {}, true, true},
        WatchChange{"new photos and their sidecars beside them",
                    [](const fs::path&, const TempDir& tmp) {
                      tmp.write("camera/IMG_0004.JPG", "jpeg");
                      tmp.write("camera/IMG_0001.xmp", "<x:xmpmeta/>");
                    },
                    true, true},
        WatchChange{"renamed, and made again by the camera software",
                    [](const fs::path& w, const TempDir& tmp) {
                      fs::rename(w, tmp / "camera_tidied");
                      tmp.write("camera/IMG_0004.JPG", "jpeg");
                    },
                    false, false},
        WatchChange{"removed", [](const fs::path& w, const TempDir&) { fs::remove_all(w); }, false, false},
        WatchChange{"made again holding copies of its photos", copied_back, false, true},
        WatchChange{"the first photo gone",
                    [](const fs::path& w, const TempDir&) { fs::remove(w / "IMG_0001.JPG"); }, false, false},
        WatchChange{"a photo in the middle gone",
                    [](const fs::path& w, const TempDir&) { fs::remove(w / "IMG_0002.JPG"); }, true, true, false},
        WatchChange{"the latest photo another file of its name",
                    [](const fs::path&, const TempDir& tmp) { tmp.write("camera/IMG_0003.JPG", "another jpeg"); },
                    true, false}),
    testsupport::named_by([](const WatchChange& c) { return c.what; }));

// Before the first photo the watch engine's waiting stands: a folder missing,
// made later or made again is the run's as it is, and the first photo notes
// the one it came into.
TEST(WatchFolder, BeforeTheFirstPhotoIsTakenAsItIs) {
  TempDir tmp;
  const fs::path watch = tmp / "camera";
  WatchFolder folder(watch);
  EXPECT_TRUE(folder.here());
  EXPECT_TRUE(folder.all_here());
  fs::create_directory(watch);
  fs::rename(watch, tmp / "camera_before");
  fs::create_directory(watch);
  EXPECT_NO_THROW(folder.check());
  folder.took(tmp.write("camera/IMG_0001.JPG", "jpeg"));
  EXPECT_TRUE(folder.here());
  fs::rename(watch, tmp / "camera_after");
  fs::create_directory(watch);
  EXPECT_FALSE(folder.here());
}

}  // namespace
}  // namespace pivotta
