// A stopped stack's folder tidied before it carries on after `done` frames:
// the photos and sidecars of later frames (shot, then killed before their
// rows) and every interrupted write's leftover go; the logged frames, the
// record, the log and anything not named like the run's own photos stay.
#include "app/stack/stack_files.h"

#include <gtest/gtest.h>

#include "tests/support/app/kill_trials.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::TempDir;

TEST(StackTidy, TheFilesOfFramesAfterTheLastRowGo) {
  EXPECT_EQ(stack_file_frame("bug_003.jpg", "bug"), 3);
  EXPECT_EQ(stack_file_frame("bug_1003.xmp", "bug"), 1003);
  for (const char* other : {"bug_03.jpg", "bug_003", "bugs_003.jpg", "bug_x03.jpg", "stack_log.csv"}) {
    EXPECT_FALSE(stack_file_frame(other, "bug")) << other;
  }
  TempDir tmp;
  for (const char* name : {"session.json", "stack_log.csv", "bug_001.jpg", "bug_001.xmp", "bug_002.jpg",
                           "bug_002.xmp", "bug_003.jpg", "bug_003.xmp", "bug_004.jpg.tmp", "bug_003.xmp.tmp",
                           "session.json.tmp", "IMG_0042.jpg", "bug_2.jpg"}) {
    tmp.write(name, "x");
  }
  tidy_stack_folder(tmp.path(), "bug", 2);
  EXPECT_EQ(testing::file_names(tmp.path()),
            (std::vector<std::string>{"IMG_0042.jpg", "bug_001.jpg", "bug_001.xmp", "bug_002.jpg", "bug_002.xmp",
                                      "bug_2.jpg", "session.json", "stack_log.csv"}));
}

}  // namespace
}  // namespace pivotta
