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
#include <vector>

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
// all_here() at every one. The line of a failed check says the folder moved
// when its path names another folder or none, and names the photos gone from
// a folder that is still the run's.
struct WatchChange {
  const char* what;
  std::function<void(const fs::path& watch, const TempDir& tmp)> change;
  bool here_by_id;      // here() where the numbers are trusted
  bool here_by_photos;  // here() where they are not
  bool all_here_too = true;  // all_here() agrees with here() in both
  // The photos a failed check's line names, where the numbers are trusted and
  // where they are not; none: the line says the folder moved.
  const char* named_by_id = nullptr;
  const char* named_by_photos = nullptr;
};

void PrintTo(const WatchChange& c, std::ostream* os) { *os << c.what; }

// The folder renamed away and made again with copies of its photos: what a
// share whose numbers changed looks like from here.
void copied_back(const fs::path& w, const TempDir& tmp) {
  fs::rename(w, tmp / "camera_old");
  fs::copy(tmp / "camera_old", w);
}

std::string moved_line(const fs::path& watch) {
  return "the watch folder " + watch.string() +
         " was moved, renamed or replaced, or photos the run logged from it are no longer in it -- stopped";
}

std::string named_line(const fs::path& watch, const std::string& names) {
  return "the watch folder " + watch.string() + " no longer holds photos the run logged from it: " + names +
         " -- stopped";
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
    const char* named = by_id ? c.named_by_id : c.named_by_photos;
    try {
      want ? folder.check_all() : folder.check();
      ADD_FAILURE() << "the check passed";
    } catch (const Abort& e) {
      EXPECT_EQ(std::string(e.what()), named != nullptr ? named_line(watch, named) : moved_line(watch));
    }
    const std::string line = named != nullptr ? named_line(watch, named) : moved_line(watch);
    EXPECT_EQ(std::string(folder.lost().what()), line);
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
        // Where the numbers say nothing, a folder made again is told only by
        // the photos it lacks.
        WatchChange{"renamed, and made again by the camera software",
                    [](const fs::path& w, const TempDir& tmp) {
                      fs::rename(w, tmp / "camera_tidied");
                      tmp.write("camera/IMG_0004.JPG", "jpeg");
                    },
                    false, false, true, nullptr, "IMG_0001.JPG, IMG_0002.JPG, IMG_0003.JPG"},
        WatchChange{"removed", [](const fs::path& w, const TempDir&) { fs::remove_all(w); }, false, false},
        WatchChange{"removed and a file put in its place",
                    [](const fs::path& w, const TempDir& tmp) {
                      fs::remove_all(w);
                      tmp.write("camera", "x");
                    },
                    false, false},
        WatchChange{"made again holding copies of its photos", copied_back, false, true},
        WatchChange{"the first photo gone",
                    [](const fs::path& w, const TempDir&) { fs::remove(w / "IMG_0001.JPG"); }, false, false,
                    true, "IMG_0001.JPG", "IMG_0001.JPG"},
        WatchChange{"a photo in the middle gone",
                    [](const fs::path& w, const TempDir&) { fs::remove(w / "IMG_0002.JPG"); }, true, true,
                    false, "IMG_0002.JPG", "IMG_0002.JPG"},
        WatchChange{"every photo gone, the folder kept",
                    [](const fs::path& w, const TempDir&) {
                      for (const char* n : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}) fs::remove(w / n);
                    },
                    false, false, true, "IMG_0001.JPG, IMG_0002.JPG, IMG_0003.JPG",
                    "IMG_0001.JPG, IMG_0002.JPG, IMG_0003.JPG"},
        WatchChange{"the latest photo another file of its name",
                    [](const fs::path&, const TempDir& tmp) { tmp.write("camera/IMG_0003.JPG", "another jpeg"); },
                    true, false, true, nullptr, "IMG_0003.JPG"}),
    testsupport::named_by([](const WatchChange& c) { return c.what; }));

// "IMG_0001.JPG" for 1.
std::string photo_name(int i) {
  const std::string n = std::to_string(i);
  return "IMG_" + std::string(4 - n.size(), '0') + n + ".JPG";
}

// The line names six photos, then says how many more are gone, in the order
// they were logged.
TEST(WatchFolder, NamesSixPhotosGoneThenHowManyMore) {
  const std::string six = "IMG_0001.JPG, IMG_0002.JPG, IMG_0003.JPG, IMG_0004.JPG, IMG_0005.JPG, IMG_0006.JPG";
  struct Row {
    int gone;
    std::string names;
  };
  const std::string five = "IMG_0001.JPG, IMG_0002.JPG, IMG_0003.JPG, IMG_0004.JPG, IMG_0005.JPG";
  for (const Row& r : {Row{1, "IMG_0001.JPG"}, Row{5, five}, Row{6, six}, Row{7, six + " and 1 more"},
                       Row{9, six + " and 3 more"}}) {
    SCOPED_TRACE(r.gone);
    TempDir tmp;
    const fs::path watch = tmp / "camera";
    WatchFolder folder(watch, true);
    for (int i = 1; i <= 10; ++i) folder.took(tmp.write("camera/" + photo_name(i), "jpeg"));
    // Removed from the last of them back: the line keeps the order logged.
    for (int i = r.gone; i >= 1; --i) fs::remove(watch / photo_name(i));
    EXPECT_EQ(folder.missing().size(), static_cast<std::size_t>(r.gone));
    EXPECT_EQ(std::string(folder.lost().what()), named_line(watch, r.names));
  }
}

// A resumed run notes the photos of the rows it keeps before it moves: one
// that is not in the folder then ends it with the line naming them and what to
// do; once noted they are checked as the run's own photos are.
struct KeptCase {
  const char* what;
  std::function<void(const fs::path& watch, const TempDir& tmp)> before;  // between the stop and the resume
  const char* named;  // the photos the resume's line names; none: it carries on
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.what; }

class WatchFolderResumed : public ::testing::TestWithParam<KeptCase> {};

TEST_P(WatchFolderResumed, LooksForThePhotosItKeepsBeforeItMoves) {
  const KeptCase& c = GetParam();
  TempDir tmp;
  const fs::path watch = tmp / "camera";
  std::vector<std::string> kept;
  for (int i = 1; i <= 3; ++i) {
    tmp.write("camera/" + photo_name(i), "jpeg " + photo_name(i));
    kept.push_back(photo_name(i));
  }
  c.before(watch, tmp);
  WatchFolder folder(watch, true);
  if (c.named != nullptr) {
    try {
      folder.kept(kept);
      ADD_FAILURE() << "carried on";
    } catch (const Abort& e) {
      EXPECT_EQ(std::string(e.what()),
                "the watch folder " + watch.string() + " no longer holds photos logged before the stop: " +
                    c.named + " -- not carried on; put them back into it and resume, or START again");
    }
    return;
  }
  ASSERT_NO_THROW(folder.kept(kept));
  folder.took(tmp.write("camera/" + photo_name(4), "jpeg"));
  EXPECT_TRUE(folder.all_here());
  // A kept photo gone later ends the run as one of its own does.
  fs::remove(watch / photo_name(2));
  EXPECT_TRUE(folder.here());
  EXPECT_EQ(std::string(folder.lost().what()), named_line(watch, photo_name(2)));
  fs::remove(watch / photo_name(1));
  EXPECT_FALSE(folder.here());
  // The folder noted is the one the resume found.
  fs::rename(watch, tmp / "camera_tidied");
  fs::create_directory(watch);
  EXPECT_EQ(std::string(folder.lost().what()), moved_line(watch));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WatchFolderResumed,
    ::testing::Values(
        KeptCase{"nothing", [](const fs::path&, const TempDir&) {}, nullptr},
        KeptCase{"a photo in the middle gone",
                 [](const fs::path& w, const TempDir&) { fs::remove(w / photo_name(2)); }, "IMG_0002.JPG"},
        KeptCase{"renamed, and made again by the camera software",
                 [](const fs::path& w, const TempDir& tmp) {
                   fs::rename(w, tmp / "camera_tidied");
                   tmp.write("camera/IMG_0004.JPG", "jpeg");
                 },
                 "IMG_0001.JPG, IMG_0002.JPG, IMG_0003.JPG"},
        KeptCase{"removed", [](const fs::path& w, const TempDir&) { fs::remove_all(w); },
                 "IMG_0001.JPG, IMG_0002.JPG, IMG_0003.JPG"}),
    testsupport::named_by([](const KeptCase& c) { return c.what; }));

// A resume that keeps no photo (stopped before the first) notes nothing: the
// watch engine's waiting stands as for a new run, and the first photo notes
// the folder it came into.
TEST(WatchFolder, OfAResumeKeepingNoPhotoIsTakenAsItIsUntilTheFirst) {
  TempDir tmp;
  const fs::path watch = tmp / "camera";
  fs::create_directory(watch);
  WatchFolder folder(watch, true);
  EXPECT_NO_THROW(folder.kept({}));
  fs::rename(watch, tmp / "camera_before");
  fs::create_directory(watch);
  EXPECT_TRUE(folder.here());
  folder.took(tmp.write("camera/IMG_0001.JPG", "jpeg"));
  EXPECT_TRUE(folder.all_here());
}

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
