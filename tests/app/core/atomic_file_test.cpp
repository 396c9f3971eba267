// What the atomic writer and the photo copy leave when the disk takes no more
// bytes, and the steps each takes to last through a power cut, in order, as
// the writers' disk seam sees them. /dev/full in a ".tmp"'s or ".part"'s place
// is a disk that is full.
#include "app/core/atomic_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/session_files.h"
#include "app/core/write_seam.h"
#include "tests/support/app/temp_dir.h"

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
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir tmp;
  const fs::path file = tmp.write("bug_001.xmp", "old");
  const fs::path part = tmp / "bug_001.xmp.tmp";
  fs::create_symlink("/dev/full", part);
  try {
    write_file_atomic(file, "new sidecar");
    ADD_FAILURE() << "the write went on";
  } catch (const OsError& e) {
    EXPECT_EQ(std::string(e.what()), "[Errno 28] No space left on device: '" + part.string() + "'");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
  EXPECT_EQ(tmp.read(file), "old");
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
