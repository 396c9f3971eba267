// What the atomic writer and the photo copy leave when the disk takes no more
// bytes, and the steps each takes to last through a power cut, in order, as
// the writers' disk seam sees them. A disk that fills is a ".tmp"'s or a
// ".part"'s writes failing with "no space left" (tests/support/io_faults.h).
#include "app/core/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "app/core/session_files.h"
#include "app/core/write_seam.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/io_faults.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Each step as "<kind> <file name>" ("renamed a.tmp > a").
class Steps {
 public:
  Steps() {
    set_disk_observer([this](const DiskStep& s) {
      switch (s.kind) {
        case DiskStep::Kind::file_synced:
          seen.push_back("file " + s.path.filename().string());
          break;
        case DiskStep::Kind::folder_synced:
          seen.push_back("folder " + s.path.filename().string());
          break;
        case DiskStep::Kind::renamed:
          seen.push_back("renamed " + s.from.filename().string() + " > " + s.path.filename().string());
          break;
      }
    });
  }
  ~Steps() { set_disk_observer({}); }
  std::vector<std::string> seen;
};

TEST(WriteFileAtomic, AFailedWriteRemovesItsTmpAndKeepsTheOldFile) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  TempDir tmp;
  const fs::path file = tmp.write("bug_001.xmp", "old");
  const fs::path part = tmp / "bug_001.xmp.tmp";
  testsupport::IoFaults faults;
  faults.fail_writes(part.filename().string(), ENOSPC);
  try {
    write_file_atomic(file, "new sidecar");
    ADD_FAILURE() << "the write went on";
  } catch (const OsError& e) {
    EXPECT_EQ(std::string(e.what()), "[Errno 28] No space left on device: '" + part.string() + "'");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
  EXPECT_EQ(tmp.read(file), "old");
}

// What a writer says of a symbolic link it will not follow at its ".tmp" or
// ".part": the link by name, and what to do.
std::string link_refused(const fs::path& link) {
  return "'" + link.string() +
         "' is a symbolic link, which is not followed: nothing was written through it. Remove it, then try again.";
}

// A symbolic link at the ".tmp" is not followed: its target, a file not yet
// there or one that is, outside the folder, gets no byte; the link is named,
// and left for the user; the old file stays. Before, the bytes went to the
// link's target and the rename left a link in the file's place.
TEST(WriteFileAtomic, ALinkAtItsTmpIsNamedAndLeftAndNothingIsWrittenThroughIt) {
  for (const bool target_there : {false, true}) {
    SCOPED_TRACE(target_there ? "a link to a file" : "a dangling link");
    TempDir tmp;
    TempDir outside;
    const fs::path target = outside / "prefs.json";
    if (target_there) outside.write("prefs.json", "theirs");
    const fs::path file = tmp.write("prefs.json", "old");
    const fs::path link = tmp / "prefs.json.tmp";
    fs::create_symlink(target, link);
    try {
      write_file_atomic(file, "new");
      ADD_FAILURE() << "the write went on";
    } catch (const OsError& e) {
      EXPECT_EQ(std::string(e.what()), link_refused(link));
    }
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_EQ(fs::exists(target), target_there);
    if (target_there) {
      EXPECT_EQ(outside.read(target), "theirs");
    }
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_EQ(tmp.read(file), "old");
  }
}

// A photo copy that fails names the file at fault: a ".part" that cannot be
// opened for what stands at its name (a folder there) names the ".part" and
// leaves it; a symbolic link there, dangling or to a file outside the session,
// is named as a link, left, and nothing is written through it; a full disk
// names the photo and removes the ".part" it wrote; a source that cannot be
// read names the source. Nothing lands under the photo's name. Before, the
// folder was named as the photo and, empty, removed, and the link's target got
// the photo, which the rename then left a link to.
TEST(CopyFileViaPart, AFailureNamesTheFileAtFault) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  struct Case {
    const char* name;
    std::function<void(const fs::path& part, testsupport::IoFaults& faults)> block;
    const char* error;      // the reason, as the system gives it; none: a link refused
    const char* named;      // "part", "photo" or "source"
    bool part_stays;
  };
  // Outside the session folder: where a link at the ".part" points.
  TempDir outside;
  const fs::path taken = outside / "taken.JPG";
  const fs::path theirs = outside / "theirs.JPG";
  const std::vector<Case> cases = {
      {"a folder at the .part", [](const fs::path& part, auto&) { fs::create_directory(part); },
       "[Errno 21] Is a directory", "part", true},
      {"a folder with files at the .part", [](const fs::path& part, auto&) { fs::create_directories(part / "x"); },
       "[Errno 21] Is a directory", "part", true},
      {"a dangling link at the .part", [&](const fs::path& part, auto&) { fs::create_symlink(taken, part); }, nullptr,
       "part", true},
      {"a link at the .part to a file", [&](const fs::path& part, auto&) { fs::create_symlink(theirs, part); }, nullptr,
       "part", true},
      {"no source", [](const fs::path&, auto&) {}, "[Errno 2] No such file or directory", "source", false},
      {"a full disk",
       [](const fs::path& part, testsupport::IoFaults& faults) { faults.fail_writes(part.filename().string(), ENOSPC); },
       "[Errno 28] No space left on device", "photo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    outside.write("theirs.JPG", "theirs");
    const fs::path source = std::string(c.named) == "source" ? tmp / "IMG_0001.JPG" : tmp.write("IMG_0001.JPG", "photo");
    const fs::path photo = tmp / "pot_001.JPG";
    const fs::path part = tmp / "pot_001.JPG.part";
    testsupport::IoFaults faults;
    c.block(part, faults);
    const fs::path named = std::string(c.named) == "part"    ? part
                           : std::string(c.named) == "photo" ? photo
                                                             : source;
    try {
      copy_file_via_part(source, photo);
      ADD_FAILURE() << "the copy went on";
    } catch (const OsError& e) {
      EXPECT_EQ(std::string(e.what()),
                c.error != nullptr ? std::string(c.error) + ": '" + named.string() + "'" : link_refused(named));
    }
    EXPECT_EQ(fs::exists(fs::symlink_status(part)), c.part_stays);
    EXPECT_FALSE(fs::exists(fs::symlink_status(photo)));
    EXPECT_FALSE(fs::exists(taken));
    EXPECT_EQ(outside.read(theirs), "theirs");
  }
}

// The bytes on the disk, then the name, then the folder's entries: a row
// written after any of these calls names a file that a power cut keeps.
TEST(WriteFileAtomic, EachWriteSyncsItsBytesThenRenamesThenSyncsTheFolder) {
  TempDir tmp;
  fs::create_directory(tmp / "s");
  const fs::path source = tmp.write("s/IMG_0001.JPG", "photo");
  {
    Steps steps;
    write_file_atomic(tmp / "s" / "a.xmp", "x");
    copy_file_via_part(source, tmp / "s" / "pot_001.JPG");
    sync_written_file(source);
    EXPECT_EQ(steps.seen, (std::vector<std::string>{"file a.xmp.tmp", "renamed a.xmp.tmp > a.xmp", "folder s",
                                                    "file pot_001.JPG.part", "renamed pot_001.JPG.part > pot_001.JPG",
                                                    "folder s", "file IMG_0001.JPG", "folder s"}));
  }
  EXPECT_EQ(tmp.read(tmp / "s" / "pot_001.JPG"), "photo");
  EXPECT_THROW(sync_written_file(tmp / "s" / "none.JPG"), OsError);
}

// A photo a row will name is synced with its twins (the other image files of
// its shot beside it, a raw beside its JPEG), the photo first, then their
// folder once; files that only share a part of its name, its sidecar, an
// export's mask, a folder and a twin elsewhere are none of them. Before, only
// the photo was synced.
TEST(SyncPhoto, ThePhotoThenEachTwinBesideItThenTheFolderOnce) {
  TempDir tmp;
  for (const char* name : {"s/pot_001.jpg", "s/pot_001.NEF", "s/pot_001.Cr2", "s/pot_001.xmp", "s/pot_001.jpg.mask.png",
                           "s/pot_0011.NEF", "s/Pot_001.NEF", "s/pot_001.thm", "s/pot_001.tif/inside", "other/pot_001.NEF",
                           "s/pot_002.card"}) {
    tmp.write(name, "x");
  }
  const fs::path photo = tmp / "s" / "pot_001.jpg";
  EXPECT_EQ(photo_twins(photo), (std::vector<fs::path>{tmp / "s" / "pot_001.Cr2", tmp / "s" / "pot_001.NEF"}));
  Steps steps;
  sync_photo(photo);
  sync_photo(tmp / "s" / "pot_002.card");  // a placeholder: no file to sync
  EXPECT_EQ(steps.seen,
            (std::vector<std::string>{"file pot_001.jpg", "file pot_001.Cr2", "file pot_001.NEF", "folder s"}));
  EXPECT_THROW(sync_photo(tmp / "s" / "none.jpg"), OsError);
}

}  // namespace
}  // namespace pivotta
